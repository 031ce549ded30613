// Screening whole databases for extended private keys before they leave (export) or enter (restore).
//
// The byte screen (crypto/key_material.h) is a fast gate over the whole file. A stored address or extended
// public key can hold a key-like window by chance (a few in a hundred thousand addresses do), so when the
// gate matches, the database is judged value by value with bitcoin::holds_private_key_material, which lets
// a window wholly inside a valid address or extended public key pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "util/result.h"

namespace pelto::backup {

// Judges a plain database file whose bytes are `bytes` (already read). True (refuse) when some value holds
// key material, or when a key-like window of the file is in no live row (deleted text still standing in
// free pages). A working copy of its own in `data_dir` receives a VACUUM INTO copy for the judgement and
// is removed again. A file that the gate passes is not opened at all. Fails with the database's text when
// the file cannot be read.
Result<bool> database_holds_key_material(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                                         const std::filesystem::path& data_dir);

// The export's refusal naming the fields (of a fixed list of 27 table columns) that hold key-like text,
// or the general refusal when none is found or no connection is had.
std::string locate_key_material(db::DbPool& pool);

}  // namespace pelto::backup
