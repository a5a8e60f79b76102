// Runs the automatic passes of a ReminderSender on a thread of their own: one when it starts,
// then one every interval, and one whenever asked. Requests never wait for a pass; a pass holds
// the store's write connection only for one batch at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "reminders/sender.h"

namespace ternova::service::reminders {

class Dispatcher {
 public:
  // An interval of zero runs passes only when asked (wake).
  Dispatcher(ReminderSender& sender, std::chrono::seconds interval) : sender_(sender), interval_(interval) {}
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void start();
  // Ends the pass under way between two deliveries and the thread with it.
  void stop();

  // Asks for a pass now; the number that pass will have once completed (passes are numbered
  // from 1; one already under way may have missed what the caller just wrote, so it is the next).
  std::uint64_t wake();
  struct Status {
    std::uint64_t completed = 0;
    PassReport last;
  };
  Status status() const;
  // True once pass `number` has completed; false when `deadline` came first.
  bool wait_for(std::uint64_t number, std::chrono::milliseconds deadline) const;

 private:
  void run();

  ReminderSender& sender_;
  const std::chrono::seconds interval_;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::atomic<bool> stopping_{false};
  bool running_ = false;
  std::uint64_t requested_ = 0;
  Status status_;
};

}  // namespace ternova::service::reminders
