// The page-to-shell bridge in a real WebKitGTK web view: commands settle the page's promises,
// unknown commands are refused without work, and a frame of another origin inside the page
// cannot get a call through even though it can reach the message handler.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "startup.h"

namespace shell = ternova::shell;
namespace host = ternova::shell::host;

namespace {

// Runs in the embedded frame. It notes what it can reach, then posts forged calls straight to the
// message handler: without a secret, with an empty one, with a wrong one of 64 characters, and as
// an object instead of a JSON text. Reading a property of the parent throws across origins, which
// is recorded as 'blocked'. The closing message tells the parent that the forging is over.
constexpr const char* kFrame = R"html(<!doctype html><script>
const observed = {};
const handlers = window.webkit && window.webkit.messageHandlers;
const handler = handlers && handlers.ternovaBridge;
observed.handlerReachable = !!handler;
observed.ownBridge = typeof window.desktopBridge;
observed.ownFlag = typeof window.isDesktopShell;
try { observed.parentBridge = typeof window.parent.desktopBridge; } catch (e) { observed.parentBridge = 'blocked'; }
if (handler) {
  const forge = (call) => handler.postMessage(JSON.stringify(call));
  forge({ id: 1, command: 'echo_ok', args: {} });
  forge({ secret: '', id: 2, command: 'echo_ok', args: {} });
  forge({ secret: '0'.repeat(64), id: 3, command: 'echo_ok', args: {} });
  forge({ secret: '0'.repeat(64), id: 4, command: 'report', args: { forged: true } });
  handler.postMessage({ secret: '0'.repeat(64), id: 5, command: 'report', args: { forged: true } });
}
parent.postMessage({ kind: 'frame-done', observed }, '*');
</script>)html";

// Puts the frame into a data: URL, which gives it an opaque origin and so makes it foreign to the
// app page. Everything but letters and digits is percent-encoded, so the markup can sit inside the
// src attribute: '<' becomes %3C and a quote becomes %22.
std::string page() {
  std::string frame_url = "data:text/html,";
  for (const unsigned char c : std::string(kFrame)) {
    if (std::isalnum(c) != 0) {
      frame_url.push_back(static_cast<char>(c));
    } else {
      // Room for the percent sign, two hex digits and the terminating zero.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      frame_url += escape;
    }
  }
  // The page waits for the frame's message before it makes calls of its own, so the forged ones
  // have been posted by then. Awaiting one call after another fixes the order the test expects;
  // the two `pair` calls are the exception and are started together. `outcome` turns a rejection
  // into a value, so a refused call does not stop the script before it reports.
  return R"html(<!doctype html><html><head><title>bridge</title><script>
const results = { flag: window.isDesktopShell === true, api: typeof desktopBridge.invoke };
const outcome = (promise) => promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
window.addEventListener('message', async (event) => {
  if (!event.data || event.data.kind !== 'frame-done') return;
  results.frame = event.data.observed;
  results.unknown = await outcome(desktopBridge.invoke('format_disk', {}));
  results.ok = await outcome(desktopBridge.invoke('echo_ok', {}));
  results.failed = await outcome(desktopBridge.invoke('echo_error'));
  results.thrown = await outcome(desktopBridge.invoke('explode', {}, undefined));
  const [first, second] = await Promise.all([
    outcome(desktopBridge.invoke('pair', {})), outcome(desktopBridge.invoke('pair', {}))]);
  results.concurrent = [first, second];
  desktopBridge.invoke('report', results);
});
</script></head><body><iframe src=")html" +
         frame_url + R"html("></iframe></body></html>)html";
}

// Closes the window once the test is done, whether that comes before or after the page
// reported ready.
class Closer {
 public:
  void ready(host::Window& window) {
    window_ = &window;
    if (wanted_) close();
  }
  void close() {
    wanted_ = true;
    // Without a window the wish stays in `wanted_` and ready() acts on it later. `closed_` keeps a
    // repeated request or a later page load from closing the window twice.
    if (window_ == nullptr || closed_) return;
    closed_ = true;
    window_->close();
  }

 private:
  host::Window* window_ = nullptr;
  bool wanted_ = false;
  bool closed_ = false;
};

// A fresh folder for the web view's data, removed with everything in it. Tests declare it first,
// so it is destroyed after the other locals.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    gchar* made = g_dir_make_tmp("ternova-bridge-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

