/*
 * Runs reminder passes one after another on a single background thread, and lets other threads ask
 * for one, wait for it or read the last report. Callers and the thread meet in the counters under
 * mutex_: wake raises requested_, run works until status_.completed has caught up, and changed_
 * signals in both directions.
 */
#include "reminders/dispatcher.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <iostream>

namespace ternova::service::reminders {

Dispatcher::~Dispatcher() { stop(); }

void Dispatcher::start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  // completed is still 0, so a request for pass 1 makes run start at once instead of sitting out
  // the first interval.
  if (interval_.count() > 0) requested_ = 1;
  thread_ = std::thread([this] { run(); });
}

void Dispatcher::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex although atomic: otherwise run could test it, miss the change and fall
    // asleep after the notification.
    stopping_ = true;
  }
  changed_.notify_all();
  // Joined without the mutex, which run needs in order to finish.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::uint64_t Dispatcher::wake() {
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    // With 4 completed, an idle dispatcher answers 5, and one in the middle of pass 5 answers 6.
    number = status_.completed + (running_ ? 2 : 1);
    requested_ = std::max(requested_, number);
  }
  changed_.notify_all();
  return number;
}

Dispatcher::Status Dispatcher::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool Dispatcher::wait_for(std::uint64_t number, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] { return status_.completed >= number; });
}

void Dispatcher::run() {
  // Named so that a pass's own CPU can be read apart from the requests' (bench/reminders.sh).
  pthread_setname_np(pthread_self(), "reminders");
  std::unique_lock lock(mutex_);
  for (;;) {
    auto asked = [this] { return stopping_ || requested_ > status_.completed; };
    if (interval_.count() > 0) {
      if (!changed_.wait_for(lock, interval_, asked)) requested_ = status_.completed + 1;
    } else {
      changed_.wait(lock, asked);
    }
    if (stopping_) return;
    running_ = true;
    lock.unlock();
    // Stays all zero if the pass throws, which skips the log line below; the pass still counts as
    // completed, so wait_for callers are released.
    PassReport report;
    try {
      report = sender_.run_pass(stopping_);
    } catch (const std::exception& error) {
      // The database failing: the next pass tries again.
      std::cerr << "ternova-service: reminder pass failed: " << error.what() << '\n';
    }
    if (report.reminders > 0 || report.retried > 0 || report.abandoned > 0) {
      std::cout << "ternova-service: reminders sent: " << report.reminders << " (" << report.lines << " lines), retried "
                << report.retried << " lines, left undecided " << report.abandoned << ", in " << report.took.count()
                << " ms (selecting " << report.selecting.count() / 1000 << " ms, writing "
                << report.writing.count() / 1000 << " ms, delivering " << report.delivering.count() / 1000 << " ms)"
                << std::endl;
    }
    lock.lock();
    running_ = false;
    ++status_.completed;
    status_.last = report;
    changed_.notify_all();
  }
}

}  // namespace ternova::service::reminders
