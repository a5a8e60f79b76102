/*
 * Accepts HTTP requests on an IPv4 loopback port and hands the first well-formed one to a waiting
 * caller. open() starts an acceptor thread, which gives connections a reader thread each, so a
 * silent connection does not hold up another. The reader that wins stores its request in first_,
 * and wait_for_request() moves it out together with the connection to answer on. mutex_ guards
 * first_, taken_, failure_ and closed_, while readers_ belongs to the acceptor until close() has
 * joined it. One byte in the wake pipe stops the acceptor and the waiting readers.
 */
#include "oauth/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace ternova::shell::oauth {
namespace {

constexpr std::size_t kMaxConnections = 32;
// These two bound the draining in reply(): one second for each wait, and about 64 KiB of input in
// total.
constexpr int kDrainMillis = 1000;
constexpr std::size_t kMaxDrainBytes = 64 * 1024;

std::string system_error_text(int error_number) {
  return std::system_category().message(error_number);
}

// Errors after which accept() may simply be called again (see accept(2)).
bool is_transient_accept_error(int error_number) {
  switch (error_number) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM:
      return true;
    default:
      return false;
  }
}

// Running out of descriptors or memory passes; wait a little instead of spinning.
bool is_resource_shortage(int error_number) {
  return error_number == EMFILE || error_number == ENFILE || error_number == ENOBUFS ||
         error_number == ENOMEM;
}

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

struct RequestLine {
  std::string method;
  std::string target;
};

// Splits at the first two spaces: "GET /?a=1 HTTP/1.1" gives "GET" and "/?a=1". Two spaces in a
// row make the target empty, and the line is refused.
std::optional<RequestLine> parse_request_line(std::string_view line) {
  const std::size_t first_space = line.find(' ');
  if (first_space == std::string_view::npos) return std::nullopt;
  const std::size_t second_space = line.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) return std::nullopt;
  const std::string_view method = line.substr(0, first_space);
  const std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
  const std::string_view version = line.substr(second_space + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), is_token_char)) {
    return std::nullopt;
  }
  if (target.empty() || version.substr(0, 5) != "HTTP/") return std::nullopt;
  return RequestLine{std::string(method), std::string(target)};
}

std::string plain_reply(int status, std::string_view reason) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace

// The source is left with -1, so exactly one object closes the descriptor.
LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void LoopbackConnection::reply(std::string_view bytes) {
  // True after an earlier reply or a move, as both leave -1; a second reply does nothing.
  if (fd_ < 0) return;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return; SIGPIPE would by default end the
    // process.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // Even after a failed send the code below still runs and closes the descriptor.
    if (sent <= 0) break;
    // send() may take only part of the data; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  // Closing with unread input would reset the connection and could throw the reply away
  // before the browser reads it, so finish our side and let the peer close first.
  ::shutdown(fd_, SHUT_WR);
  std::array<char, 4096> sink{};
  std::size_t drained = 0;
  while (drained < kMaxDrainBytes) {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, kDrainMillis) <= 0) break;
    const ssize_t got = ::recv(fd_, sink.data(), sink.size(), 0);
    if (got <= 0) break;
    drained += static_cast<std::size_t>(got);
  }
  ::close(std::exchange(fd_, -1));
}

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure{system_error_text(errno)};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname() then writes the chosen one into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first, because close() may overwrite errno.
    const int error_number = errno;
    ::close(fd);
    return Failure{system_error_text(error_number)};
  }
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_CLOEXEC) != 0) {
    const int error_number = errno;
    ::close(fd);
    return Failure{system_error_text(error_number)};
  }
  // From here the listener owns all three descriptors: if the thread cannot start, its destructor
  // closes them.
  auto listener =
      std::make_unique<LoopbackListener>(Key{}, fd, wake[0], wake[1], ntohs(address.sin_port));
  try {
    // The raw pointer stays valid because the destructor joins this thread through close().
    listener->acceptor_ = std::thread([self = listener.get()] { self->accept_loop(); });
  } catch (const std::system_error& error) {
    return Failure{error.code().message()};
  }
  return listener;
}

