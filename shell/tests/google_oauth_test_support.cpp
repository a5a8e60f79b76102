/*
 * Implements loopback clients and servers that each speak over real sockets. The client side opens
 * a blocking connection, sends a request and reads until the peer closes; the scripted browser
 * runs such requests on its own thread after recording the URL it was given. The servers bind and
 * listen in their constructors, so `url()` or `port()` can be used at once, and then serve on one
 * thread each. Two of them are stopped by a byte written to a pipe that their loop polls beside
 * the listening socket, while the stalling one ends by itself through its timeouts. Destructors
 * join the thread before closing what it uses.
 */
#include "google_oauth_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace ternova::shell::oauth::testing {
namespace {

// Binds with port 0, which the zeroed `address` already holds, so the kernel picks a free port and
// parallel tests don't collide. `getsockname` then reads the chosen port back; `*port` is written
// only on success.
int listen_loopback(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server could not listen");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Returns an open descriptor the caller must close, or -1 with the reason in `*error_number`. A
// refused connection is a result for the caller to look at, while failing to create a socket
// throws.
int connect_loopback(std::uint16_t port, int* error_number) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error_number = errno;
    ::close(fd);
    return -1;
  }
  *error_number = 0;
  return fd;
}

// Loops because `send` may take only part of the bytes. MSG_NOSIGNAL turns writing to a closed
// peer into an error return instead of a SIGPIPE that would end the test process. An error stops
// the sending silently.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Returns only when the peer closes or the read fails, and gives back whatever had arrived by then
// in both cases.
std::string read_to_end(int fd) {
  std::string data;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got <= 0) return data;
    data.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

// Has no need to parse Content-Length, because the answer is taken to end where the server closes.
// A server that keeps the connection open blocks this call.
std::optional<RawResponse> send_raw(std::uint16_t port, const std::string& request) {
  int error_number = 0;
  const int fd = connect_loopback(port, &error_number);
  if (fd < 0) return std::nullopt;
  send_all(fd, request);
  const std::string data = read_to_end(fd);
  ::close(fd);
  const std::size_t head_end = data.find("\r\n\r\n");
  if (data.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return std::nullopt;
  RawResponse response;
  // "HTTP/1.1 " is 9 characters long, so in "HTTP/1.1 200 OK" the three characters from index 9
  // are "200".
  response.status = std::stoi(data.substr(9, 3));
  response.head = data.substr(0, head_end);
  // Skips the 4 bytes of the blank-line separator; `head` keeps the status line and ends before
  // it.
  response.body = data.substr(head_end + 4);
  return response;
}

int connect_error(std::uint16_t port) {
  int error_number = 0;
  const int fd = connect_loopback(port, &error_number);
  if (fd >= 0) ::close(fd);
  return error_number;
}

IdleConnection::IdleConnection(std::uint16_t port) {
  int error_number = 0;
  fd_ = connect_loopback(port, &error_number);
}

IdleConnection::~IdleConnection() {
  if (fd_ >= 0) ::close(fd_);
}

// Bytes the server sends first are read and dropped. An orderly end (0) and a reset both count as
// closed; another error, such as reading when the connection was never made, gives false.
bool IdleConnection::closed_by_server() const {
  std::array<char, 256> chunk{};
  for (;;) {
    const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0) return false;
  }
}

std::string percent_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' with fewer than two characters after it is copied as it stands, and '+' is not turned
    // into a space. "%3A" becomes ":", and two characters that don't start with a hex digit make
    // `std::stoi` throw.
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