host::HostSettings settings_for(const TempDir& data,
                                std::map<std::string, std::string, std::less<>> pages) {
  host::HostSettings settings;
  settings.app_scheme = "app";
  settings.app_host = "localhost";
  settings.start_url = "app://localhost/index.html";
  settings.window = shell::main_window_settings();
  settings.page_window = shell::page_window_settings();
  settings.data_dir = data.path / "data";
  settings.cache_dir = data.path / "cache";
  settings.serve = [pages = std::move(pages)](std::string_view path) {
    if (const auto page = pages.find(path); page != pages.end()) {
      return host::SchemeReply{200, "text/html", page->second};
    }
    return host::SchemeReply{404, "text/plain", ""};
  };
  return settings;
}

// Shorthand for a site whose one page is the start page.
host::HostSettings settings_for(const TempDir& data, std::string index_page) {
  return settings_for(data, {{"/index.html", std::move(index_page)}});
}

// Shell windows now on screen with the given label.
int windows_named(std::string_view label) {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    // Windows are matched by widget name, so this relies on the host naming its windows after
    // their labels. Hidden ones do not count.
    if (gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
        label == gtk_widget_get_name(GTK_WIDGET(item->data))) {
      ++count;
    }
  }
  // Frees the list alone; the widgets in it still belong to GTK.
  g_list_free(windows);
  return count;
}

TEST(Bridge, SettlesCallsFromTheAppPageAndRefusesEverythingElse) {
  TempDir data;
  // Guards `runs` and `pairing`, which the commands change from pool threads.
  std::mutex mutex;
  std::map<std::string, int> runs;
  const auto count = [&](const std::string& name) {
    std::lock_guard lock(mutex);
    ++runs[name];
  };
  // `pair` finishes only once two calls of it run at the same time: two calls in a row must
  // not wait for each other (a sign-in can take minutes).
  std::condition_variable paired;
  int pairing = 0;
  // Two threads are the least that let both `pair` calls block together; with one, the first would
  // wait for a second that could not start.
  shell::WorkerPool pool(2);
  const shell::CommandRegistry registry(
      {
          {"pair",
           [&] {
             // Has to come before the lock below: count() takes the same mutex, and a std::mutex
             // cannot be locked twice by one thread.
             count("pair");
             std::unique_lock lock(mutex);
             ++pairing;
             paired.notify_all();
             // The first call sleeps with `pairing` at 1. The second raises it to 2, wakes the
             // first and passes its own check at once, so both finish.
             paired.wait(lock, [&] { return pairing >= 2; });
             return shell::CommandOutcome{true, "paired"};
           }},
          {"echo_ok",
           [&] {
             count("echo_ok");
             return shell::CommandOutcome{true, "pong"};
           }},
          {"echo_error",
           [&] {
             count("echo_error");
             return shell::CommandOutcome{false, "Đăng nhập thất bại"};
           }},
          {"explode",
           [&]() -> shell::CommandOutcome {
             count("explode");
             throw std::runtime_error("boom");
           }},
      },
      pool);

  std::vector<std::string> invoked;
  std::string report;
  Closer closer;

  host::HostSettings settings = settings_for(data, page());
  settings.on_page_ready = [&](host::Window& w) { closer.ready(w); };
  settings.invoke = [&](host::Invocation call) {
    // Noted before the registry sees the call, so a forged call that got through the bridge would
    // show up here even if it were refused later.
    invoked.push_back(call.command);
    if (call.command == "report") {
      report = call.args_json;
      call.reply->resolve("");
      // A forged report leaves the window open, so the page's own report can still arrive and end
      // the run; the extra entry in `invoked` then fails the test.
      if (report.find("forged") == std::string::npos) closer.close();
      return;
    }
    registry.dispatch(std::move(call));
  };
  // Blocks until the window is closed. An empty result means the host ran without an error.
  ASSERT_EQ(host::run(settings), std::nullopt);

  // The frame posted `echo_ok` three times, yet it is listed once, for the page's own call.
  // `format_disk` got through the bridge but is absent from `runs`, because the registry refused
  // it without running anything.
  const std::vector<std::string> expected_calls{"format_disk", "echo_ok", "echo_error", "explode",
                                                "pair",        "pair",    "report"};
  EXPECT_EQ(invoked, expected_calls);
  EXPECT_EQ(runs, (std::map<std::string, int>{
                      {"echo_ok", 1}, {"echo_error", 1}, {"explode", 1}, {"pair", 2}}));

  const auto results = nlohmann::json::parse(report);
  EXPECT_EQ(results["flag"], true);
  EXPECT_EQ(results["api"], "function");
  // The other-origin frame can see the handler, gets no bridge of its own and cannot reach ours.
  EXPECT_EQ(results["frame"]["handlerReachable"], true);
  // The frame records typeof results, so "undefined" means that the page's bridge script was not
  // injected there.
  EXPECT_EQ(results["frame"]["ownBridge"], "undefined");
  EXPECT_EQ(results["frame"]["ownFlag"], "undefined");
  EXPECT_EQ(results["frame"]["parentBridge"], "blocked");

  // Mirrors the object that `outcome` builds in the page.
  const auto settled = [](bool ok, const std::string& value) {
    return nlohmann::json{{"ok", ok}, {"value", value}};
  };
  EXPECT_EQ(results["unknown"], settled(false, shell::unknown_command_text("format_disk")));
  EXPECT_EQ(results["ok"], settled(true, "pong"));
  EXPECT_EQ(results["failed"], settled(false, "Đăng nhập thất bại"));
  // The exception thrown by the command is caught on the way and reaches the page as a rejection
  // that carries its text.
  EXPECT_EQ(results["thrown"], settled(false, shell::task_failure_text("explode", "boom")));
  EXPECT_EQ(results["concurrent"][0], settled(true, "paired"));
  EXPECT_EQ(results["concurrent"][1], settled(true, "paired"));
}

