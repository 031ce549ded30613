// The credential store on the Secret Service (libsecret), in the shell library: the core only sees the port
// (host/credential_store.h). Writes and deletes refuse a locked default keyring: the service would otherwise answer
// a locked keyring's search with "nothing found", and a delete would look successful while the secret stays.
#include <libsecret/secret.h>

#include <mutex>
#include <string>

#include "shell/credential_store_secret.h"
#include "shell/session_bus.h"

namespace pelto {
namespace {

const SecretSchema* pelto_schema() {
  static const SecretSchema schema = {
      "com.pelto.app.Passphrase",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"username", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes a GError's message and frees it.
std::string take_message(GError* error, const char* fallback) {
  if (error == nullptr) return fallback;
  std::string text = error->message != nullptr ? error->message : fallback;
  g_error_free(error);
  return text;
}

bool secret_service_answers() {
  if (!shell::session_bus_known()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  // Ping starts the service if it is activatable and proves that it answers.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

class SecretServiceStore : public CredentialStore {
 public:
  bool supported() override {
    std::call_once(probed_, [this] { supported_ = secret_service_answers(); });
    return supported_;
  }

  Status set_password(std::string_view service, std::string_view user, std::string_view secret) override {
    PELTO_CHECK(require_unlocked_keyring(true));
    std::string s(service), u(user);
    std::string label = "Pelto vault passphrase";
    // libsecret wants a NUL-terminated text; this copy is wiped right after the call.
    std::string copy(secret);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(pelto_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), copy.c_str(),
                                                 nullptr, &error, "service", s.c_str(), "username", u.c_str(), nullptr);
    wipe_string(copy);
    if (!stored) return fail(take_message(error, "the keyring did not store the passphrase"));
    return {};
  }

  Result<std::optional<SecureBytes>> get_password(std::string_view service, std::string_view user) override {
    PELTO_CHECK(require_unlocked_keyring(false));
    std::string s(service), u(user);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_nonpageable_sync(pelto_schema(), nullptr, &error, "service", s.c_str(),
                                                           "username", u.c_str(), nullptr);
    if (error != nullptr) {
      if (found != nullptr) secret_password_free(found);
      return fail(take_message(error, "lookup failed"));
    }
    if (found == nullptr) return std::optional<SecureBytes>();
    SecureBytes out{std::string_view(found)};
    secret_password_free(found);  // wipes
    return std::optional<SecureBytes>(std::move(out));
  }

  Status delete_password(std::string_view service, std::string_view user) override {
    PELTO_CHECK(require_unlocked_keyring(false));
    std::string s(service), u(user);
    GError* error = nullptr;
    secret_password_clear_sync(pelto_schema(), nullptr, &error, "service", s.c_str(), "username", u.c_str(), nullptr);
    // FALSE without an error means there was nothing to delete.
    if (error != nullptr) return fail(take_message(error, "delete failed"));
    return {};
  }

 private:
  // Fails when the service does not answer or the default keyring is locked. A missing default keyring
  // is refused for writing and passes otherwise (nothing can be stored in it).
  Status require_unlocked_keyring(bool for_writing) {
    if (!supported()) return fail("no Secret Service answers in this session");
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) return fail(take_message(error, "cannot reach the Secret Service"));
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (error != nullptr) {
      if (collection != nullptr) g_object_unref(collection);
      return fail(take_message(error, "cannot read the default keyring"));
    }
    if (collection == nullptr) {
      if (for_writing) return fail("there is no default keyring");
      return {};
    }
    bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked) return fail("the default keyring is locked; unlock it and try again");
    return {};
  }

  std::once_flag probed_;
  bool supported_ = false;
};

}  // namespace

std::shared_ptr<CredentialStore> shell::secret_service_store() {
  static const std::shared_ptr<CredentialStore> store = std::make_shared<SecretServiceStore>();
  return store;
}

}  // namespace pelto
