// The asynchronous runtime: a task pool for asynchronous commands and their blocking work, and
// one-shot threads for work that must not wait behind others.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelto {

class TaskPool {
 public:
  explicit TaskPool(size_t threads);
  ~TaskPool();  // finishes queued tasks, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

 private:
  void work();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

// The process-wide runtime for asynchronous commands. Large enough that slow network commands never
// starve each other.
TaskPool& async_runtime();

// Starts a detached thread with a name (visible in debuggers and /proc).
void spawn_thread(const std::string& name, std::function<void()> body);

}  // namespace pelto
