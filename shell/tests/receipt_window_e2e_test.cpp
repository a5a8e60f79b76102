// End to end: in the real shell window (under Xvfb) with the real portal bundle and the reference
// service, a completed visit's receipt opened from the app's own origin becomes a second shell
// window, titled with the receipt once the portal has loaded it, and its "Quay lại" closes that
// window while the main window runs on.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "reference_service.h"

namespace {

namespace fs = std::filesystem;

TEST(ReceiptWindowEndToEnd, OpensAsASecondWindowTitledWithTheReceiptAndGoingBackClosesIt) {
  gchar* made = g_dir_make_tmp("ternova-receipt-e2e-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const fs::path root = made;
  g_free(made);

  const ternova::shell::testing::ServiceLock lock;
  ternova::shell::testing::Service service(root / "service");
  const std::optional<std::string> not_ready = service.wait_until_ready();
  ASSERT_FALSE(not_ready) << *not_ready;

  std::string launch = TERNOVA_RECEIPT_LAUNCH;
  std::string profile = (root / "shell").string();
  gchar* argv[] = {launch.data(), profile.data(), nullptr};
  gchar* out = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                                    nullptr, &wait_status, &error);
  ASSERT_TRUE(ran) << error->message;
  const std::string output = out;
  g_free(out);
  std::error_code ignored;
  fs::remove_all(root, ignored);

  std::map<std::string, std::string> said;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space != std::string::npos) said[line.substr(0, space)] = line.substr(space + 1);
  }
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << output;
  const auto code_at = said["setup"].find("\"code\":\"");
  ASSERT_NE(code_at, std::string::npos) << output;
  EXPECT_EQ(said["receipt-title"], "Biên nhận " + said["setup"].substr(code_at + 8, 8)) << output;
  EXPECT_EQ(said["page-windows"], "1") << output;
  EXPECT_EQ(said["closed"], "true") << output;
}

}  // namespace
