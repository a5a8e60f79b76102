// Starts the real shell twice with the same data folder: the window opens as configured, the
// start page comes from the embedded bundle, and local storage survives the restart.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

// What one run of the harness produced. The status stays -1 if the program could not be spawned or
// was ended by a signal, and page stays null if no page line was printed.
struct Launch {
  int status = -1;
  std::string window;
  nlohmann::json page;
};

// Blocks until the harness has exited, so two launches on the same data folder never overlap and
// the later one finds what the earlier one stored.
Launch launch(const std::filesystem::path& data, const std::string& value) {
  const std::string program = TERNOVA_SMOKE_LAUNCH;
  const std::string root = data.string();
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(root.c_str()),
                   const_cast<gchar*>(value.c_str()), nullptr};
  gchar* out = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  Launch result;
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, &out,
                    nullptr, &wait_status, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return result;
  }
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  std::istringstream lines(out);
  g_free(out);
  for (std::string line; std::getline(lines, line);) {
    // The prefix is 7 characters long, so "window Ternova 1280x800 min 1024x640" is kept as
    // "Ternova 1280x800 min 1024x640".
    if (line.starts_with("window ")) result.window = line.substr(7);
    // Parsing runs with exceptions off: the harness's "page failed" becomes a discarded value,
    // which is not an object and so stops the test at its is_object assertion.
    if (line.starts_with("page "))
      result.page = nlohmann::json::parse(line.substr(5), nullptr, false);
  }
  return result;
}

TEST(ShellSmoke, OpensTheBundleStartPageAndKeepsLocalStorageAcrossRestarts) {
  gchar* made = g_dir_make_tmp("ternova-smoke-XXXXXX", nullptr);
  const std::filesystem::path data = made;
  g_free(made);

  const Launch first = launch(data, "first-run");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.window, "Ternova 1280x800 min 1024x640");
  ASSERT_TRUE(first.page.is_object()) << first.page;
  EXPECT_EQ(first.page["title"], "Ternova");
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(first.page["href"].get<std::string>().rfind("app://localhost/", 0), 0u)
      << first.page["href"];
  EXPECT_EQ(first.page["width"], 1280);
  EXPECT_EQ(first.page["height"], 800);
  EXPECT_EQ(first.page["shell"], true);
  EXPECT_NE(first.page["agent"].get<std::string>().find("Ternova/0.1.0"), std::string::npos)
      << first.page["agent"];
  // The harness reads the stored value before writing its own, so a fresh folder gives null here.
  EXPECT_TRUE(first.page["stored"].is_null());

  // For the same reason this run reports "first-run", although it has written "second-run" by the
  // time it closes.
  const Launch second = launch(data, "second-run");
  EXPECT_EQ(second.status, 0);
  ASSERT_TRUE(second.page.is_object()) << second.page;
  EXPECT_EQ(second.page["stored"], "first-run");
  EXPECT_TRUE(std::filesystem::exists(data / "app.ternova.portal" / "webview"));

  std::filesystem::remove_all(data);
}

// Without any display the window cannot be created: the shell stops with the run-failure
// message and the web-view runtime notice, and a non-zero status.
TEST(ShellSmoke, WithoutADisplayStopsWithTheRunFailureMessage) {
  const std::string program = TERNOVA_SHELL_BINARY;
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
  // This is a copy of the environment, and each unset call takes the list over and returns the one
  // to use next, so the test process keeps its own display variables.
  gchar** env = g_get_environ();
  env = g_environ_unsetenv(env, "DISPLAY");
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  gchar* err = nullptr;
  gint wait_status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                           nullptr, &err, &wait_status, nullptr));
  g_strfreev(env);
  const std::string errors = err;
  g_free(err);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 101);
  EXPECT_NE(errors.find("running the application failed"), std::string::npos) << errors;
  EXPECT_NE(errors.find("WebKitGTK"), std::string::npos) << errors;
}

}  // namespace