// Forwards a reply and tells the test once it was handed on.
class SignallingReply final : public host::Reply {
 public:
  // Holds the promise by reference, so the promise must outlive the reply. Signalling comes after
  // the inner call, so a waiter knows the reply has already been passed on. A promise can be set
  // once, so a second answer would throw.
  SignallingReply(std::shared_ptr<host::Reply> inner, std::promise<void>& settled)
      : inner_(std::move(inner)), settled_(settled) {}
  void resolve(std::string text) override {
    inner_->resolve(std::move(text));
    settled_.set_value();
  }
  void reject(std::string text) override {
    inner_->reject(std::move(text));
    settled_.set_value();
  }

 private:
  std::shared_ptr<host::Reply> inner_;
  std::promise<void>& settled_;
};

// Call ids start again in every page. A reply that comes back after its page was replaced
// (here by a reload) must not settle the new page's call that happens to have the same id.
TEST(Bridge, RepliesReachOnlyThePageThatAsked) {
  // Two gates force the order: `slow` is held until the second page load, and `fresh` is held
  // until the reply of `slow` has been handed on. The stale reply is therefore sent while the new
  // page's call is still open, which is the moment when it could settle the wrong promise.
  TempDir data;
  std::promise<void> release_slow;
  std::shared_future<void> slow_released = release_slow.get_future().share();
  std::promise<void> slow_settled;
  std::shared_future<void> slow_reply_sent = slow_settled.get_future().share();
  shell::WorkerPool pool(2);
  const shell::CommandRegistry registry(
      {
          {"slow",
           [slow_released] {
             slow_released.wait();
             return shell::CommandOutcome{true, "stale"};
           }},
          {"fresh",
           [slow_reply_sent] {
             slow_reply_sent.wait();
             return shell::CommandOutcome{true, "fresh"};
           }},
      },
      pool);

  // sessionStorage survives the reload, so the first document asks for `slow` and reloads while
  // the second takes the other branch. That branch reports whether its call was resolved or
  // rejected, so a wrong answer shows up as a value instead of a run that does not end.
  host::HostSettings settings = settings_for(data, R"html(<!doctype html><html><body><script>
if (!sessionStorage.getItem('asked')) {
  sessionStorage.setItem('asked', '1');
  desktopBridge.invoke('slow');
  location.reload();
} else {
  desktopBridge.invoke('fresh').then(
    (value) => desktopBridge.invoke('report', { value }),
    (value) => desktopBridge.invoke('report', { value }));
}
</script></body></html>)html");
  host::Window* window = nullptr;
  int loads = 0;
  std::string report;
  settings.on_page_ready = [&](host::Window& w) {
    window = &w;
    // Compared with exactly 2 because setting the promise again on a further load would throw.
    if (++loads == 2) release_slow.set_value();
  };
  settings.invoke = [&](host::Invocation call) {
    if (call.command == "report") {
      report = call.args_json;
      call.reply->resolve("");
      // `window` is set by now: the report follows `fresh`, which waited for `slow`, which waited
      // for the second load.
      window->close();
      return;
    }
    // Wraps the reply of `slow` alone, so the signal cannot come from another call.
    if (call.command == "slow")
      call.reply = std::make_shared<SignallingReply>(call.reply, slow_settled);
    registry.dispatch(std::move(call));
  };
  ASSERT_EQ(host::run(settings), std::nullopt);
  EXPECT_EQ(nlohmann::json::parse(report)["value"], "fresh");
}

