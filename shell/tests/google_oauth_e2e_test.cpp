// End to end: the real shell window (under Xvfb) signs in through the reference service's
// development identity provider. The sign-in button is pressed in the page, the desktop's
// default browser is a scripted one that chooses the first offered account, and the portal
// must end up holding a session for that account.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "reference_service.h"

namespace {

namespace fs = std::filesystem;

using ternova::shell::testing::Service;
using ternova::shell::testing::ServiceLock;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GoogleLoginEndToEnd, ShellSignsInThroughTheDevelopmentProvider) {
  gchar* made = g_dir_make_tmp("ternova-oauth-e2e-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const fs::path root = made;
  g_free(made);

  const ServiceLock lock;
  Service service(root / "service");
  const std::optional<std::string> not_ready = service.wait_until_ready();
  ASSERT_FALSE(not_ready) << *not_ready;

  // The desktop's browser association, in a configuration of the test's own.
  write_file(root / "xdg/data/applications/ternova-e2e-browser.desktop",
             std::string("[Desktop Entry]\nType=Application\nName=Scripted browser\nExec=") +
                 TERNOVA_E2E_BROWSER +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
  write_file(root / "xdg/config/mimeapps.list",
             "[Default Applications]\n"
             "x-scheme-handler/http=ternova-e2e-browser.desktop\n"
             "x-scheme-handler/https=ternova-e2e-browser.desktop\n");
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "XDG_CONFIG_HOME", (root / "xdg/config").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", (root / "xdg/data").c_str(), TRUE);
  // The system's data folders stay visible: the web view's processes need its GSettings
  // schemas, and the user's association above still wins over any system default.
  env = g_environ_setenv(env, "XDG_DATA_DIRS",
                         ((root / "xdg/data").string() + ":/usr/local/share:/usr/share").c_str(),
                         TRUE);
  env = g_environ_setenv(env, "TERNOVA_E2E_BROWSER_LOG", (root / "browser.log").c_str(), TRUE);

  std::string launch = TERNOVA_E2E_LAUNCH;
  std::string profile = (root / "shell").string();
  gchar* argv[] = {launch.data(), profile.data(), nullptr};
  gchar* out = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                                    nullptr, &wait_status, &error);
  g_strfreev(env);
  ASSERT_TRUE(ran) << error->message;
  const std::string output = out;
  g_free(out);

  nlohmann::json page;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("result ")) page = nlohmann::json::parse(line.substr(7), nullptr, false);
  }
  const std::string browser = read_file(root / "browser.log");
  std::error_code ignored;
  fs::remove_all(root, ignored);

  ASSERT_TRUE(page.is_object()) << output << "\nbrowser:\n" << browser;
  EXPECT_EQ(page.value("signedIn", false), true) << page.dump() << "\nbrowser:\n" << browser;
  const std::size_t chose = browser.find("chose ");
  ASSERT_NE(chose, std::string::npos) << browser;
  const std::string email = browser.substr(chose + 6, browser.find('\n', chose) - chose - 6);
  const nlohmann::json user = page.contains("user") ? page["user"] : nlohmann::json();
  EXPECT_EQ(user.is_object() ? user.value("email", "") : "", email) << page.dump();
  // The browser was shown the shell's success page after the provider's redirect.
  EXPECT_NE(browser.find("result 200 http://127.0.0.1:"), std::string::npos) << browser;
  EXPECT_NE(browser.find("<h2>Đăng nhập thành công</h2>"), std::string::npos) << browser;
}

}  // namespace