AuthorizationRequest parse_authorization_url(const std::string& url) {
  AuthorizationRequest request;
  request.url = url;
  const std::size_t question = url.find('?');
  // Without a '?' `question` is npos, so the whole URL becomes the endpoint and the query stays
  // empty.
  request.endpoint = url.substr(0, question);
  std::string query = question == std::string::npos ? "" : url.substr(question + 1);
  std::size_t start = 0;
  // For "a=1&b=2" (size 7) the first pair ends at 3 and the next starts at 4; that one ends at 7,
  // so `start` becomes 8 and the loop stops. The test for an empty query keeps a bare URL from
  // producing a nameless pair.
  while (start <= query.size() && !query.empty()) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    const std::string name = pair.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
    request.raw_params.emplace_back(name, value);
    // A repeated name keeps its last value here, while `raw_params` holds every occurrence. Names
    // are not decoded.
    request.params[name] = percent_decode(value);
    start = end + 1;
  }
  const std::string prefix = "http://127.0.0.1:";
  const std::string& redirect = request.params["redirect_uri"];
  if (redirect.rfind(prefix, 0) == 0) {
    // `std::stoi` stops at the first non-digit, so "53122/callback" gives 53122. With any other
    // prefix the port stays 0.
    request.port = static_cast<std::uint16_t>(std::stoi(redirect.substr(prefix.size())));
  }
  return request;
}

// The returned function captures `this`, so the browser must outlive it. `request` is filled
// before the thread starts, which lets the script read it without a lock. `finish()` must come
// before a second launch, since assigning over a joinable `std::thread` terminates the process.
BrowserLauncher ScriptedBrowser::launcher() {
  return [this](const std::string& url) -> std::optional<std::string> {
    request = parse_authorization_url(url);
    thread_ = std::thread([this] { script_(*request, *this); });
    return std::nullopt;
  };
}

// Joining also makes `page`, written on the script's thread, visible to the caller, so read it
// after this. Calling it again does nothing.
void ScriptedBrowser::finish() {
  if (thread_.joinable()) thread_.join();
}

void ScriptedBrowser::visit(std::uint16_t port, const std::string& target) {
  page = send_raw(port, "GET " + target +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: scripted\r\n"
                            "Accept: text/html\r\n\r\n");
}

// The thread starts last, once the socket and the pipe it polls exist. `answer` runs on that
// thread, so state it shares with the test needs its own synchronisation.
FakeTokenEndpoint::FakeTokenEndpoint(std::function<std::string(const RecordedRequest&)> answer)
    : answer_(std::move(answer)) {
  listen_fd_ = listen_loopback(&port_);
  if (::pipe(wake_) != 0) throw std::runtime_error("pipe() failed");
  thread_ = std::thread([this] { serve(); });
}

FakeTokenEndpoint::~FakeTokenEndpoint() {
  const char wake = 'x';
  // Without this byte the loop would sleep in `poll` for good and the join below would hang, hence
  // the hard stop when the write fails.
  if (::write(wake_[1], &wake, 1) != 1) std::terminate();
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string FakeTokenEndpoint::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/token";
}

// Returns a copy made under the lock, so the caller can inspect it while the server keeps
// recording.
std::vector<RecordedRequest> FakeTokenEndpoint::requests() {
  const std::lock_guard lock(mutex_);
  return requests_;
}