LoopbackListener::LoopbackListener(Key, int listen_fd, int wake_read, int wake_write,
                                   std::uint16_t port)
    : listen_fd_(listen_fd), wake_read_(wake_read), wake_write_(wake_write), port_(port) {}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
  {
    // Released before the joins below: readers take this mutex to deliver a request, so holding it
    // would deadlock.
    const std::lock_guard lock(mutex_);
    // Lets the destructor follow an explicit close() without closing the descriptors twice.
    if (closed_) return;
    closed_ = true;
  }
  // The byte is never read: every poller keeps seeing the pipe readable and stops.
  const char wake = 'x';
  while (::write(wake_write_, &wake, 1) < 0 && errno == EINTR) {
  }
  // The acceptor goes first because it adds to readers_. The descriptors are closed only after all
  // joins, since the threads poll them.
  if (acceptor_.joinable()) acceptor_.join();
  for (Reader& reader : readers_) reader.thread.join();
  readers_.clear();
  ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
  const std::lock_guard lock(mutex_);
  // Closes the connection of a request nobody fetched.
  first_.reset();
}

LoopbackListener::WaitResult LoopbackListener::wait_for_request(
    std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // The condition is also checked before sleeping, so a request that came earlier is returned at
  // once, even past the deadline.
  ready_.wait_until(lock, deadline, [this] { return first_.has_value() || failure_.has_value(); });
  if (first_) {
    // first_ is empty again after the move; this flag keeps later readers from filling it.
    taken_ = true;
    ReceivedRequest request = std::move(*first_);
    first_.reset();
    return request;
  }
  if (failure_) return Failure{*failure_};
  return WaitTimedOut{};
}

void LoopbackListener::fail(int error_number) {
  const std::lock_guard lock(mutex_);
  // The first failure is kept, and each later wait without a request reports it.
  if (!failure_) failure_ = system_error_text(error_number);
  ready_.notify_all();
}

void LoopbackListener::reap_finished_readers() {
  // Moves running readers to the front. The rest have set done as their last step, so joining them
  // hardly waits, and a thread must be joined before its object is erased.
  const auto finished = std::partition(readers_.begin(), readers_.end(),
                                       [](const Reader& reader) { return !reader.done->load(); });
  for (auto it = finished; it != readers_.end(); ++it) it->thread.join();
  readers_.erase(finished, readers_.end());
}

void LoopbackListener::accept_loop() {
  for (;;) {
    std::array<pollfd, 2> watched{{{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return;
    }
    // Checked before accepting, so a stop wins over a pending connection.
    if (watched[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error_number = errno;
      if (is_transient_accept_error(error_number)) continue;
      if (is_resource_shortage(error_number)) {
        pollfd wake{wake_read_, POLLIN, 0};
        // Sleeps up to 100 ms on the wake pipe, so close() can still end the wait at once.
        if (::poll(&wake, 1, 100) > 0) return;
        continue;
      }
      fail(error_number);
      return;
    }
    // Done before counting, so that finished readers do not use up the 32 places.
    reap_finished_readers();
    if (readers_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    // Shared because the vector may move its Reader entries while the thread runs; the thread
    // keeps its own pointer to the flag.
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      readers_.push_back(Reader{std::thread([this, fd, done] {
                                  read_request(fd);
                                  done->store(true);
                                }),
                                done});
    } catch (const std::system_error&) {
      ::close(fd);
    }
  }
}

// Owns fd from the start: each way out either gives it to a LoopbackConnection or closes it at the
// end.
void LoopbackListener::read_request(int fd) {
  std::string buffer;
  std::array<char, 4096> chunk{};
  for (;;) {
    // There is no time limit here: a silent connection keeps its reader until the peer closes or
    // the wake pipe is written.
    std::array<pollfd, 2> watched{{{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) break;
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    buffer.append(chunk.data(), static_cast<std::size_t>(got));

    // Searches the whole buffer, as the blank line may be split between two reads.
    const std::size_t end = buffer.find("\r\n\r\n");
    // The four bytes of the blank line count towards the limit; bytes after it do not once it is
    // found.
    const bool too_large =
        end == std::string::npos ? buffer.size() > kMaxHeaderBytes : end + 4 > kMaxHeaderBytes;
    if (too_large) {
      LoopbackConnection(fd).reply(plain_reply(431, "Request Header Fields Too Large"));
      return;
    }
    if (end == std::string::npos) continue;

    std::optional<RequestLine> line =
        parse_request_line(std::string_view(buffer).substr(0, buffer.find("\r\n")));
    if (!line) {
      LoopbackConnection(fd).reply(plain_reply(400, "Bad Request"));
      return;
    }
    const std::lock_guard lock(mutex_);
    // Only one request is ever delivered. Later ones, or one arriving during close(), fall through
    // and are closed without a reply.
    if (!taken_ && !first_ && !closed_) {
      first_.emplace(ReceivedRequest{std::move(line->method), std::move(line->target),
                                     LoopbackConnection(fd)});
      ready_.notify_all();
      return;
    }
    break;
  }
  ::close(fd);
}

}  // namespace ternova::shell::oauth
