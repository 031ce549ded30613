#include "crypto/argon2id.h"

#include <argon2.h>

#include <algorithm>
#include <thread>

#include "crypto/secure_buffer.h"

namespace pelto {

Status argon2id_raw(std::span<const uint8_t> password, std::span<const uint8_t> salt, std::span<const uint8_t> secret,
                    std::span<const uint8_t> ad, const Argon2idCost& cost, std::span<uint8_t> out) {
  // The context holds 32-bit lengths; anything longer must be refused before it is truncated.
  constexpr size_t kMax = ARGON2_MAX_PWD_LENGTH;
  if (password.size() >= size_t{1} << 32) return fail(argon2_error_message(ARGON2_PWD_TOO_LONG));
  if (salt.size() > kMax) return fail(argon2_error_message(ARGON2_SALT_TOO_LONG));
  if (secret.size() > kMax) return fail(argon2_error_message(ARGON2_SECRET_TOO_LONG));
  if (ad.size() > kMax) return fail(argon2_error_message(ARGON2_AD_TOO_LONG));
  if (out.size() > kMax) return fail(argon2_error_message(ARGON2_OUTPUT_TOO_LONG));

  // libargon2 clears the password and secret it is given, so it works on copies of ours.
  SecureBytes pwd(password);
  SecureBytes key(secret);
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<uint32_t>(out.size());
  ctx.pwd = pwd.data();
  ctx.pwdlen = static_cast<uint32_t>(pwd.size());
  ctx.salt = const_cast<uint8_t*>(salt.data());
  ctx.saltlen = static_cast<uint32_t>(salt.size());
  ctx.secret = key.data();
  ctx.secretlen = static_cast<uint32_t>(key.size());
  ctx.ad = const_cast<uint8_t*>(ad.data());
  ctx.adlen = static_cast<uint32_t>(ad.size());
  ctx.t_cost = cost.time_cost;
  ctx.m_cost = cost.mem_cost_kib;
  ctx.lanes = cost.parallelism;
  ctx.threads = std::min(cost.parallelism, cores);
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_FLAG_CLEAR_PASSWORD | ARGON2_FLAG_CLEAR_SECRET;
  // threads may not be 0 when lanes is 0; let the library's own lane check answer.
  if (ctx.threads == 0) ctx.threads = 1;

  int rc = argon2_ctx(&ctx, Argon2_id);
  if (rc != ARGON2_OK) {
    wipe_memory(out.data(), out.size());
    return fail(argon2_error_message(rc));
  }
  return {};
}

}  // namespace pelto