// Handles one connection at a time; others wait in the listen backlog until the current client has
// closed.
void FakeTokenEndpoint::serve() {
  for (;;) {
    std::array<pollfd, 2> watched{{{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0 || watched[1].revents != 0) return;
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::string data;
    std::array<char, 4096> chunk{};
    std::size_t head_end = std::string::npos;
    std::size_t content_length = 0;
    for (;;) {
      const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) break;
      data.append(chunk.data(), static_cast<std::size_t>(got));
      if (head_end == std::string::npos &&
          (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        std::string lower = data.substr(0, head_end);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t field = lower.find("\r\ncontent-length:");
        // The search text is 17 characters long, its leading line break included, so the number
        // starts at `field + 17`; `std::stoul` skips the space before it. Without the header the
        // length stays 0 and the request ends at the blank line.
        if (field != std::string::npos) content_length = std::stoul(lower.substr(field + 17));
      }
      if (head_end != std::string::npos && data.size() >= head_end + 4 + content_length) break;
    }
    RecordedRequest request;
    if (head_end != std::string::npos) {
      const std::size_t line_end = data.find("\r\n");
      const std::string line = data.substr(0, line_end);
      request.method = line.substr(0, line.find(' '));
      // In "POST /token HTTP/1.1" the spaces are at 4 and 11, so the target is the 6 characters
      // from index 5, "/token".
      request.target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
      request.head = data.substr(0, head_end);
      request.body = data.substr(head_end + 4);
    }
    {
      const std::lock_guard lock(mutex_);
      // Recorded before the answer goes out, so a client that has its reply can count on
      // `requests()` holding the request. A connection that ended before a full head is recorded
      // too, with empty fields.
      requests_.push_back(request);
    }
    send_all(fd, answer_(request));
    ::shutdown(fd, SHUT_WR);
    // Waits for the client to close first; closing with unread input could reset the connection
    // and cost the client its reply.
    read_to_end(fd);
    ::close(fd);
  }
}

StallingEndpoint::StallingEndpoint(std::string start) : start_(std::move(start)) {
  listen_fd_ = listen_loopback(&port_);
  thread_ = std::thread([this] { serve(); });
}

StallingEndpoint::~StallingEndpoint() {
  // No wake-up is sent: the join lasts until the client closes or the current timeout in `serve()`
  // runs out.
  thread_.join();
  ::close(listen_fd_);
}

std::string StallingEndpoint::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/token";
}

void StallingEndpoint::serve() {
  constexpr int kStepMs = 10'000;
  pollfd listening{listen_fd_, POLLIN, 0};
  if (::poll(&listening, 1, kStepMs) != 1) return;
  const int fd = ::accept(listen_fd_, nullptr, nullptr);
  if (fd < 0) return;
  pollfd connection{fd, POLLIN, 0};
  std::string request;
  std::array<char, 4096> chunk{};
  // Waits for the end of the head only; a body may still be unread when `start_` is sent.
  while (request.find("\r\n\r\n") == std::string::npos && ::poll(&connection, 1, kStepMs) == 1) {
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got <= 0) break;
    request.append(chunk.data(), static_cast<std::size_t>(got));
  }
  send_all(fd, start_);
  // Whatever else the client sends is read and dropped until it closes.
  while (::poll(&connection, 1, kStepMs) == 1 && ::recv(fd, chunk.data(), chunk.size(), 0) > 0) {
  }
  ::close(fd);
}

// The length counts bytes, not characters, so UTF-8 bodies come out right.
std::string http_reply(int status, const std::string& content_type, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

SelfSignedTlsServer::SelfSignedTlsServer() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  if (key == nullptr || certificate == nullptr) throw std::runtime_error("no key");
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  // This pointer belongs to the certificate: adding an entry changes the certificate itself, and
  // the name must not be freed.
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject, signed with the certificate's own key, is what makes it self-signed.
  // Signing comes last because the signature covers the fields set above.
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate(context, certificate) != 1 ||
      SSL_CTX_use_PrivateKey(context, key) != 1) {
    throw std::runtime_error("TLS context could not be made");
  }
  // The context holds its own references to both, so ours can be dropped.
  X509_free(certificate);
  EVP_PKEY_free(key);
  context_ = context;
  listen_fd_ = listen_loopback(&port_);
  if (::pipe(wake_) != 0) throw std::runtime_error("pipe() failed");
  thread_ = std::thread([this] { serve(); });
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
  const char wake = 'x';
  if (::write(wake_[1], &wake, 1) != 1) std::terminate();
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  // Freed after the join, as `serve()` creates each connection from this context.
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void SelfSignedTlsServer::serve() {
  for (;;) {
    std::array<pollfd, 2> watched{{{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0 || watched[1].revents != 0) return;
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    SSL* connection = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(connection, fd);
    SSL_accept(connection);  // the client is expected to give up on our certificate
    // `SSL_set_fd` leaves the descriptor with the caller, so freeing the connection does not close
    // it.
    SSL_free(connection);
    ::close(fd);
  }
}

}  // namespace ternova::shell::oauth::testing
