/*
 * Runs queued tasks on a fixed set of worker threads that share one FIFO queue, guarded by one
 * mutex and woken through one condition variable. Destruction sets the stop flag, and the workers
 * drain the queue before they are joined.
 */
#include "runtime/runtime.h"

#include <pthread.h>

namespace pelto {

TaskPool::TaskPool(size_t threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> guard(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping is set, so tasks already queued still run before a worker exits.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so other workers and post are not blocked while a task runs.
    task();
  }
}

TaskPool& async_runtime() {
  // Never destroyed: tasks may still be running when the process exits.
  static TaskPool* pool = new TaskPool(32);
  return *pool;
}

void spawn_thread(const std::string& name, std::function<void()> body) {
  std::thread t(std::move(body));
  // Linux thread names hold at most 15 characters plus the NUL, and a longer name is refused.
  pthread_setname_np(t.native_handle(), name.substr(0, 15).c_str());
  t.detach();
}

}  // namespace pelto
