/*
 * Builds the running service out of its parts and steers requests between them. The constructor
 * opens the store, binds the port, then wires sign-in, broker, mail, reminders and routes, in an
 * order where later parts rely on earlier ones. A request head first meets admit(), which refuses
 * it or sets its body limit; handle() produces the answer, while raw streams handed over by the
 * server go to the broker. start() gives io_ its threads, stop() sets a flag and tells the parts
 * to wind down, and wait() joins the threads; state_mutex_ guards the flag and the thread count.
 */
#include "service.h"

#include <boost/asio/post.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

#include "api/reminders.h"
#include "auth/keys.h"
#include "broker.h"
#include "dev/owner_routes.h"
#include "dev/reminder_pass_routes.h"
#include "seed/demo.h"
#include "seed/scale.h"
#include "store/customers.h"
#include "store/staff.h"

namespace ternova::service {

namespace {

constexpr auto kStopGrace = std::chrono::seconds(10);
constexpr auto kCodeSweepInterval = std::chrono::seconds(60);

bool loopback(const std::string& host) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

http::Admission refused(http::Response answer) {
  http::Admission admission;
  admission.refusal = std::move(answer);
  return admission;
}

// Returns what follows the prefix: "/topic/presence.42" with prefix "/topic/presence." gives "42".
// A destination that ends right at the prefix carries no id and gives nullopt, as does one with
// another prefix.
std::optional<std::string> topic_provider(std::string_view destination, std::string_view prefix) {
  if (destination.size() <= prefix.size() || destination.substr(0, prefix.size()) != prefix) return std::nullopt;
  return std::string(destination.substr(prefix.size()));
}

}  // namespace

Service::Service(ServiceConfig config)
    : config_(std::move(config)), handlers_(static_cast<std::size_t>(std::max(config_.handler_threads, 1))) {
  // Checked before anything touches the disk, so a refused configuration leaves no data directory
  // behind.
  if (config_.dev_identity && !config_.dev_identity_public && !loopback(config_.host)) {
    throw std::invalid_argument("development identity lets anyone sign in as anyone, so it listens on loopback only (" +
                                config_.host + " is not); add --dev-identity-public to expose it anyway");
  }
  std::filesystem::create_directories(config_.data_dir);
  db_ = std::make_unique<store::Database>(config_.data_dir / "ternova.db", config_.handler_threads);
  if (config_.seed_demo) seed::seed_demo(*db_);
  if (config_.seed_demo && config_.scale_customers > 0) seed::seed_scale(*db_, config_.scale_customers);
  files_ = std::make_unique<store::FileStore>(config_.data_dir / "files");
  access_tokens_ = std::make_unique<auth::AccessTokens>(auth::load_or_create_secret(config_.data_dir / "access-token.key"),
                                                      config_.access_token_seconds);
  refresh_tokens_ =
      std::make_unique<auth::RefreshTokens>(auth::load_or_create_secret(config_.data_dir / "refresh-token.key"));

  http::ServerOptions options;
  options.host = config_.host;
  options.port = config_.port;
  options.cors_origins = config_.cors_origins;
  options.limits = config_.limits;
  // The callbacks reach broker_, context_ and portal_, which are still empty at this point. That
  // works because io_ has no threads until start(), after the constructor has filled them.
  server_ = std::make_unique<http::Server>(
      io_, handlers_.get_executor(), options, [this](http::Request& head) { return admit(head); },
      [this](http::Request& request) { return handle(request); },
      [this](boost::beast::tcp_stream stream, http::RawRequest request) {
        broker_->accept(std::move(stream), std::move(request));
      });
  // Comes before public_url is worked out: with port 0 the real number is known only once the port
  // is bound.
  server_->start();
  if (config_.public_url.empty()) {
    auto host = config_.host == "0.0.0.0" || config_.host == "::" ? std::string("127.0.0.1") : config_.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    config_.public_url = "http://" + host + ":" + std::to_string(server_->port());
  }

  id_tokens_.set_audiences({config_.clients.web_client_id, config_.clients.desktop_client_id});
  if (config_.google_keys_file) {
    std::ifstream in(*config_.google_keys_file);
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed JSON yields a discarded value that goes on to
    // add_jwks; a file that could not be opened is caught by the test of the stream below.
    auto jwks = http::Json::parse(text.str(), nullptr, false);
    if (!in || !id_tokens_.add_jwks(jwks, {"accounts.google.com", "https://accounts.google.com"})) {
      throw std::runtime_error("no usable RSA key in " + config_.google_keys_file->string());
    }
  }
  if (config_.dev_identity) {
    identity_ = std::make_unique<auth::DevIdentityProvider>(
        auth::load_or_create_rsa_key(config_.data_dir / "identity-key.pem"), config_.public_url, config_.clients,
        seed::demo_accounts());
    id_tokens_.add_key(identity_->trusted_key());
    identity_->register_routes(router_);
    sweep_codes_later();
  }

  broker::BrokerHooks hooks;
  hooks.authenticate = [this](std::string_view header) -> std::optional<broker::Principal> {
    auto token = auth::bearer_token(header);
    if (!token) return std::nullopt;
    auto user_id = access_tokens_->verify(*token, jwt::unix_now());
    if (!user_id) return std::nullopt;
    return broker::Principal{*user_id};
  };
  // Turns each known kind of topic into the clinic it belongs to, then asks whether the user has a
  // role there. A destination of no known kind, or a customer without a clinic, is refused.
  hooks.may_subscribe = [this](const broker::Principal& principal, std::string_view destination) {
    auto provider_id = topic_provider(destination, "/topic/appointments-provider.");
    if (!provider_id) provider_id = topic_provider(destination, "/topic/chat-provider.");
    if (!provider_id) provider_id = topic_provider(destination, "/topic/notifications-provider.");
    // An owner's presence is heard by the staff of the clinic that holds the customer record.
    if (!provider_id) {
      if (auto customer_id = topic_provider(destination, "/topic/presence.")) {
        provider_id = store::CustomerRepository(*db_).clinic_of(*customer_id);
      }
    }
    if (!provider_id) return false;
    return store::StaffRepository(*db_).role_in(*provider_id, principal.user_id).has_value();
  };
  broker_ = std::make_unique<broker::Broker>(io_.get_executor(), std::move(hooks));

  // Without a mail server, and always under development sign-in, messages are kept where a
  // developer can read them.
  std::optional<std::filesystem::path> outbox;
  if (config_.dev_identity || !config_.smtp) outbox = config_.data_dir / "outbox";
  postman_ = std::make_unique<mail::Postman>(config_.smtp, outbox, "no-reply@ternova.local");
  // Text messages have no real gateway here: see reminders/gateway.h.
  text_gateway_ = std::make_unique<reminders::OutboxGateway>(config_.data_dir / "outbox");
  reminder_sender_ = std::make_unique<reminders::ReminderSender>(
      *db_, reminders::Channels{[this](mail::Message message) { return postman_->send(std::move(message)); },
                                config_.smtp.has_value(), text_gateway_.get()});
  reminder_dispatcher_ = std::make_unique<reminders::Dispatcher>(*reminder_sender_, config_.reminder_interval);

  context_ = std::unique_ptr<api::Context>(new api::Context{
      *db_, *files_, *access_tokens_, *refresh_tokens_, id_tokens_, config_.public_url,
      [this](std::string_view destination, std::string body) { broker_->publish(destination, std::move(body)); },
      [this](mail::Message message) { return postman_->send(std::move(message)); },
      [this](const std::string& user_id) { broker_->review_access(user_id); }, api::kUploadQuotaBytes,
      config_.daily_guide_plan});
  api::register_api_routes(router_, *context_);
  api::register_reminder_send_route(router_, *context_, *reminder_sender_);
  if (config_.dev_identity) {
    dev::register_owner_routes(router_, *context_);
    dev::register_reminder_pass_routes(router_, *reminder_dispatcher_);
  }
  if (config_.portal_dir) portal_.emplace(*config_.portal_dir, config_.public_url);
}

// The order matters: wait() blocks until a stop was requested, and a std::thread destroyed while
// still joinable would end the process.
Service::~Service() {
  stop();
  wait();
}

void Service::start() {
  reminder_dispatcher_->start();
  std::lock_guard lock(state_mutex_);
  for (int i = 0; i < config_.threads; ++i) {
    // Counted here under the lock and not inside the new thread; otherwise wait() could read zero
    // before a thread had reported itself and skip the grace period.
    ++running_threads_;
    threads_.emplace_back([this] {
      io_.run();
      std::lock_guard lock(state_mutex_);
      --running_threads_;
      state_changed_.notify_all();
    });
  }
}

void Service::stop() {
  {
    std::lock_guard lock(state_mutex_);
    // Later calls return here, so the parts are told to stop once, even when the destructor
    // follows an explicit stop().
    if (stop_requested_) return;
    stop_requested_ = true;
  }
  server_->stop();
  broker_->stop();
  reminder_dispatcher_->stop();
  // A pending timer counts as work for io_.run(), so without the cancel an idle service would hold
  // its threads until the grace period ran out.
  boost::asio::post(io_, [this] { code_sweep_.cancel(); });
  state_changed_.notify_all();
}

// Waits in two stages: without limit for the stop request, then up to kStopGrace for the io_
// threads to run out of work. The lock is released before the joins because each thread takes
// state_mutex_ on its way out.
void Service::wait() {
  {
    std::unique_lock lock(state_mutex_);
    state_changed_.wait(lock, [this] { return stop_requested_; });
    // Connections get a grace period to finish what they are writing.
    if (!state_changed_.wait_for(lock, kStopGrace, [this] { return running_threads_ == 0; })) {
      // Makes run() return in the remaining threads even though work is still queued.
      io_.stop();
    }
  }
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  // Lets a second wait(), such as the destructor's, find nothing left to join.
  threads_.clear();
  handlers_.join();
}

// Arms one wait at a time; the handler arms the next after its sweep, so sweeps never overlap.
void Service::sweep_codes_later() {
  code_sweep_.expires_after(kCodeSweepInterval);
  code_sweep_.async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    {
      std::lock_guard lock(state_mutex_);
      // A wait that had already expired when stop() cancelled the timer arrives without an error,
      // so the flag is tested too before the timer is armed again.
      if (stop_requested_) return;
    }
    identity_->drop_expired_codes(jwt::unix_now());
    sweep_codes_later();
  });
}

