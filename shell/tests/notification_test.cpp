// Desktop notifications from the app's page in a real WebKitGTK web view, shown through a
// stand-in for the desktop's notification service (python3-dbusmock's notification daemon on a
// private session bus): the app origin may notify without asking, the notification carries the
// page's title and text, and a click on it reaches the page and brings the window to the front.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "startup.h"

namespace shell = ternova::shell;
namespace host = ternova::shell::host;

namespace {

// Applies separately to the daemon's start and to each wait begun with `when()`, so a failing run
// can last longer than this in total.
constexpr auto kDeadline = std::chrono::seconds(20);
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Holds copies of the strings, so it stays valid after the D-Bus reply it was read from is freed.
struct Notify {
  std::string app_name;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
};

// A session bus of the test's own with the fake notification daemon on it. The web view's
// process finds it through DBUS_SESSION_BUS_ADDRESS, set before GTK starts.
class FakeDesktop {
 public:
  // Starts the pieces in the order they depend on each other: the bus, the fake service on it,
  // then the test's own connection. It returns only once the service name is taken, so a page
  // cannot notify before there is something to receive it.
  FakeDesktop() {
    GError* error = nullptr;
    bus_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session",
                            "--nofork", "--print-address=1", nullptr);
    if (bus_ == nullptr) throw std::runtime_error(std::string("dbus-daemon: ") + error->message);
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_));
    // Blocks until the bus prints the address it listens on, which also serves as the sign that it
    // is ready. A bus that exits first gives end of file and so null.
    gchar* address = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    if (address == nullptr) throw std::runtime_error("dbus-daemon printed no address");
    address_ = address;
    g_free(address);
    // Must come before the next process is spawned, which inherits this environment and finds the
    // bus through it, as does the web view later.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);

    daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "/usr/bin/python3", "-m",
                               "dbusmock", "--template", "notification_daemon", "--parameters",
                               R"({"capabilities": "body actions"})", nullptr);
    if (daemon_ == nullptr) throw std::runtime_error(std::string("dbusmock: ") + error->message);
    // A private connection instead of GLib's shared one. The message-bus flag makes GLib send the
    // initial Hello, without which a bus accepts no other calls.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_ == nullptr) throw std::runtime_error(error->message);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // Spawning returns at once, long before Python has loaded the template and claimed the name,
    // so this polls every 50 ms.
    while (!serving()) {
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("the fake notification daemon did not come up");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Takes things down in reverse order of dependence: connection, service, bus. Waiting after the
  // forced exit reaps each process, so none is left behind for the next test.
  ~FakeDesktop() {
    g_object_unref(connection_);
    for (GSubprocess* process : {daemon_, bus_}) {
      g_subprocess_force_exit(process);
      g_subprocess_wait(process, nullptr, nullptr);
      g_object_unref(process);
    }
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  // What was asked of the notification service so far, oldest first.
  std::vector<Notify> notifications() {
    // Reads the mock's log of the calls it received and keeps the `Notify` ones. A failed query
    // returns an empty list, after `call()` has already recorded a test failure.
    std::vector<Notify> out;
    GVariant* calls = call("org.freedesktop.DBus.Mock", "GetCalls", nullptr);
    if (calls == nullptr) return out;
    GVariant* list = g_variant_get_child_value(calls, 0);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      guint64 time = 0;
      const gchar* method = nullptr;
      GVariant* args = nullptr;
      // `&s` borrows the method name from `list`, so it isn't freed, while `@av` hands over a new
      // reference to the arguments that must be released for each entry.
      g_variant_get_child(list, i, "(t&s@av)", &time, &method, &args);
      if (std::string_view(method) == "Notify") {
        // Each logged argument is wrapped in a variant of its own, so it takes two steps to reach
        // the string. The result is copied before both references are dropped. Only for arguments
        // that are strings.
        auto text = [&](gsize n) {
          GVariant* boxed = g_variant_get_child_value(args, n);
          GVariant* value = g_variant_get_variant(boxed);
          std::string result = g_variant_get_string(value, nullptr);
          g_variant_unref(value);
          g_variant_unref(boxed);
          return result;
        };
        // `Notify` takes the application name, the id to replace, the icon, the summary, the body
        // and the actions in that order, hence the indexes 0, 3, 4 and 5.
        Notify notify{text(0), text(3), text(4), {}};
        GVariant* boxed = g_variant_get_child_value(args, 5);
        GVariant* actions = g_variant_get_variant(boxed);
        // Actions arrive as one flat list of alternating keys and labels; both are kept, so a
        // single action adds two entries.
        for (gsize a = 0; a < g_variant_n_children(actions); ++a) {
          const gchar* action = nullptr;
          g_variant_get_child(actions, a, "&s", &action);
          notify.actions.emplace_back(action);
        }
        g_variant_unref(actions);
        g_variant_unref(boxed);
        out.push_back(std::move(notify));
      }
      g_variant_unref(args);
    }
    g_variant_unref(list);
    g_variant_unref(calls);
    return out;
  }

  // The user clicking the body of notification `id`, as a notification server reports it.
  void click(guint32 id) {
    // The mock's `EmitSignal` takes the interface, the signal name, the argument signature and the
    // boxed arguments. "us" has to match what is added here: an unsigned 32-bit id, then the
    // action key as a string. "default" is the key for a click on the notification itself.
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&args, "v", g_variant_new_string("default"));
    GVariant* done = call("org.freedesktop.DBus.Mock", "EmitSignal",
                          g_variant_new("(sssav)", kService, "ActionInvoked", "us", &args));
    if (done != nullptr) g_variant_unref(done);
  }

 private:
  // Asks the bus, not the service, so the question can be answered while the service is still
  // starting. An error counts as not ready yet, and the constructor's loop tries again.
  bool serving() {
    GVariant* answer = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (answer == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned != FALSE;
  }
  // The caller owns the returned variant and must release it. On failure it returns null and
  // records a non-fatal test failure, so callers only need to skip their work. Floating
  // `parameters` are consumed by the call.
  GVariant* call(const char* interface, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* answer =
        g_dbus_connection_call_sync(connection_, kService, kPath, interface, method, parameters,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (answer == nullptr) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return answer;
  }

  GSubprocess* bus_ = nullptr;
  GSubprocess* daemon_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::string address_;
};

// Gives the run fresh data and cache directories, so nothing stored by an earlier run can affect
// it. GLib replaces the X's with a unique suffix, and everything below the path is deleted on
// destruction.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    gchar* made = g_dir_make_tmp("ternova-notify-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Matches the widget name, not the visible title, and returns null when nothing matches. Freeing
// the list releases only its cells; the windows still belong to GTK.
GtkWindow* window_named(std::string_view label) {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (label == gtk_widget_get_name(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

// Checks `condition` every 50 ms on the window thread; runs `then` once it holds, or records
// `what` as not having happened and runs `give_up` at the deadline.
void when(std::string what, std::function<bool()> condition, std::function<void()> then,
          std::function<void()> give_up) {
  // Everything a wait needs lives on the heap, because `when()` returns at once and the timer
  // fires later from the main loop.
  struct Wait {
    std::string what;
    std::function<bool()> condition;
    std::function<void()> then;
    std::function<void()> give_up;
    std::chrono::steady_clock::time_point deadline;
  };
  auto wait = std::make_unique<Wait>(Wait{std::move(what), std::move(condition), std::move(then),
                                          std::move(give_up),
                                          std::chrono::steady_clock::now() + kDeadline});
  // GLib owns the `Wait` from here on: `release()` gives it up, and the destroy callback deletes
  // it once the timer is removed.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean {
        auto& w = *static_cast<Wait*>(data);
        // Tested before the deadline, so a condition that holds at the last check still counts.
        // `then` may start another wait, since each has its own timer and state.
        if (w.condition()) {
          w.then();
          return G_SOURCE_REMOVE;
        }
        if (std::chrono::steady_clock::now() < w.deadline) return G_SOURCE_CONTINUE;
        ADD_FAILURE() << w.what << " did not happen in time";
        // Gives the caller the chance to close the window; otherwise the main loop would keep
        // running after the failure and the test would hang.
        w.give_up();
        return G_SOURCE_REMOVE;
      },
      wait.release(), [](gpointer data) { std::unique_ptr<Wait>(static_cast<Wait*>(data)); });
}

// Creates the notification without requesting permission first, so "shown" with "granted" proves
// that the origin needs no prompt. The title and body must stay equal to the strings expected at
// the end of the test; the `\n` is a JavaScript escape and reaches the desktop as a real line
// break.
constexpr const char* kPage = R"html(<!doctype html><html><body><script>
const report = (what) => desktopBridge.invoke('report', what);
const shown = new Notification('Lịch hẹn mới', {
  body: 'Lan đặt lịch cho Mít lúc 10:00 20/12/2026.\nPhòng khám An Bình', tag: 'BOOKING:/appointments/a1' });
shown.onshow = () => report({ event: 'shown', permission: Notification.permission });
shown.onerror = () => report({ event: 'refused', permission: Notification.permission });
shown.onclick = () => report({ event: 'clicked' });
</script></body></html>)html";

// The steps are chained through callbacks while `host::run` blocks. The page's "shown" report
// starts a wait for the desktop to receive the notification, then another window takes the focus,
// then the click is sent. The page's "clicked" report starts the last wait, for the main window to
// be active again. Each failure path ends in `finish`, and the expectations are checked after the
// run.
TEST(DesktopNotifications, TheAppPageNotifiesThroughTheDesktopAndAClickBringsItsWindowBack) {
  FakeDesktop desktop;
  TempDir data;
  host::HostSettings settings;
  settings.app_scheme = "app";
  settings.app_host = "localhost";
  settings.start_url = "app://localhost/index.html";
  settings.window = shell::main_window_settings();
  settings.page_window = shell::page_window_settings();
  settings.data_dir = data.path / "data";
  settings.cache_dir = data.path / "cache";
  // Ignores the path, so every request on the app's scheme gets the same page.
  settings.serve = [](std::string_view) {
    return host::SchemeReply{200, "text/html; charset=utf-8", kPage};
  };

  // The callbacks capture these by reference, so they have to live in the test body until
  // `host::run` returns.
  host::Window* main = nullptr;
  GtkWidget* elsewhere = nullptr;
  std::vector<nlohmann::json> reports;
  std::vector<Notify> asked;
  bool back_in_front = false;
  // Closing the main window ends the run. `elsewhere` is reset after being destroyed, so a second
  // call cannot destroy it twice.
  const auto finish = [&] {
    if (elsewhere != nullptr) gtk_widget_destroy(elsewhere);
    elsewhere = nullptr;
    if (main != nullptr) main->close();
  };
  settings.on_page_ready = [&](host::Window& w) { main = &w; };
  settings.invoke = [&](host::Invocation call) {
    reports.push_back(nlohmann::json::parse(call.args_json));
    // Answered before any waiting begins, so the page's call doesn't stay pending during the steps
    // that follow.
    call.reply->resolve("");
    const auto event = reports.back()["event"];
    if (event == "clicked") {
      // The waits below capture this pointer by value, because the local is gone by the time their
      // timers fire.
      GtkWindow* window = window_named("main");
      when(
          "the main window coming back to the front",
          [window] { return gtk_window_is_active(window) != FALSE; },
          [&] {
            back_in_front = true;
            finish();
          },
          finish);
      return;
    }
    // Any other event, "refused" included, ends the run at once instead of waiting for a deadline;
    // the check of the first report then fails.
    if (event != "shown") {
      finish();
      return;
    }
    // The page's event and the daemon's log are not synchronised, so "shown" may be reported
    // before the call is logged.
    when(
        "the notification reaching the desktop", [&] { return !desktop.notifications().empty(); },
        [&] {
          asked = desktop.notifications();
          // The user is in another window when the notification is clicked.
          elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
          gtk_widget_show(elsewhere);
          gtk_window_present(GTK_WINDOW(elsewhere));
          GtkWindow* window = window_named("main");
          // The click is held back until the main window has really lost the focus. Otherwise the
          // check after the click could pass at once and prove nothing about the window being
          // brought back.
          when(
              "another window taking the focus",
              [window] { return gtk_window_is_active(window) == FALSE; }, [&] { desktop.click(1); },
              finish);
        },
        finish);
  };
  ASSERT_EQ(host::run(settings), std::nullopt);

  // Fatal, because the next line reads the first element.
  ASSERT_GE(reports.size(), 1u);
  EXPECT_EQ(reports[0], (nlohmann::json{{"event", "shown"}, {"permission", "granted"}}));
  // Exactly one, so a notification sent twice fails too.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].summary, "Lịch hẹn mới");
  EXPECT_EQ(asked[0].body, "Lan đặt lịch cho Mít lúc 10:00 20/12/2026.\nPhòng khám An Bình");
  EXPECT_NE(std::find(asked[0].actions.begin(), asked[0].actions.end(), "default"),
            asked[0].actions.end());
  // Shown, then clicked, and nothing else: a second click report or a late refusal would change
  // the count.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]["event"], "clicked");
  // Set only when the last wait succeeds, so this also fails when the click never reached the
  // page.
  EXPECT_TRUE(back_in_front);
}

}  // namespace
