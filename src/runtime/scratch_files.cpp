#include "runtime/scratch_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace pelto {

ScratchFile::~ScratchFile() {
  if (files_) files_->forget(path_);
}

Result<ScratchFile> ScratchFiles::track(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  ++paths_[path];
  return ScratchFile(*this, path);
}

Result<ScratchFile> ScratchFiles::create(const std::function<Result<std::filesystem::path>()>& create) {
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  std::filesystem::path path = PELTO_TRY(create());
  ++paths_[path];
  return ScratchFile(*this, std::move(path));
}

Status ScratchFiles::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  StepHook hook;
  {
    std::lock_guard<std::mutex> guard(mu_);
    hook = hook_;
  }
  if (hook) hook("renaming " + to.filename().string());
  std::lock_guard<std::mutex> guard(mu_);
  if (ending_) return fail(kProcessEndingText);
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(std::strerror(errno));
  return {};
}

void ScratchFiles::refuse_new() {
  std::lock_guard<std::mutex> guard(mu_);
  ending_ = true;
}

void ScratchFiles::remove_all() {
  std::lock_guard<std::mutex> guard(mu_);
  ending_ = true;
  // A file still open in a thread goes all the same: its writes land in a file no name leads to.
  for (const auto& [path, count] : paths_) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) (void)::unlink((path.string() + suffix).c_str());
  }
  paths_.clear();
}

void ScratchFiles::set_step_hook(StepHook hook) {
  std::lock_guard<std::mutex> guard(mu_);
  hook_ = hook;
}

void ScratchFiles::forget(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> guard(mu_);
  auto it = paths_.find(path);
  if (it != paths_.end() && --it->second == 0) paths_.erase(it);
}

ScratchFiles& scratch_files() {
  // Never destroyed: threads cut off by the process's end may still hold registrations.
  static ScratchFiles* files = new ScratchFiles;
  return *files;
}

}  // namespace pelto
