// Test doubles for the sign-in: a raw HTTP client, a scripted browser and a local token
// endpoint, all speaking real HTTP over loopback sockets.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "oauth/login_flow.h"

namespace ternova::shell::oauth::testing {

struct RawResponse {
  int status = 0;
  std::string head;
  std::string body;
};

/// Sends `request` to 127.0.0.1:port and reads the answer until the server closes.
/// Nothing when the connection failed or no status line came back.
std::optional<RawResponse> send_raw(std::uint16_t port, const std::string& request);

/// connect() to 127.0.0.1:port and return its errno (0 when it connected).
int connect_error(std::uint16_t port);

/// An open connection that never sends anything, like a browser's speculative one.
class IdleConnection {
 public:
  explicit IdleConnection(std::uint16_t port);
  IdleConnection(const IdleConnection&) = delete;
  IdleConnection& operator=(const IdleConnection&) = delete;
  ~IdleConnection();
  bool connected() const { return fd_ >= 0; }
  /// Blocks until the server ends the connection; true when it did.
  bool closed_by_server() const;

 private:
  int fd_ = -1;
};

std::string percent_decode(const std::string& text);

/// The authorization URL the browser was sent to, taken apart.
struct AuthorizationRequest {
  std::string url;
  std::string endpoint;
  std::vector<std::pair<std::string, std::string>> raw_params;  // in order, still encoded
  std::map<std::string, std::string> params;                    // decoded
  std::uint16_t port = 0;                                       // of redirect_uri
};

AuthorizationRequest parse_authorization_url(const std::string& url);

/// Stands in for the user's browser: when launched it records the URL and, on its own
/// thread, does what `script` says against the loopback listener.
class ScriptedBrowser {
 public:
  using Script = std::function<void(const AuthorizationRequest&, ScriptedBrowser&)>;

  explicit ScriptedBrowser(Script script) : script_(std::move(script)) {}
  ScriptedBrowser(const ScriptedBrowser&) = delete;
  ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;
  ~ScriptedBrowser() { finish(); }

  BrowserLauncher launcher();
  void finish();

  /// Helper for scripts: send the redirect "GET target" and keep the page.
  void visit(std::uint16_t port, const std::string& target);

  std::optional<AuthorizationRequest> request;
  std::optional<RawResponse> page;

 private:
  Script script_;
  std::thread thread_;
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string head;
  std::string body;
};

/// A tiny HTTP server answering every request with `answer(request)` (a whole raw reply).
class FakeTokenEndpoint {
 public:
  explicit FakeTokenEndpoint(std::function<std::string(const RecordedRequest&)> answer);
  FakeTokenEndpoint(const FakeTokenEndpoint&) = delete;
  FakeTokenEndpoint& operator=(const FakeTokenEndpoint&) = delete;
  ~FakeTokenEndpoint();

  std::string url() const;
  std::vector<RecordedRequest> requests();

 private:
  void serve();

  std::function<std::string(const RecordedRequest&)> answer_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

/// Takes one request and sends only `start` of an answer (nothing at all, or a head without
/// the body it announces), then holds the connection open until the client gives up; it
/// waits ten seconds at most for each step.
class StallingEndpoint {
 public:
  explicit StallingEndpoint(std::string start);
  StallingEndpoint(const StallingEndpoint&) = delete;
  StallingEndpoint& operator=(const StallingEndpoint&) = delete;
  ~StallingEndpoint();

  std::string url() const;

 private:
  void serve();

  std::string start_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

/// A whole HTTP reply with a body.
std::string http_reply(int status, const std::string& content_type, const std::string& body);

}  // namespace ternova::shell::oauth::testing

namespace ternova::shell::oauth::testing {

/// A TLS server on 127.0.0.1 whose certificate is self-signed, so no public root vouches
/// for it; it only completes (or fails) handshakes.
class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer();
  SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
  SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;
  ~SelfSignedTlsServer();

  std::uint16_t port() const { return port_; }

 private:
  void serve();

  void* context_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace ternova::shell::oauth::testing
