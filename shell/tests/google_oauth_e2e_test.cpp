// End to end: the real shell window (under Xvfb) signs in through the reference service's
// development identity provider. The sign-in button is pressed in the page, the desktop's
// default browser is a scripted one that chooses the first offered account, and the portal
// must end up holding a session for that account.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The demo build profile points the shell at the service on port 8080; every test that
// starts the service there takes the shared lock first.
constexpr const char* kServiceLock = "/tmp/ternova-e2e.lock";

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

class ServiceLock {
 public:
  ServiceLock() : fd_(::open(kServiceLock, O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ServiceLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ServiceLock(const ServiceLock&) = delete;
  ServiceLock& operator=(const ServiceLock&) = delete;

 private:
  int fd_;
};

// The reference service on the demo profile's port, with a fresh demo database.
class Service {
 public:
  explicit Service(const fs::path& data) {
    std::vector<std::string> args = {TERNOVA_SERVICE, "--data", data.string(),
                                     "--seed",        "demo",   "--dev-identity"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &output_, nullptr, &error)) {
      failure_ = error->message;
      g_error_free(error);
      pid_ = 0;
    }
  }
  ~Service() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (output_ >= 0) ::close(output_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Waits for the service to say it listens, so that a stranger already holding the port is
  // never mistaken for it; the error when it did not come up.
  std::optional<std::string> wait_until_ready() {
    if (pid_ == 0) return "service did not start: " + failure_;
    std::string said;
    char c = 0;
    while (said.find("listening on") == std::string::npos) {
      if (::read(output_, &c, 1) != 1) return "service ended before listening:\n" + said;
      said.push_back(c);
    }
    // Keep its later output flowing so it never blocks on a full pipe.
    reader_ = std::thread([fd = output_] {
      std::array<char, 512> chunk{};
      while (::read(fd, chunk.data(), chunk.size()) > 0) {
      }
    });
    return std::nullopt;
  }

 private:
  GPid pid_ = 0;
  int output_ = -1;
  std::string failure_;
  std::thread reader_;
};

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
