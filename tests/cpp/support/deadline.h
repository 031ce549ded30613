// Bounds on calls a regression could leave blocked for good (opening or reading a pipe nobody writes or
// reads): the test fails within seconds, naming what it waited for, rather than at CTest's time limit.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace pelto::testing {

constexpr int kBoundSeconds = 10;

// Runs `call` and answers what it answers. When it has not returned within the bound, the test process
// ends at once with a message naming `what`: the blocked call cannot be undone, so nothing after it could
// run anyway.
template <class Call>
decltype(auto) within_bound(const std::string& what, Call&& call) {
  std::jthread watch([&what](std::stop_token returned) {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock held(lock);
    wake.wait_for(held, returned, std::chrono::seconds(kBoundSeconds), [] { return false; });
    if (returned.stop_requested()) return;
    std::fprintf(stderr, "FAILED: no return within %d s from %s\n", kBoundSeconds, what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  });
  return std::forward<Call>(call)();
}

// For a test's child process: ends it by SIGALRM once the bound has passed, so that a call blocked in it
// ends the child, and the parent's wait for it, too.
inline void bound_child() { ::alarm(kBoundSeconds); }

// How a child process ended, in words, for a failure message.
inline std::string child_ended(int status) {
  if (WIFEXITED(status)) return "the child exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    return "the child was stopped after " + std::to_string(kBoundSeconds) + " s without an end";
  if (WIFSIGNALED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
  return "the child ended with status " + std::to_string(status);
}

}  // namespace pelto::testing