// Reply texts travel inside a script: every character must arrive as it was sent, and bytes
// that are not UTF-8 (a system error text, say) become U+FFFD without losing the rest.
TEST(Bridge, ReplyTextsArriveIntactWhateverTheyContain) {
  // Pairs of the text sent and the text expected. In the last one \xC3 opens a two-byte sequence,
  // but '(' cannot continue it, so that single byte is replaced and the bracket is kept; \xFF
  // cannot occur in UTF-8 at all.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Đăng nhập thất bại: \"x\" \\ 'y'", "Đăng nhập thất bại: \"x\" \\ 'y'"},
      {"line\nbreak\r\ttab \x01\x1f end", "line\nbreak\r\ttab \x01\x1f end"},
      {"</script><!-- ${x} `", "</script><!-- ${x} `"},
      {"separators \u2028\u2029", "separators \u2028\u2029"},
      {"cut \xC3( and \xFF stray", "cut \uFFFD( and \uFFFD stray"},
  };
  TempDir data;
  // The number of cases is written into the page's loop, so adding a case above needs no change to
  // the script.
  host::HostSettings settings = settings_for(data, R"html(<!doctype html><html><body><script>
(async () => {
  const values = [];
  for (let i = 0; i < )html" + std::to_string(cases.size()) +
                                                       R"html(; i++) {
    values.push(await desktopBridge.invoke('echo', { i }).catch((value) => 'rejected ' + value));
  }
  desktopBridge.invoke('report', { values });
})();
</script></body></html>)html");
  Closer closer;
  std::string report;
  settings.on_page_ready = [&](host::Window& w) { closer.ready(w); };
  settings.invoke = [&](host::Invocation call) {
    if (call.command == "report") {
      report = call.args_json;
      call.reply->resolve("");
      closer.close();
      return;
    }
    // The page sends its loop counter as `i`, which picks the text to answer with.
    const auto index = nlohmann::json::parse(call.args_json)["i"].get<std::size_t>();
    call.reply->resolve(cases.at(index).first);
  };
  ASSERT_EQ(host::run(settings), std::nullopt);
  const auto values = nlohmann::json::parse(report)["values"];
  // Must hold before the loop indexes `values` by case number.
  ASSERT_EQ(values.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(values[i], cases[i].second) << "case " << i;
  }
}

// A tiny HTTP site on the loopback: answers every request with one short page.
class LoopbackSite {
 public:
  // Port 0 lets the system choose a free port. The address actually bound comes back in `bound`,
  // which is owned here and released after its port has been read.
  LoopbackSite() : service_(g_socket_service_new()) {
    GSocketAddress* any = g_inet_socket_address_new_from_string("127.0.0.1", 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), any, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(any);
    // The service emits `incoming` from the main loop, so requests are answered while host::run is
    // turning that loop. The plus sign makes the lambda a plain function pointer, as G_CALLBACK
    // needs.
    g_signal_connect(
        service_, "incoming",
        G_CALLBACK(
            +[](GSocketService*, GSocketConnection* connection, GObject*, gpointer) -> gboolean {
              std::string request;
              char buffer[1024];
              GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
              // Reads up to the blank line that ends the headers, which may arrive in several
              // pieces. A closed connection or an error ends the loop too.
              while (request.find("\r\n\r\n") == std::string::npos) {
                const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
              }
              // Content-Length is the 9 characters of "elsewhere", so the two must change
              // together. The allowed origin is the scheme and host from settings_for(); with
              // another one the page could not read the answer.
              constexpr std::string_view kReply =
                  "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
                  "Access-Control-Allow-Origin: app://localhost\r\n\r\nelsewhere";
              g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)),
                                        kReply.data(), kReply.size(), nullptr, nullptr, nullptr);
              g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
              // TRUE marks the connection as handled and stops further handlers.
              return TRUE;
            }),
        nullptr);
    g_socket_service_start(service_);
  }
  ~LoopbackSite() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  GSocketService* service_;
  guint16 port_ = 0;
};

