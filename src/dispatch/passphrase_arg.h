// A secret argument (a passphrase) moved into a wiping buffer; the text inside the parsed arguments is
// wiped when this goes out of scope, whatever the command answers.
#pragma once

#include <string>
#include <string_view>

#include "crypto/secure_buffer.h"
#include "dispatch/args.h"
#include "util/result.h"

namespace pelto {

class PassphraseArg {
 public:
  PassphraseArg(Args& args, const char* key) : args_(args), key_(key) {}
  ~PassphraseArg() { args_.wipe_text(key_); }
  PassphraseArg(const PassphraseArg&) = delete;
  PassphraseArg& operator=(const PassphraseArg&) = delete;

  // Reads a required passphrase (none = "missing required key").
  Status read() {
    auto text = args_.text(key_);
    if (!text) return text.take_error();
    take(*text);
    return {};
  }
  // Reads an optional one; absent and null read as empty.
  Status read_optional() {
    auto text = args_.opt_text(key_);
    if (!text) return text.take_error();
    if (*text) take(**text);
    return {};
  }
  const SecureBytes& bytes() const { return value_; }
  std::string_view view() const { return value_.view(); }

 private:
  void take(std::string& text) {
    value_ = SecureBytes(std::string_view(text));
    wipe_string(text);
  }
  Args& args_;
  const char* key_;
  SecureBytes value_;
};

}  // namespace pelto
