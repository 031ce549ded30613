// Files the user picks through the native open and save dialogs, and the reading and writing of them.
// Every message names the file by chosen_file_name; system error texts are the operating system's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "state.h"
#include "util/result.h"

namespace pelto {

// The text of a dialog that went away without an answer.
inline constexpr const char* kDialogClosed = "the file dialog was closed";

// Shows the open dialog with one filter and waits for it: the chosen file, or none when the user
// cancelled; fails with "the file dialog was closed" when the dialog can never answer. Blocks the calling
// thread, so it is called from asynchronous commands only, never from the thread that owns the window.
Result<std::optional<ChosenFile>> pick_file_to_open(const AppState& state, std::string_view title,
                                                    std::string_view filter_name,
                                                    const std::vector<std::string>& extensions);
// The same with the save dialog, which proposes `default_name`.
Result<std::optional<ChosenFile>> pick_file_to_save(const AppState& state, std::string_view title,
                                                    std::string_view default_name, std::string_view filter_name,
                                                    const std::vector<std::string>& extensions);

// The text by which results and messages name a chosen file: a path whole (bytes that are not UTF-8
// replaced by U+FFFD); a file URI its path; any other URI its percent-decoded last path segment when that
// holds a ".", else "the file you chose". A name that holds a private key or seed phrase in any part is
// replaced by bitcoin::kNotShownInput (bitcoin::quote_path).
std::string chosen_file_name(const ChosenFile& file);

// An open file descriptor, closed when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
  int fd() const { return fd_; }
  // Closes now; the system's text when closing reports a failure.
  Status close();

 private:
  int fd_;
};

// Opens a chosen path for reading (it must exist) or for writing (created owner-only when missing,
// emptied when it exists). A URI fails with "a file URI is only used on phones"; other failures carry the
// system's text.
Result<OpenFile> open_chosen_file(const ChosenFile& file, bool for_writing);

// Reads at most limit + 1 bytes: the file's bytes, "could not open {name}: {why}", "could not read {name}:
// {why}", or `too_large` unchanged when more than `limit` bytes were there. A regular file whose size is
// already above the limit is refused before anything is read.
Result<std::vector<uint8_t>> read_file_limited(const ChosenFile& file, uint64_t limit, std::string_view too_large);

// Replaces the chosen file with `bytes`: written to a new file in the same folder (its name noted in the
// data folder first, runtime/working_files.h), flushed to disk, renamed over the target, and the folder
// flushed, so a failure never damages what was there. A link at the chosen name is written through. The
// folder is held once and every later step goes through that descriptor, so a link or folder swapped in
// meanwhile changes nothing; the right to create and rename files in it is all a save needs (a folder the
// user may not list will do). Fails with "could not write {name}: {why}" or "could not save {name} to disk:
// {why}". Refused before anything is written: a file in the state's data folder or any folder inside it,
// whichever path, link or mount leads there ("... that is inside Pelto's data folder {dir}, which holds
// only Pelto's own files; choose another folder"), and the live database or one of its SQLite companions
// under another name (a hard link).
Status write_chosen_file(const AppState& state, const ChosenFile& file, std::string_view bytes);
inline Status write_chosen_file(const AppState& state, const ChosenFile& file, const std::vector<uint8_t>& bytes) {
  return write_chosen_file(state, file,
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Flushes a regular file's data to the disk; a directory or anything else is left alone. Fails with the
// system's text.
Status flush_file(const OpenFile& file);

}  // namespace pelto