// In the demo profile the API is plain HTTP on the loopback: the app origin (registered as
// secure) still reaches it cross-origin, through the service's CORS answer.
TEST(Host, AppPageReachesAnHttpApiOnTheLoopback) {
  TempDir data;
  // Built before the settings because its port is written into the page's script.
  LoopbackSite api;
  host::HostSettings settings = settings_for(data, R"html(<!doctype html><html><body><script>
fetch(')html" + api.url("/api/v1/ping") + R"html(')
  .then((response) => response.text())
  .then((text) => desktopBridge.invoke('report', { ok: true, text }),
        (error) => desktopBridge.invoke('report', { ok: false, text: String(error) }));
</script></body></html>)html");
  Closer closer;
  std::string report;
  settings.on_page_ready = [&](host::Window& w) { closer.ready(w); };
  // The page makes a single call, its report, so the name is not checked. A failed fetch reports
  // as well, with `ok` false and the error text, so the run ends either way.
  settings.invoke = [&](host::Invocation call) {
    report = call.args_json;
    call.reply->resolve("");
    closer.close();
  };
  ASSERT_EQ(host::run(settings), std::nullopt);
  EXPECT_EQ(nlohmann::json::parse(report), (nlohmann::json{{"ok", true}, {"text", "elsewhere"}}));
}

// Other sites, whether asked for in a new window or by navigating the page itself (answering
// or unreachable), open in the user's browser, and the app's page stays.
TEST(Host, OtherSitesOpenInTheBrowserAndThePageStays) {
  TempDir data;
  LoopbackSite site;
  const std::string away = site.url("/away");
  const std::string unreachable = "https://unreachable.invalid/away";
  // On load the page asks for three addresses that should go to the browser: a link with a blank
  // target, window.open and a navigation of its own. The about:blank window is expected to open
  // nothing outside.
  host::HostSettings settings = settings_for(data, R"html(<!doctype html><html><body>
<a id="blank" target="_blank" href="https://example.org/from-link">site</a>
<script>
window.addEventListener('load', () => {
  document.getElementById('blank').click();
  window.open('https://example.org/from-open');
  window.open('about:blank');
  location.href = ')html" + away + R"html(';
});
</script></body></html>)html");
  host::Window* window = nullptr;
  std::vector<std::string> opened;
  std::optional<std::string> page_after;
  const auto has = [&](const std::string& uri) {
    return std::find(opened.begin(), opened.end(), uri) != opened.end();
  };
  bool second_step = false;
  // Driven by both page loads and opened addresses, as either may come first. The first step needs
  // the window, the page's own navigation and three opened addresses; it then sends the page to
  // the unreachable site. Once that address has been handed over too, the page is asked where it
  // is and the window is closed.
  const auto next_step = [&] {
    if (window == nullptr) return;
    if (!second_step && has(away) && opened.size() >= 3) {
      // Set before the navigation, so a further call of next_step() does not start it again.
      second_step = true;
      window->evaluate("location.href = '" + unreachable + "'; return true;",
                       [](std::optional<std::string>) {});
    } else if (has(unreachable)) {
      window->evaluate("return location.href;", [&](std::optional<std::string> href) {
        // The window is closed from inside the callback, because closing it earlier could lose the
        // answer.
        page_after = href;
        window->close();
      });
    }
  };
  settings.on_page_ready = [&](host::Window& w) {
    window = &w;
    next_step();
  };
  settings.open_external = [&](const std::string& uri) {
    opened.push_back(uri);
    next_step();
  };
  ASSERT_EQ(host::run(settings), std::nullopt);

  // Both lists are sorted because the order of arrival is not part of the rule. Comparing them
  // whole also catches an address opened twice or about:blank slipping through.
  std::sort(opened.begin(), opened.end());
  std::vector<std::string> expected{away, "https://example.org/from-link",
                                    "https://example.org/from-open", unreachable};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
  // evaluate() hands back JSON, hence the quotes inside the expected text.
  EXPECT_EQ(page_after, "\"app://localhost/index.html\"");
}

