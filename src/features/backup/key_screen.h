// Screening whole databases for extended private keys before they leave (export) or enter (restore), and
// for any other spending secret before they leave.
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

// Judges a plain database file for the export, beyond database_holds_key_material: true (refuse) when a
// text value of any table holds a spending secret that the screen of the user's own words finds
// (bitcoin::screen_note_text: a WIF or extended private key whose checksum holds, however split, or a seed
// phrase). That screen is the most lenient of the field screens, so that no field's ordinary text is taken
// for a secret. Fails with the database's text when the file cannot be read.
Result<bool> database_holds_secret_text(const std::filesystem::path& file);

// The export's refusal naming the fields (of a fixed list of table columns, those a user or a file can
// fill) that hold key-like text or a secret database_holds_secret_text finds, or the general refusal when
// none is found or no connection is had.
std::string locate_key_material(db::DbPool& pool);

}  // namespace pelto::backup
