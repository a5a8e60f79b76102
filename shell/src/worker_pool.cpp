/*
 * Runs submitted tasks on a fixed set of threads that take them first in, first out from one
 * queue. Each thread shares ownership of the queue, so one still busy when the pool is destroyed
 * can lock it afterwards, see `stopping` and end.
 */
#include "worker_pool.h"

namespace ternova::shell {

WorkerPool::WorkerPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([queue = queue_] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(queue->mutex);
          queue->ready.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
          if (queue->stopping) return;
          task = std::move(queue->tasks.front());
          queue->tasks.pop_front();
        }
        task();
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    // Tasks still waiting are dropped without being run.
    queue_->tasks.clear();
  }
  queue_->ready.notify_all();
  for (auto& thread : threads_) thread.detach();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
  }
  queue_->ready.notify_one();
}

}  // namespace ternova::shell