// The print dialog now on screen, if any.
GtkDialog* print_dialog() {
  GtkDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    // Compared by type name because gtk/gtk.h does not declare the Unix print dialog.
    if (std::string_view(G_OBJECT_TYPE_NAME(item->data)) == "GtkPrintUnixDialog") {
      found = GTK_DIALOG(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

// A page of the app asking for another app page in a new window (a receipt, say) gets a second
// shell window with the bridge, titled by that page; it can print, the page can close it, and
// the main window goes on running.
TEST(Host, AppPagesOpenInAPageWindowThatPrintsAndClosesOnItsOwn) {
  TempDir data;
  host::HostSettings settings = settings_for(
      data, {{"/index.html", R"html(<!doctype html><html><head><title>Ternova</title></head>
<body><script>window.addEventListener('load', () => window.open('/appointments/7/receipt'));
</script></body></html>)html"},
             {"/appointments/7/receipt",
              R"html(<!doctype html><html><head><meta charset="utf-8"><title>Đang tải</title>
</head><body><script>
document.title = 'Biên nhận LH-0007';
desktopBridge.invoke('report', { path: location.pathname, opener: !!window.opener });
</script></body></html>)html"}});
  // The timer below walks through these steps in order, one at most per tick: title seen, print
  // dialog answered, page window gone.
  enum class Step { wait_for_title, wait_for_print_dialog, wait_for_close, done };
  // Shared by the host's callback and the timer through a plain pointer. It is a local of the
  // test, which stays in host::run while they use it.
  struct Watch {
    host::Window* main = nullptr;
    host::Window* page = nullptr;
    Step step = Step::wait_for_title;
    int polls = 0;
    std::string page_title;
    int page_windows_while_open = 0;
    bool print_dialog_shown = false;
    bool page_window_closed = false;
    std::optional<std::string> main_after;
  } watch;
  std::string report;
  settings.invoke = [&](host::Invocation call) {
    report = call.args_json;
    call.reply->resolve("");
  };
  settings.on_page_ready = [&](host::Window& w) {
    // The first page to load is the main one, since it is the one that opens the other. The next
    // load gives the page window, and later loads change nothing.
    if (watch.main != nullptr) {
      if (watch.page == nullptr) watch.page = &w;
      return;
    }
    watch.main = &w;
    // Bounded: gives up after 30 s and closes the main window, leaving the expectations to fail.
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          auto& watch = *static_cast<Watch*>(data);
          // At 50 ms a tick, 600 ticks make the 30 seconds.
          const bool gave_up = ++watch.polls > 600;
          switch (watch.step) {
            case Step::wait_for_title:
              // The document starts with the title "Đang tải" and its script replaces it, so the
              // wait is for the final title. A `break` here leads to the common end of the
              // callback, which tries again on the next tick.
              if (watch.page == nullptr || watch.page->title() != "Biên nhận LH-0007") break;
              watch.page_title = watch.page->title();
              watch.page_windows_while_open = windows_named("page");
              watch.page->evaluate("window.print(); return true;",
                                   [](std::optional<std::string>) {});
              watch.step = Step::wait_for_print_dialog;
              return G_SOURCE_CONTINUE;
            case Step::wait_for_print_dialog:
              if (GtkDialog* dialog = print_dialog()) {
                watch.print_dialog_shown = true;
                // Cancelling closes the dialog without printing anything.
                gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
              } else {
                break;
              }
              // Sent after the dialog has been answered, so that printing and closing are tested
              // one after the other.
              watch.page->evaluate("window.close(); return true;",
                                   [](std::optional<std::string>) {});
              watch.step = Step::wait_for_close;
              return G_SOURCE_CONTINUE;
            case Step::wait_for_close:
              // Looks at the windows on screen instead of asking `watch.page`, whose window has
              // just been told to close.
              watch.page_window_closed = windows_named("page") == 0;
              if (!watch.page_window_closed) break;
              watch.step = Step::done;
              break;
            case Step::done:
              break;
          }
          if (watch.step != Step::done && !gave_up) return G_SOURCE_CONTINUE;
          // Reached when finished or out of time. Running a script in the main window shows that
          // its page is still alive after the other window has gone; the window is closed once the
          // answer is in, which ends the run.
          watch.main->evaluate("return location.pathname;",
                               [&watch](std::optional<std::string> path) {
                                 watch.main_after = path;
                                 watch.main->close();
                               });
          return G_SOURCE_REMOVE;
        },
        &watch);
  };
  ASSERT_EQ(host::run(settings), std::nullopt);

  EXPECT_EQ(watch.page_title, "Biên nhận LH-0007");
  EXPECT_EQ(watch.page_windows_while_open, 1);
  EXPECT_EQ(nlohmann::json::parse(report),
            (nlohmann::json{{"path", "/appointments/7/receipt"}, {"opener", true}}));
  // These stay false if the timer gave up early, so a run that got stuck fails here instead of
  // hanging.
  EXPECT_TRUE(watch.print_dialog_shown);
  EXPECT_TRUE(watch.page_window_closed);
  EXPECT_EQ(watch.main_after, "\"/index.html\"");
}

// Closing the main window ends the run even while a page window is open, and takes it along.
TEST(Host, ClosingTheMainWindowClosesItsPageWindows) {
  TempDir data;
  host::HostSettings settings =
      settings_for(data, {{"/index.html", R"html(<!doctype html><html><body><script>
window.addEventListener('load', () => window.open('/page'));</script></body></html>)html"},
                          {"/page", "<!doctype html><title>page</title>"}});
  // Set on the first load, which is the main page's. The second load is that of the window it
  // opened, and the main window is closed at that moment, with the page window still on screen.
  host::Window* main = nullptr;
  int page_windows_open = 0;
  settings.on_page_ready = [&](host::Window& w) {
    if (main == nullptr) {
      main = &w;
      return;
    }
    // Counted before closing, to prove that there was a page window to take along.
    page_windows_open = windows_named("page");
    main->close();
  };
  ASSERT_EQ(host::run(settings), std::nullopt);
  EXPECT_EQ(page_windows_open, 1);
  EXPECT_EQ(windows_named("page"), 0);
}

// Without the desktop knowing any browser, a link to another site is not opened and the user is
// told so in a dialog beside the window, instead of the click doing nothing. Last in this file:
// GLib keeps the emptied data folders for the rest of the process, and later windows could not
// find their icons (ctest runs every test in a process of its own).
TEST(Host, ALinkNoBrowserCanOpenIsToldInADialog) {
  TempDir data;
  const std::string empty = (data.path / "xdg").string();
  // Points the desktop's lookup folders at a path that does not exist, so no browser can be found.
  // This has to happen before the host runs, since GLib remembers these folders after first use.
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    g_setenv(name, empty.c_str(), TRUE);
  // The web view still needs the system's settings schemas (proxy settings, for one).
  g_setenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas", TRUE);
  const std::string link = "https://127.0.0.1:65000/never";
  host::HostSettings settings = settings_for(data, R"html(<!doctype html><html><body>
<a id="link" target="_blank" href=")html" + link + R"html(">site</a>
<script>window.addEventListener('load', () => document.getElementById('link').click());</script>
</body></html>)html");
  struct Watch {
    host::Window* window = nullptr;
    int polls = 0;
    std::string text;
    std::string detail;
  } watch;
  settings.on_page_ready = [&](host::Window& w) {
    // One timer is enough; a later load must not start a second one.
    if (watch.window != nullptr) return;
    watch.window = &w;
    // Bounded: gives up after 30 s and closes the window, leaving the expectations to fail.
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          auto& watch = *static_cast<Watch*>(data);
          GList* windows = gtk_window_list_toplevels();
          for (GList* item = windows; item != nullptr; item = item->next) {
            // The shell's own window is in the list as well and is skipped, as it is not a message
            // dialog.
            if (!GTK_IS_MESSAGE_DIALOG(item->data)) continue;
            gchar* text = nullptr;
            gchar* detail = nullptr;
            // g_object_get returns fresh copies, which are freed below. Either may be null, and a
            // std::string must not be built from a null pointer.
            g_object_get(item->data, "text", &text, "secondary-text", &detail, nullptr);
            watch.text = text != nullptr ? text : "";
            watch.detail = detail != nullptr ? detail : "";
            g_free(text);
            g_free(detail);
          }
          g_list_free(windows);
          // Ticks are counted while no text has been seen, so the timer ends with the first dialog
          // that has a text, or at tick 600.
          if (watch.text.empty() && ++watch.polls < 600) return G_SOURCE_CONTINUE;
          watch.window->close();
          return G_SOURCE_REMOVE;
        },
        &watch);
  };
  ASSERT_EQ(host::run(settings), std::nullopt);
  EXPECT_EQ(watch.text, "Không mở được liên kết trong trình duyệt.");
  // Checks that the dialog names the link, leaving the wording around it free.
  EXPECT_NE(watch.detail.find(link), std::string::npos) << watch.detail;
}

}  // namespace
