#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ternova::shell {

/// A fixed set of threads for work that may block; the window thread never waits for it.
/// Threads still busy when the pool goes away are left to finish on their own, so closing
/// the window never waits for a sign-in in progress.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> threads_;
};

}  // namespace ternova::shell
