// The real default-browser launcher, with the desktop's browser association pointed at a
// scripted browser: a shell script that answers the authorization URL the way Google's
// redirect would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "google_oauth_test_support.h"
#include "oauth/browser_launcher.h"
#include "oauth/login_flow.h"

namespace ternova::shell::oauth {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of its statement, so the text is written out before
// the next step uses the file.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Sets up one temporary desktop configuration for the whole suite. The environment variables apply
// to the entire process and are not restored afterwards.
class DefaultBrowserLauncher : public ::testing::Test {
 protected:
  // GIO reads the associations once, so they are in place before its first use.
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern then
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "ternova-launcher-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The script cuts the state and the port out of the URL it is given; a redirect_uri ending in
    // %3A41234 gives port 41234. It then sends the redirect request through /dev/tcp, which is a
    // bash feature and the reason for the bash line. The final cat keeps the connection open until
    // the server closes it.
    const fs::path script = root_ / "scripted-browser.sh";
    write_file(
        script,
        "#!/bin/bash\n"
        "url=\"$1\"\n"
        "state=$(printf '%s' \"$url\" | sed -n 's/.*[?&]state=\\([^&]*\\).*/\\1/p')\n"
        "port=$(printf '%s' \"$url\" | "
        "sed -n 's/.*redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A\\([0-9]*\\).*/\\1/p')\n"
        "exec 3<>\"/dev/tcp/127.0.0.1/$port\"\n"
        "printf 'GET /?code=from-browser&state=%s HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n\\r\\n' "
        "\"$state\" >&3\n"
        "cat <&3 >/dev/null\n");
    ::chmod(script.c_str(), 0755);
    // %u is where the URL is filled in, so it reaches the script as its first argument.
    write_file(root_ / "data/applications/ternova-scripted-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Scripted browser\nExec=" + script.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                   "NoDisplay=true\n");
    // Makes the script the default for both web schemes. All four XDG variables then point into
    // the temporary folder, so the machine's own associations do not take part.
    write_file(root_ / "config/mimeapps.list",
               "[Default Applications]\n"
               "x-scheme-handler/http=ternova-scripted-browser.desktop\n"
               "x-scheme-handler/https=ternova-scripted-browser.desktop\n");
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
  }

  static void TearDownTestSuite() {
    // A failed cleanup should not fail the tests.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Static because the suite's setup and teardown run without a fixture object.
  static inline fs::path root_;
};

// The message comes from the desktop library, so the test only asks that there is one.
TEST_F(DefaultBrowserLauncher, SchemeWithoutHandlerIsTheLaunchersError) {
  const std::optional<std::string> error = open_in_default_browser("ternova-no-handler://x");
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
}

// Runs the whole flow with the real launcher, from the authorization URL through the desktop
// association to the script and back to the redirect port.
TEST_F(DefaultBrowserLauncher, OpensTheAuthorizationUrlInTheDefaultBrowser) {
  // The token depends on the code in the form, so the final text shows that the code sent by the
  // script was the one exchanged.
  testing::FakeTokenEndpoint token_endpoint([](const testing::RecordedRequest& request) {
    return testing::http_reply(
        200, "application/json",
        nlohmann::json{{"id_token", request.body.find("code=from-browser") != std::string::npos
                                        ? "token-from-browser"
                                        : "wrong-code"}}
            .dump());
  });
  const OAuthSettings settings{"desktop-client", "secret", "http://127.0.0.1:9/o/oauth2/v2/auth",
                               token_endpoint.url()};

  // The launcher returns once the browser is started, and the redirect arrives later from a
  // separate process, within this wait.
  const LoginOutcome outcome = run_login(settings, open_in_default_browser, kRedirectWait);

  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "token-from-browser");
}

}  // namespace
}  // namespace ternova::shell::oauth
