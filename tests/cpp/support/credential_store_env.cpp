// The test program runs with the hosts' credential store, the Secret Service: outside the keychain stage
// no service answers and the store reports itself unsupported, as on a desktop without one.
#include "shell/credential_store_secret.h"

namespace {

const bool kInstalled = [] {
  pelto::install_credential_store(pelto::shell::secret_service_store());
  return true;
}();

}  // namespace
