// The process-wide TLS client set-up shared by every Electrum socket and every HTTP handle: TLS 1.2 and
// 1.3 with a fixed list of AEAD suites and key-exchange groups, certificates verified against the
// system's public roots (Debian's ca-certificates bundle) and the server's host name.
#pragma once

#include <openssl/ssl.h>

#include <string>

namespace pelto::rpc {

// What the set-up offers, for clients that configure their own handles (curl).
struct TlsSettings {
  const char* tls13_suites;   // OpenSSL names, in order of preference
  const char* tls12_ciphers;  // OpenSSL names, in order of preference
  const char* groups;         // key-exchange groups, in order of preference
  const char* roots_file;     // the system's bundle of public roots
  const char* roots_dir;      // the system's hashed folder of public roots
  std::string extra_roots_file;  // empty in the application; a test CA in tests
};

// Installs the process-wide set-up; every later call does nothing. Safe to call from several threads
// at once.
void install_tls_provider();

// Test set-up: installs the process-wide set-up when nothing did yet, and adds the certificates in
// `extra_roots_file` (a PEM file) to its trusted roots, whatever connected before. Only the tests call
// it; the application never widens the trusted roots, and no environment variable or setting does
// either.
void install_tls_provider_with_extra_roots(const std::string& extra_roots_file);

// A new client context made the way the process-wide one is: the public roots, and the certificates in
// `extra_roots_file` when it is not empty. The caller frees it; null when OpenSSL cannot make one.
SSL_CTX* new_tls_client_context(const std::string& extra_roots_file);

// The settings in force (installing the default set-up when nothing was installed yet).
const TlsSettings& tls_settings();

// The shared client context (installing the default set-up when nothing was installed yet). Its
// certificate store is fixed; each connection adds its own host-name check.
SSL_CTX* tls_client_context();

// Prepares `ssl` for a connection to `host`: server name indication for names, and a check that the
// certificate names `host` (a DNS name or an IP address literal). False when the host cannot be set.
bool tls_expect_host(SSL* ssl, const std::string& host);

}  // namespace pelto::rpc
