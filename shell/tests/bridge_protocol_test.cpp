// The bridge's own rules, without a web view: which messages become calls, and which replies
// reach the page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge.h"

namespace shell = ternova::shell;
namespace host = ternova::shell::host;

namespace {

const std::string kSecret(64, 'a');
constexpr const char* kOrigin = "app://localhost";

// Records scripts instead of running them. Assigning `origin` makes the page look as if it had
// moved to another site.
class FakePage final : public shell::BridgePage {
 public:
  std::string origin = kOrigin;
  std::vector<std::string> scripts;
  [[nodiscard]] std::string top_origin() const override { return origin; }
  void run_script(const std::string& script) override { scripts.push_back(script); }
};

struct Harness {
  FakePage page;
  std::vector<host::Invocation> calls;
  // Replies are carried to the window thread later, as a backend would.
  std::vector<std::function<void()>> posted;
  // The callbacks capture `this`, so a harness must stay where it was built. The bridge is
  // declared last because it uses the members above, and it is released before them.
  std::shared_ptr<shell::Bridge> bridge = std::make_shared<shell::Bridge>(
      kSecret, kOrigin, [this](host::Invocation call) { calls.push_back(std::move(call)); },
      [this](std::function<void()> task) { posted.push_back(std::move(task)); });

  Harness() {
    bridge->attach(page);
    bridge->new_document();
  }
  // Delivers what was posted, in order. Until then a settled reply is merely queued, which lets a
  // test tell settling and delivery apart.
  void run_posted() {
    for (auto& task : posted) task();
    posted.clear();
  }
};

std::string call(const nlohmann::json& fields) { return fields.dump(); }

TEST(BridgeProtocol, AcceptsOnlyWellFormedCallsWithTheSecret) {
  const nlohmann::json good{
      {"secret", kSecret}, {"id", 7}, {"command", "google_login"}, {"args", {{"a", 1}}}};
  struct Case {
    const char* name;
    std::string message;
    bool accepted;
  };
  // Both helpers change a copy of `good`, so a case differs from the accepted message in a single
  // field and a refusal can be put down to that field.
  const auto with = [&](const char* key, const nlohmann::json& value) {
    nlohmann::json changed = good;
    changed[key] = value;
    return call(changed);
  };
  const auto without = [&](const char* key) {
    nlohmann::json changed = good;
    changed.erase(key);
    return call(changed);
  };
  // The id 1e999 is written as raw JSON text because the library dumps an infinite number as null,
  // which would test something else. Missing or odd `args` are still accepted; the secret, id and
  // command are strict.
  const std::vector<Case> cases{
      {"well formed", call(good), true},
      {"no args", without("args"), true},
      {"args not an object", with("args", "x"), true},
      {"no secret", without("secret"), false},
      {"empty secret", with("secret", ""), false},
      {"other secret", with("secret", std::string(64, 'b')), false},
      {"secret one short", with("secret", kSecret.substr(1)), false},
      {"secret not a text", with("secret", 1), false},
      {"id not a number", with("id", "7"), false},
      {"no id", without("id"), false},
      {"id beyond any double", R"({"secret":")" + kSecret + R"(","id":1e999,"command":"x"})",
       false},
      {"command not a text", with("command", nlohmann::json::array()), false},
      {"no command", without("command"), false},
      {"not JSON", "{secret:", false},
      {"not an object", call(nlohmann::json::array({kSecret, 7, "google_login"})), false},
  };
  for (const auto& c : cases) {
    // A fresh harness per case keeps the count at 0 or 1, whatever earlier cases did.
    Harness h;
    h.bridge->receive(c.message);
    EXPECT_EQ(h.calls.size(), c.accepted ? 1u : 0u) << c.name;
  }

  Harness h;
  h.bridge->receive(call(good));
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].command, "google_login");
  // Compared as parsed JSON, so spacing in the forwarded text does not matter.
  EXPECT_EQ(nlohmann::json::parse(h.calls[0].args_json), (nlohmann::json{{"a", 1}}));
}

TEST(BridgeProtocol, IgnoresCallsWhileAnotherOriginIsShownOrThePageIsGone) {
  const std::string message = call({{"secret", kSecret}, {"id", 1}, {"command", "google_login"}});
  Harness other_site;
  other_site.page.origin = "https://example.org";
  other_site.bridge->receive(message);
  EXPECT_TRUE(other_site.calls.empty());

  Harness closed;
  // The origin still matches here, so the detached page is the sole reason for the call to be
  // ignored.
  closed.bridge->detach();
  closed.bridge->receive(message);
  EXPECT_TRUE(closed.calls.empty());
}

TEST(BridgeProtocol, SettlesOnceAndOnlyInTheDocumentThatAsked) {
  Harness h;
  // Four calls for four fates: 1 is answered twice, 2 is rejected, 3 is answered under another
  // origin and 4 after a new document.
  for (int id = 1; id <= 4; ++id) {
    h.bridge->receive(call({{"secret", kSecret}, {"id", id}, {"command", "c"}}));
  }
  ASSERT_EQ(h.calls.size(), 4u);

  h.calls[0].reply->resolve("token \"x\"");
  h.calls[0].reply->reject("second answer");
  h.calls[1].reply->reject("Đăng nhập thất bại");
  h.run_posted();
  // Three answers were given but two scripts ran: the second answer to call 1 was dropped.
  ASSERT_EQ(h.page.scripts.size(), 2u);
  // The arguments are the secret, the call id, the success flag and the text as a JSON string, so
  // token "x" arrives with its quotes escaped. Searching for the piece leaves room for other
  // script around it.
  const std::string settle = "window.__ternovaSettle(\"" + kSecret + "\",";
  EXPECT_NE(h.page.scripts[0].find(settle + "1,true,\"token \\\"x\\\"\");"), std::string::npos)
      << h.page.scripts[0];
  EXPECT_NE(h.page.scripts[1].find(settle + "2,false,\"Đăng nhập thất bại\");"), std::string::npos)
      << h.page.scripts[1];

  // Settled while another site is shown, or after the document was replaced: dropped.
  h.page.origin = "https://example.org";
  h.calls[2].reply->resolve("late");
  h.run_posted();
  // The origin is restored first, so the replaced document alone explains why the answer to call 4
  // is dropped.
  h.page.origin = kOrigin;
  h.bridge->new_document();
  h.calls[3].reply->resolve("stale");
  h.run_posted();
  EXPECT_EQ(h.page.scripts.size(), 2u);
}

}  // namespace
