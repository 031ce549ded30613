#include "host/credential_store.h"

#include <mutex>
#include <vector>

namespace pelto {
namespace {

// What a process without an installed store answers: nothing is supported, every call fails.
class NoCredentialStore : public CredentialStore {
 public:
  bool supported() override { return false; }
  Status set_password(std::string_view, std::string_view, std::string_view) override { return fail(kNone); }
  Result<std::optional<SecureBytes>> get_password(std::string_view, std::string_view) override { return fail(kNone); }
  Status delete_password(std::string_view, std::string_view) override { return fail(kNone); }

 private:
  static constexpr const char* kNone = "no credential store in this host";
};

std::mutex installed_mu;
// Every store ever installed stays alive, so a reference handed out before a later install stays valid.
std::vector<std::shared_ptr<CredentialStore>>& installed() {
  static std::vector<std::shared_ptr<CredentialStore>> stores{std::make_shared<NoCredentialStore>()};
  return stores;
}

}  // namespace

CredentialStore& credential_store() {
  std::lock_guard<std::mutex> guard(installed_mu);
  return *installed().back();
}

void install_credential_store(std::shared_ptr<CredentialStore> store) {
  if (!store) return;
  std::lock_guard<std::mutex> guard(installed_mu);
  installed().push_back(std::move(store));
}

}  // namespace pelto