// Decides from the head alone, before the body is read. Sign-in is checked before the content
// type, so a caller without a valid token gets the sign-in error whatever type was sent.
http::Admission Service::admit(http::Request& head) {
  const auto* rule = router_.body_rule(head);
  // No route takes this request: whatever answers it (404, 405, a file) reads no body.
  if (!rule) return refused(handle(head));
  if (!rule->anyone) {
    try {
      context_->require_user(head);
    } catch (const http::ApiError& error) {
      return refused(http::Response::error(error.status(), error.message()));
    }
  }
  if (auto refusal = http::wrong_content_type(*rule, head.header(boost::beast::http::field::content_type))) {
    return refused(std::move(*refusal));
  }
  http::Admission admission;
  admission.body_limit = rule->limit;
  admission.too_large = http::too_large_message(*rule);
  return admission;
}

// Routes come first, then the fixed paths, and the portal last, so a portal page cannot stand in
// for an API answer: an unknown path under /api/ gets a 404 even when a portal is configured.
http::Response Service::handle(http::Request& request) {
  const auto& path = request.path;
  if (auto response = router_.dispatch(request)) {
    if (path.rfind("/api/", 0) == 0) response->headers.emplace_back("Cache-Control", "no-store");
    return std::move(*response);
  }
  if (path.rfind("/api/", 0) == 0) return http::Response::error(404, "Không tìm thấy.");
  if (path == "/ws") return http::Response::error(426, "Cần kết nối WebSocket.");
  if (path.rfind("/files/", 0) == 0) {
    if (auto file = files_->locate(path)) {
      // Clients may keep the file for 31536000 seconds, 365 days, without asking again, so changed
      // content needs a new path.
      if (auto response = http::file_response(*file, "public, max-age=31536000, immutable")) return *response;
    }
    return http::Response::error(404, "Không tìm thấy tệp.");
  }
  if (portal_) return portal_->serve(request);
  return http::Response::error(404, "Không tìm thấy.");
}

}  // namespace ternova::service
