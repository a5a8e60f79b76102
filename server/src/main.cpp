// ternova-service: the reference clinic service.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string_view>

#include "mail/message.h"
#include "seed/scale.h"
#include "service.h"
#include "service_defaults.h"

namespace {

// Printed to standard output for --help and to standard error after a usage error. Defaults and
// ranges quoted here are plain text, so they must be changed together with the checks in main.
constexpr const char* kUsage = R"(Usage: ternova-service [options]
  --host ADDRESS             address to listen on (default 127.0.0.1)
  --port PORT                port to listen on (default 8080; 0 picks a free one)
  --data DIR                 database and uploaded files (created when missing; required)
  --seed demo                fill an empty database with the demo clinic
  --seed scale               the demo clinic plus a clinic of 100,000 customers (benchmarks)
  --scale-customers N        customers of that clinic (default 100000)
  --dev-identity             turn on the development identity provider (anyone can sign in as
                             anyone: loopback addresses only)
  --dev-identity-public      allow --dev-identity on an address other than loopback
  --cors-origin ORIGIN       allowed cross-origin caller, repeatable (default app://localhost)
  --portal DIR               serve the portal's build output at /
  --public-url URL           address clients reach the service at (default http://HOST:PORT)
  --google-keys FILE         trust ID tokens signed by the keys of this JWKS file (Google's)
  --web-client-id ID         accepted ID-token audience of the web client
  --desktop-client-id ID     accepted ID-token audience of the desktop client
  --desktop-client-secret S  the desktop client's secret at the development token endpoint
  --smtp-url URL             send e-mails through this server (smtp://HOST:PORT or smtps://…);
                             a user name and password come from TERNOVA_SMTP_USER and
                             TERNOVA_SMTP_PASSWORD, and are only sent over TLS
  --smtp-from ADDRESS        sender address of those e-mails (required with --smtp-url)
  --access-token-seconds N   lifetime of an access token (default 900, at most 86400)
  --care-guide-plan FILE     the daily care-guide plan (JSON, see README); without it the
                             article of the day is refused
  --reminder-interval SECONDS
                             send due reminders at start-up and then this often (default 300;
                             0: only when staff press send)
Without --smtp-url, and always with --dev-identity, e-mails are kept as .eml files in DIR/outbox.
)";

// Every connection takes a descriptor, and the soft limit is often far below what the system
// allows this process.
void raise_descriptor_limit() {
  rlimit limit{};
  // Nothing to do when the soft limit already equals the hard one, the highest an unprivileged
  // process may set. A failure here or below is not fatal: the service goes on with the limit it
  // has.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::cerr << "ternova-service: cannot raise the descriptor limit: " << std::strerror(errno) << '\n';
  }
}

// Returns 2 so that a script can tell a wrong command line from a failure while running, for which
// main returns 1.
int usage_error(const std::string& message) {
  std::cerr << "ternova-service: " << message << "\n\n" << kUsage;
  return 2;
}

}  // namespace

// Reads the flags into a ServiceConfig, checks those that depend on each other, prepares signals
// and the descriptor limit, then runs the service until a signal stops it. A repeated flag
// overwrites its earlier value, except --cors-origin, which collects them.
int main(int argc, char** argv) {
  using namespace ternova::service;
  ServiceConfig config;
  config.clients = {defaults::kWebClientId, defaults::kDesktopClientId, defaults::kDesktopClientSecret};
  bool origins_given = false;
  std::string smtp_url, smtp_from;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // Moves i onto the value, so the loop's own ++i then steps past it: for "--port 9000 --data
    // d", i goes from 1 to 2 here and to 3 in the loop. It must run at most once per flag.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (flag == "--dev-identity") {
      config.dev_identity = true;
    } else if (flag == "--dev-identity-public") {
      config.dev_identity_public = true;
    } else if (!(v = value())) {
      // Flags without a value have to be tested above this branch, since it consumes the next
      // argument for whatever reaches it. An unknown option in last place is therefore reported as
      // missing its value.
      return usage_error("missing value for " + std::string(flag));
    } else if (flag == "--host") {
      config.host = *v;
    } else if (flag == "--port") {
      char* end = nullptr;
      long port = std::strtol(v->c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "80x" leaves *end at 'x' and is
      // refused. An empty string would pass that test, hence the separate one. Numbers too big for
      // a long come back clamped to its limits and fail the range check.
      if (v->empty() || *end != '\0' || port < 0 || port > 65535) return usage_error("bad port " + *v);
      config.port = static_cast<unsigned short>(port);
    } else if (flag == "--data") {
      config.data_dir = *v;
    } else if (flag == "--seed") {
      if (*v != "demo" && *v != "scale") return usage_error("unknown seed " + *v + " (demo or scale)");
      config.seed_demo = true;
      // Keeps a count given by an earlier --scale-customers; a later one overwrites this default,
      // so the two flags work in either order. Zero can stand for "not given" because that flag
      // accepts nothing below 1.
      if (*v == "scale" && config.scale_customers == 0) config.scale_customers = seed::kScaleCustomers;
    } else if (flag == "--scale-customers") {
      char* end = nullptr;
      long customers = std::strtol(v->c_str(), &end, 10);
      if (v->empty() || *end != '\0' || customers < 1 || customers > 10'000'000)
        return usage_error("bad number of customers " + *v);
      config.scale_customers = static_cast<int>(customers);
    } else if (flag == "--access-token-seconds") {
      char* end = nullptr;
      long seconds = std::strtol(v->c_str(), &end, 10);
      if (v->empty() || *end != '\0' || seconds < 1 || seconds > 86'400)
        return usage_error("bad access-token lifetime " + *v + " (1 to 86400 seconds)");
      config.access_token_seconds = seconds;
    } else if (flag == "--cors-origin") {
      // The first origin given replaces the defaults, and later ones add to it. Anyone who still
      // wants a default origin has to name it too.
      if (!origins_given) config.cors_origins.clear();
      origins_given = true;
      config.cors_origins.insert(*v);
    } else if (flag == "--portal") {
      config.portal_dir = *v;
    } else if (flag == "--public-url") {
      while (!v->empty() && v->back() == '/') v->pop_back();
      config.public_url = *v;
    } else if (flag == "--care-guide-plan") {
      config.daily_guide_plan = *v;
    } else if (flag == "--google-keys") {
      config.google_keys_file = *v;
    } else if (flag == "--web-client-id") {
      config.clients.web_client_id = *v;
    } else if (flag == "--desktop-client-id") {
      config.clients.desktop_client_id = *v;
    } else if (flag == "--desktop-client-secret") {
      config.clients.desktop_client_secret = *v;
    } else if (flag == "--reminder-interval") {
      char* end = nullptr;
      long seconds = std::strtol(v->c_str(), &end, 10);
      // Zero is let through here, unlike in the other durations, because it turns the timed
      // sending off. The upper bound is seven days, 7 * 86400 = 604800 seconds.
      if (v->empty() || *end != '\0' || seconds < 0 || seconds > 7 * 86400)
        return usage_error("bad reminder interval " + *v + " (0 to 604800 seconds)");
      config.reminder_interval = std::chrono::seconds(seconds);
    } else if (flag == "--smtp-url") {
      // rfind with position 0 can match at the start alone, so this is a prefix test.
      if (v->rfind("smtp://", 0) != 0 && v->rfind("smtps://", 0) != 0) return usage_error("--smtp-url must start with smtp:// or smtps://");
      smtp_url = *v;
    } else if (flag == "--smtp-from") {
      if (!mail::plain_address(*v)) return usage_error("--smtp-from needs a plain address such as no-reply@example.vn");
      smtp_from = *v;
    } else {
      return usage_error("unknown option " + std::string(flag));
    }
  }
  // Checks across flags wait until the loop is done, because the flags may come in any order.
  if (config.data_dir.empty()) return usage_error("--data DIR is required");
  if (!smtp_url.empty()) {
    if (smtp_from.empty()) return usage_error("--smtp-url needs --smtp-from");
    config.smtp = mail::smtp_settings_from_environment(smtp_url, smtp_from);
  }

  // The signals are taken by this thread alone (sigwait below); the pool threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before the service and the waiter thread exist, as a thread takes its mask from the
  // one that creates it. In a thread with the signals unblocked, SIGTERM would take its default
  // action and end the process without service.stop().
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a socket the peer has closed then fails with an error on that connection instead of
  // killing the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (config.dev_identity) {
    std::cerr << "ternova-service: WARNING: development identity is on: anyone who can reach this service can "
                 "sign in as anyone.\n";
  }
  // Raised before the service is built, so it starts out under the higher limit.
  raise_descriptor_limit();
  try {
    Service service(config);
    service.start();
    std::cout << "ternova-service listening on " << service.public_url()
              << (config.dev_identity ? " (development identity on)" : "") << std::endl;
    // sigwait blocks, so it gets a thread of its own while main sits in service.wait(). The first
    // SIGINT or SIGTERM makes it call stop.
    std::thread waiter([&] {
      int received = 0;
      sigwait(&signals, &received);
      service.stop();
    });
    service.wait();
    // Destroying a thread that was not joined would terminate the process. The join also keeps
    // service alive until the stop call running in the waiter has returned.
    waiter.join();
    std::cout << "ternova-service stopped" << std::endl;
  } catch (const std::exception& error) {
    // Exceptions from building or starting the service end here as one line on standard error and
    // exit code 1.
    std::cerr << "ternova-service: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
