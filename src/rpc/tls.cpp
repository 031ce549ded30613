/*
 * Lazily builds one process-wide OpenSSL client context under call_once, alongside the TlsSettings
 * that curl handles copy. Both draw on the same suite, group and root constants, so the two kinds
 * of client offer the same handshake. A test hook can add roots to the shared context later, under
 * a mutex. tls_expect_host adds the host-name check for each connection.
 */
#include "rpc/tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace pelto::rpc {
namespace {

constexpr const char* kTls13Suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";
// Fixed paths rather than OpenSSL's default verify paths: those follow SSL_CERT_FILE and SSL_CERT_DIR,
// which would let the environment add roots.
constexpr const char* kRootsFile = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kRootsDir = "/etc/ssl/certs";

std::once_flag g_once;
// Starts with no extra roots; only install_tls_provider_with_extra_roots changes that field.
TlsSettings g_settings{kTls13Suites, kTls12Ciphers, kGroups, kRootsFile, kRootsDir, {}};
SSL_CTX* g_ctx = nullptr;

std::mutex g_extra_mutex;  // adding extra roots to the shared context

}  // namespace

SSL_CTX* new_tls_client_context(const std::string& extra_roots_file) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_ciphersuites(ctx, kTls13Suites);
  SSL_CTX_set_cipher_list(ctx, kTls12Ciphers);
  SSL_CTX_set1_groups_list(ctx, kGroups);
  // With a null callback, the handshake fails whenever the server's chain does not verify against
  // the loaded roots.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // Lets SSL_write report a partial write and be retried from a buffer at another address, as
  // non-blocking sockets need.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_load_verify_locations(ctx, kRootsFile, kRootsDir);
  if (!extra_roots_file.empty()) SSL_CTX_load_verify_locations(ctx, extra_roots_file.c_str(), nullptr);
  // The setters' results go unchecked. Clearing OpenSSL's error queue keeps a failed load, such as
  // a missing roots folder, out of later error reports on this thread.
  ERR_clear_error();
  return ctx;
}

void install_tls_provider() {
  std::call_once(g_once, [] { g_ctx = new_tls_client_context({}); });
}

void install_tls_provider_with_extra_roots(const std::string& extra_roots_file) {
  install_tls_provider();
  std::lock_guard lock(g_extra_mutex);
  // Does nothing for an empty path, for a context that could not be made, or for a file already
  // added, so a repeat call loads nothing twice.
  if (!g_ctx || extra_roots_file.empty() || extra_roots_file == g_settings.extra_roots_file) return;
  SSL_CTX_load_verify_locations(g_ctx, extra_roots_file.c_str(), nullptr);
  ERR_clear_error();
  g_settings.extra_roots_file = extra_roots_file;
}

const TlsSettings& tls_settings() {
  install_tls_provider();
  return g_settings;
}

SSL_CTX* tls_client_context() {
  install_tls_provider();
  return g_ctx;
}

bool tls_expect_host(SSL* ssl, const std::string& host) {
  unsigned char buf[16];
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // buf has 16 bytes, enough for an IPv6 address. An IP literal is matched against the
  // certificate's IP entries and gets no server name indication, which carries only DNS names.
  if (inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1) {
    return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  }
  if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) return false;
  return SSL_set1_host(ssl, host.c_str()) == 1;
}

}  // namespace pelto::rpc
