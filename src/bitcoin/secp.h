// The one libsecp256k1 context of the process (read-only after creation, shared by all threads).
#pragma once

#include <secp256k1.h>

namespace pelto::bitcoin {

const secp256k1_context* secp_context();

}  // namespace pelto::bitcoin
