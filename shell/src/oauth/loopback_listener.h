#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "oauth/result.h"

namespace ternova::shell::oauth {

/// One accepted connection; closed when destroyed.
class LoopbackConnection {
 public:
  explicit LoopbackConnection(int fd) noexcept : fd_(fd) {}
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  /// Writes the whole reply and closes the connection. A peer that has gone is ignored.
  void reply(std::string_view bytes);

 private:
  int fd_ = -1;
};

/// The first complete request the listener received, with the connection to answer on.
struct ReceivedRequest {
  std::string method;
  std::string target;
  LoopbackConnection connection;
};

struct WaitTimedOut {};

/// A one-shot HTTP listener on 127.0.0.1 with a port chosen by the system. Connections are
/// accepted and read on threads of their own, so an idle connection (a browser's
/// speculative one, say) never holds up the request that matters; the first complete
/// request is handed to the waiting caller and no other request is ever handed out.
class LoopbackListener {
 public:
  /// Request line and headers larger than this are answered 431 and dropped.
  static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

  using WaitResult = std::variant<ReceivedRequest, WaitTimedOut, Failure>;

  /// Binds and starts accepting; a failure carries the system's error text.
  static Result<std::unique_ptr<LoopbackListener>> open();

  /// Only open() can make one.
  class Key {
    friend class LoopbackListener;
    Key() = default;
  };
  LoopbackListener(Key, int listen_fd, int wake_read, int wake_write, std::uint16_t port);

  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  std::uint16_t port() const { return port_; }

  /// Waits for the first complete request until `deadline`.
  WaitResult wait_for_request(std::chrono::steady_clock::time_point deadline);

  /// Stops accepting, drops every connection not yet handed out and frees the port.
  /// Safe to call more than once.
  void close();

 private:
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void accept_loop();
  void read_request(int fd);
  void reap_finished_readers();
  void fail(int error_number);

  int listen_fd_;
  int wake_read_;
  int wake_write_;
  std::uint16_t port_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<ReceivedRequest> first_;
  std::optional<std::string> failure_;
  bool taken_ = false;
  bool closed_ = false;

  std::thread acceptor_;
  std::vector<Reader> readers_;  // touched by the acceptor, then by close() once it has ended
};

}  // namespace ternova::shell::oauth
