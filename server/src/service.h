// The whole reference service in one object: store, HTTP server, API routes, broker and,
// when asked for, the development identity provider. main() and the tests both build it.
#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/context.h"
#include "auth/identity_provider.h"
#include "http/server.h"
#include "http/static_files.h"
#include "mail/postman.h"
#include "reminders/dispatcher.h"
#include "reminders/gateway.h"
#include "reminders/sender.h"

namespace ternova::service {

namespace broker {
class Broker;
}

struct ServiceConfig {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;  // 0 picks a free port
  std::filesystem::path data_dir;
  bool seed_demo = false;
  // With seed_demo: also the generated clinic of this many customers (0: none).
  int scale_customers = 0;
  bool dev_identity = false;
  // Development identity lets anyone sign in as anyone, so it stays on loopback unless this
  // says otherwise too.
  bool dev_identity_public = false;
  std::set<std::string> cors_origins{"app://localhost"};
  std::optional<std::filesystem::path> portal_dir;
  // Address clients use to reach the service; defaults to http://host:port.
  std::string public_url;
  auth::OAuthClients clients;
  // Shorter only to watch clients renew their tokens (tests, a long day compressed).
  std::int64_t access_token_seconds = auth::AccessTokens::kLifetimeSeconds;
  // Published keys (JWKS) of Google, for a deployment that accepts real Google accounts.
  std::optional<std::filesystem::path> google_keys_file;
  // Invitations go out through this SMTP server when given; see mail/postman.h.
  std::optional<mail::SmtpSettings> smtp;
  // The care-guide writer's plan of daily articles, a JSON file read at each request.
  std::optional<std::filesystem::path> daily_guide_plan;
  // Seconds between the automatic reminder passes, the first at start-up; zero sends reminders
  // only when staff press send (or a development route asks for a pass).
  std::chrono::seconds reminder_interval{300};
  http::Limits limits;
  // Threads that read and write the connections; they never wait for the database.
  int threads = 2;
  // Threads that run the request handlers, one per reading connection of the database, so a
  // handler never waits for a connection while another thread could have used it.
  int handler_threads = store::Database::kDefaultReaders;
};

class Service {
 public:
  // Opens the store, applies migrations, seeds and binds the port; throws on failure.
  explicit Service(ServiceConfig config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  void start();
  unsigned short port() const { return server_->port(); }
  const std::string& public_url() const { return config_.public_url; }
  // Asks the service to stop; safe from any thread.
  void stop();
  // Blocks until stop() was called and the threads have finished.
  void wait();

  api::Context& context() { return *context_; }
  auth::DevIdentityProvider* identity() { return identity_.get(); }
  broker::Broker& broker() { return *broker_; }
  reminders::ReminderSender& reminder_sender() { return *reminder_sender_; }
  reminders::Dispatcher& reminder_dispatcher() { return *reminder_dispatcher_; }
  const http::Router& router() const { return router_; }

 private:
  void sweep_codes_later();
  http::Admission admit(http::Request& head);
  http::Response handle(http::Request& request);

  ServiceConfig config_;
  boost::asio::io_context io_;
  boost::asio::thread_pool handlers_;
  boost::asio::steady_timer code_sweep_{io_};
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<store::FileStore> files_;
  std::unique_ptr<auth::AccessTokens> access_tokens_;
  std::unique_ptr<auth::RefreshTokens> refresh_tokens_;
  jwt::IdTokenVerifier id_tokens_;
  std::unique_ptr<auth::DevIdentityProvider> identity_;
  std::unique_ptr<api::Context> context_;
  std::unique_ptr<broker::Broker> broker_;
  std::unique_ptr<mail::Postman> postman_;
  std::unique_ptr<reminders::MessageGateway> text_gateway_;
  std::unique_ptr<reminders::ReminderSender> reminder_sender_;
  std::unique_ptr<reminders::Dispatcher> reminder_dispatcher_;
  std::optional<http::PortalSite> portal_;
  http::Router router_;
  std::unique_ptr<http::Server> server_;

  std::vector<std::thread> threads_;
  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  bool stop_requested_ = false;
  int running_threads_ = 0;
};

}  // namespace ternova::service
