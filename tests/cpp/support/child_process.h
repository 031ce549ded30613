// Test children: a case run in a forked process of its own, as another user or with mounts of its own that
// go with it.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/deadline.h"
#include "support/temp_dir.h"

namespace pelto::testing {

// Runs `run` in a child process, bounded, and answers what it answered, or how the child ended otherwise.
inline std::string in_child(const std::function<std::string()>& run) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    bound_child();
    ::close(out[0]);
    const std::string answer = run();
    _exit(::write(out[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string answer;
  char chunk[512];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return answer + " (" + child_ended(status) + ")";
  return answer;
}

// The ordinary user root's test child becomes: nobody.
constexpr uid_t kNobody = 65534;

// In a child: gives up root for good and runs on as nobody. False when it is still root afterwards.
inline bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0 && ::geteuid() != 0;
}

// In a child: a mount namespace of its own, whose mounts go with the child. Root makes one as it is; anyone
// else makes it inside a user namespace of their own, mapped to themselves. Answers "" or why it was refused.
inline std::string own_mount_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::strerror(errno);
    write_all("/proc/self/setgroups", "deny");
    write_all("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    write_all("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::strerror(errno);
  return "";
}

}  // namespace pelto::testing
