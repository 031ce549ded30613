// The vault commands' shared locking routine, used by the lock command and the auto-lock.
#pragma once

#include "state.h"
#include "util/result.h"

namespace pelto {

// Takes the key out of the vault (wiped), then turns the credential-store helper off when it was on and
// removes the remembered passphrase. The vault is locked even when a later step fails. Answers whether a
// key was present.
Result<bool> lock_vault(AppState& state);

}  // namespace pelto
