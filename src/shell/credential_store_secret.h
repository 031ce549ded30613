// The Linux credential store: the Secret Service through libsecret.
#pragma once

#include <memory>

#include "host/credential_store.h"

namespace pelto::shell {

// The process's one Secret Service store ("com.pelto.app" / "master-key" entries); install it with
// install_credential_store.
std::shared_ptr<CredentialStore> secret_service_store();

}  // namespace pelto::shell
