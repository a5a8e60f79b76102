#include <gtest/gtest.h>

#include <cerrno>
#include <latch>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "google_oauth_test_support.h"
#include "oauth/login_flow.h"
#include "oauth/pkce.h"

namespace ternova::shell::oauth {
namespace {

using testing::AuthorizationRequest;
using testing::FakeTokenEndpoint;
using testing::http_reply;
using testing::ScriptedBrowser;

// For the row that has to run into the timeout, so that it costs 300 ms instead of a full wait.
constexpr std::chrono::milliseconds kShortWait{300};
// A ceiling for attempts that end by themselves, high enough that a slow machine does not turn
// them into timeouts.
constexpr std::chrono::seconds kGenerousWait{60};

// The space, slash and plus in the client id and the & and = in the secret would change the query
// or the form if they went out unescaped, so the expected strings in the tests catch a missing
// percent-encoding.
OAuthSettings test_settings(const std::string& token_endpoint) {
  return {"1234-abc def/+client", "s3cr&t=", "http://127.0.0.1:9/o/oauth2/v2/auth", token_endpoint};
}

std::string json_reply(int status, const nlohmann::json& body) {
  return http_reply(status, "application/json", body.dump());
}

// Returns the value still percent-encoded, or an empty string when the name is absent. The name
// must open the form or follow an &, so that asking for "id" does not match the end of
// "client_id". In "a=1&code=abc" the match is at 3 and the value starts at 3 + 5 + 1 = 9.
std::string field(const std::string& form, const std::string& name) {
  const std::string key = name + "=";
  const std::size_t start = form.rfind(key, 0) == 0 ? 0 : form.find("&" + key);
  if (start == std::string::npos) return {};
  const std::size_t value = start + key.size() + (start == 0 ? 0 : 1);
  // For the last field find gives npos; the count is then still far larger than the form, and
  // substr stops at its end.
  return form.substr(value, form.find('&', value) - value);
}

// The launcher records the URL and then reports a failure, so the attempt ends without any
// redirect. Comparing the raw parameters as an ordered list checks their order and their escaping
// at once.
TEST(AuthorizationUrl, CarriesTheEightParametersInOrder) {
  std::optional<AuthorizationRequest> seen;
  const LoginOutcome outcome = run_login(
      test_settings("http://127.0.0.1:9/token"),
      [&](const std::string& url) -> std::optional<std::string> {
        seen = testing::parse_authorization_url(url);
        // A returned string is the launcher's error; std::nullopt would mean the browser was
        // opened and leave the flow waiting for a redirect.
        return "stop here";
      },
      kGenerousWait);
  ASSERT_FALSE(outcome.ok);
  ASSERT_TRUE(seen);

  EXPECT_EQ(seen->endpoint, "http://127.0.0.1:9/o/oauth2/v2/auth");
  // The challenge, the state and the port differ per attempt, so they are copied from the URL
  // itself; the checks after the list test them on their own.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"client_id", "1234-abc%20def%2F%2Bclient"},
      {"redirect_uri", "http%3A%2F%2F127.0.0.1%3A" + std::to_string(seen->port)},
      {"response_type", "code"},
      {"scope", "openid%20email%20profile"},
      {"code_challenge", seen->params["code_challenge"]},
      {"code_challenge_method", "S256"},
      {"state", seen->params["state"]},
      {"prompt", "select_account"},
  };
  EXPECT_EQ(seen->raw_params, expected);
  EXPECT_NE(seen->port, 0);
  // A SHA-256 digest has 32 bytes, and 256 bits at 6 bits per character take 43 characters without
  // padding.
  EXPECT_EQ(seen->params["code_challenge"].size(), 43u);
  // 16 random bytes are 128 bits, which round up to 22 characters.
  EXPECT_EQ(seen->params["state"].size(), 22u);
}

// The successful path from redirect to ID token. Along the way it checks the page, the exact form
// body and that the verifier belongs to the challenge sent earlier.
TEST(GoogleLoginFlow, ExchangesTheCodeWithTheVerifierAndReturnsTheIdToken) {
  FakeTokenEndpoint token_endpoint([](const testing::RecordedRequest&) {
    return json_reply(
        200,
        {{"access_token", "ya29.x"}, {"id_token", "eyJhbGciOi.payload.sig"}, {"expires_in", 3599}});
  });
  // The stale state comes first in the query, so a flow that took the first value would end with a
  // state mismatch.
  ScriptedBrowser browser([](const AuthorizationRequest& request, ScriptedBrowser& self) {
    // A repeated name counts with its last value.
    self.visit(request.port,
               "/?state=stale&code=4%2F0AbCd&state=" + request.params.at("state") + "&scope=email");
  });

  const LoginOutcome outcome =
      run_login(test_settings(token_endpoint.url()), browser.launcher(), kGenerousWait);
  browser.finish();

  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "eyJhbGciOi.payload.sig");
  ASSERT_TRUE(browser.page);
  EXPECT_EQ(browser.page->status, 200);
  EXPECT_NE(browser.page->head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(browser.page->body.find("<title>Đăng nhập thành công</title>"), std::string::npos);
  EXPECT_NE(browser.page->body.find("<h2>Đăng nhập thành công</h2>"), std::string::npos);
  EXPECT_NE(browser.page->body.find("<p>Bạn có thể đóng tab này và quay lại ứng dụng Ternova.</p>"),
            std::string::npos);

  const auto requests = token_endpoint.requests();
  // The code must be exchanged exactly once.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/token");
  EXPECT_NE(requests[0].head.find("Content-Type: application/x-www-form-urlencoded"),
            std::string::npos);
  // The verifier is random, so it is read back from the body, used to build the expected body, and
  // then checked by its length and its hash.
  const std::string verifier = field(requests[0].body, "code_verifier");
  // The code arrived as 4%2F0AbCd and must leave in the same form. If it were encoded again
  // without being decoded first, it would read 4%252F0AbCd here.
  EXPECT_EQ(requests[0].body,
            "client_id=1234-abc%20def%2F%2Bclient&client_secret=s3cr%26t%3D"
            "&code=4%2F0AbCd&code_verifier=" +
                verifier + "&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                std::to_string(browser.request->port));
  // 64 random bytes are 512 bits, which round up to 86 characters.
  EXPECT_EQ(verifier.size(), 86u);
  // The provider accepts the code only if the hash of this verifier equals the challenge from the
  // authorization URL, so both must come from the same attempt.
  EXPECT_EQ(code_challenge(verifier), browser.request->params.at("code_challenge"));

  EXPECT_EQ(testing::connect_error(browser.request->port), ECONNREFUSED);
}

// One row per way an attempt can fail after the browser was opened.
struct FailureCase {
  std::string name;
  std::optional<std::string> target = std::nullopt;       // redirect sent; none: never comes back
  std::optional<std::string> token_reply = std::nullopt;  // what the token endpoint answers
  std::string expected_text = {};                         // exact text, or its prefix when `prefix`
  bool prefix = false;
  int page_status = 0;         // 0: the browser gets no page
  std::string page_text = {};  // paragraph the page must show
  // Whether the attempt gets as far as the exchange; it decides between one and zero recorded
  // token requests.
  bool token_requested = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

// Puts the state of the running attempt into a row's target, since the rows are written before any
// state exists. "{state}" is 7 characters long. The loop ends because a state is base64url text
// and cannot bring in a new placeholder.
std::string fill_state(std::string target, const std::string& state) {
  for (std::size_t at; (at = target.find("{state}")) != std::string::npos;) {
    target.replace(at, 7, state);
  }
  return target;
}

class GoogleLoginFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs one row: the browser sends the row's redirect, if it has one, and then the outcome text,
// the page, the number of token requests and the closed port are compared with the row.
TEST_P(GoogleLoginFailure, EndsWithItsTextAndPage) {
  const FailureCase& row = GetParam();
  FakeTokenEndpoint token_endpoint([&](const testing::RecordedRequest&) {
    // Rows that expect no exchange leave token_reply unset. They are offered a usable token, so a
    // flow that went on to the exchange by mistake would succeed and fail the test.
    return row.token_reply.value_or(json_reply(200, {{"id_token", "unexpected"}}));
  });
  ScriptedBrowser browser([&](const AuthorizationRequest& request, ScriptedBrowser& self) {
    // A row without a target opens the browser but never comes back, which leaves the flow to its
    // timeout.
    if (row.target) self.visit(request.port, fill_state(*row.target, request.params.at("state")));
  });

  const LoginOutcome outcome = run_login(test_settings(token_endpoint.url()), browser.launcher(),
                                         row.target ? kGenerousWait : kShortWait);
  browser.finish();

  EXPECT_FALSE(outcome.ok);
  // A prefix row ends with text produced by a library, so only the start is fixed, and the size
  // check makes sure that something follows it.
  if (row.prefix) {
    EXPECT_EQ(outcome.text.rfind(row.expected_text, 0), 0u) << outcome.text;
    EXPECT_GT(outcome.text.size(), row.expected_text.size()) << "the library's text is missing";
  } else {
    EXPECT_EQ(outcome.text, row.expected_text);
  }
  if (row.page_status == 0) {
    EXPECT_FALSE(browser.page);
  } else {
    ASSERT_TRUE(browser.page);
    EXPECT_EQ(browser.page->status, row.page_status);
    // A row with a status but no paragraph expects a reply with an empty body, as for the redirect
    // that cannot be parsed.
    if (row.page_text.empty()) {
      EXPECT_EQ(browser.page->body, "");
    } else {
      EXPECT_NE(browser.page->body.find("<p>" + row.page_text + "</p>"), std::string::npos)
          << browser.page->body;
    }
  }
  // A redirect that is refused must not cause any request to the token endpoint.
  EXPECT_EQ(token_endpoint.requests().size(), row.token_requested ? 1u : 0u);
  EXPECT_EQ(testing::connect_error(browser.request->port), ECONNREFUSED);
}

// The page answers the redirect and does not depend on the exchange, so rows with an accepted code
// and state expect this text with status 200 even though the token step then fails.
const std::string kSignedIn = "Bạn có thể đóng tab này và quay lại ứng dụng Ternova.";

// The rows also fix the order of the checks. An error parameter wins over a code and needs no
// state, and a missing code is reported before the state is looked at. The path is not examined,
// so /favicon.ico fails like an empty query. In the first row the decoded error text appears as it
// is in the outcome but HTML-escaped in the page. An id_token that is a number counts as missing.
// Each name becomes part of a test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, GoogleLoginFailure,
    ::testing::Values(
        FailureCase{
            .name = "GoogleErrorWinsOverCodeAndIsShownAsText",
            .target = "/?error=%3Cscript%3Ealert(%27x%27)%3C%2Fscript%3E&code=abc&state={state}",
            .expected_text = "Google báo lỗi: <script>alert('x')</script>",
            .page_status = 400,
            .page_text = "Google báo lỗi: &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        FailureCase{.name = "GoogleErrorWithoutState",
                    .target = "/?error=access_denied",
                    .expected_text = "Google báo lỗi: access_denied",
                    .page_status = 400,
                    .page_text = "Google báo lỗi: access_denied"},
        FailureCase{.name = "NoQuery",
                    .target = "/",
                    .expected_text = "Missing authorization code",
                    .page_status = 400,
                    .page_text = "Thiếu authorization code."},
        FailureCase{.name = "OtherPathFirst",
                    .target = "/favicon.ico",
                    .expected_text = "Missing authorization code",
                    .page_status = 400,
                    .page_text = "Thiếu authorization code."},
        FailureCase{.name = "WrongState",
                    .target = "/?code=abc&state=forged",
                    .expected_text = "OAuth state mismatch",
                    .page_status = 400,
                    .page_text = "State không khớp, vui lòng thử lại."},
        FailureCase{.name = "MissingState",
                    .target = "/?code=abc",
                    .expected_text = "OAuth state mismatch",
                    .page_status = 400,
                    .page_text = "State không khớp, vui lòng thử lại."},
        FailureCase{.name = "UnparsableRedirect",
                    .target = "/?code=%zz&state={state}",
                    .expected_text = "URL chuyển hướng không hợp lệ",
                    .prefix = true,
                    .page_status = 500},
        FailureCase{
            .name = "TokenEndpointRejects",
            .target = "/?code=abc&state={state}",
            .token_reply = json_reply(400, {{"error", "invalid_grant"}}),
            .expected_text = "Google từ chối đổi code (HTTP 400): {\"error\":\"invalid_grant\"}",
            .page_status = 200,
            .page_text = kSignedIn,
            .token_requested = true},
        FailureCase{.name = "TokenAnswerNotJson",
                    .target = "/?code=abc&state={state}",
                    .token_reply = http_reply(200, "text/html", "<html>proxy login</html>"),
                    .expected_text = "Không đọc được phản hồi từ Google: ",
                    .prefix = true,
                    .page_status = 200,
                    .page_text = kSignedIn,
                    .token_requested = true},
        FailureCase{
            .name = "TokenAnswerWithoutStringIdToken",
            .target = "/?code=abc&state={state}",
            .token_reply = json_reply(200, {{"access_token", "ya29"}, {"id_token", 7}}),
            .expected_text =
                "Phản hồi của Google thiếu id_token: {\"access_token\":\"ya29\",\"id_token\":7}",
            .page_status = 200,
            .page_text = kSignedIn,
            .token_requested = true},
        FailureCase{.name = "NoRedirectInTime",
                    .expected_text = "Hết thời gian chờ đăng nhập Google."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The launcher's error text is appended to the flow's own message.
TEST(GoogleLoginFlow, BrowserThatCannotOpenFailsWithItsError) {
  std::uint16_t port = 0;
  const LoginOutcome outcome = run_login(
      test_settings("http://127.0.0.1:9/token"),
      [&](const std::string& url) -> std::optional<std::string> {
        // The port is known only from the URL, so it is kept here for the check that the listener
        // is closed on this early exit too.
        port = testing::parse_authorization_url(url).port;
        return "no default browser";
      },
      kGenerousWait);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Không thể mở trình duyệt: no default browser");
  EXPECT_EQ(testing::connect_error(port), ECONNREFUSED);
}

// The redirect succeeds and only the exchange fails, so the browser still gets its page with
// status 200.
TEST(GoogleLoginFlow, TokenEndpointUnreachableFailsWithTheClientError) {
  // Take a free port and let it go, so nothing listens there.
  std::uint16_t closed_port = 0;
  {
    FakeTokenEndpoint probe([](const testing::RecordedRequest&) { return std::string(); });
    closed_port = static_cast<std::uint16_t>(std::stoi(probe.url().substr(17)));
  }
  ScriptedBrowser browser([](const AuthorizationRequest& request, ScriptedBrowser& self) {
    self.visit(request.port, "/?code=abc&state=" + request.params.at("state"));
  });
  const LoginOutcome outcome =
      run_login(test_settings("http://127.0.0.1:" + std::to_string(closed_port) + "/token"),
                browser.launcher(), kGenerousWait);
  browser.finish();
  EXPECT_FALSE(outcome.ok);
  // Only the prefix is compared, because the rest is the HTTP client's own text.
  EXPECT_EQ(outcome.text.rfind("Đổi authorization code thất bại: ", 0), 0u) << outcome.text;
  ASSERT_TRUE(browser.page);
  EXPECT_EQ(browser.page->status, 200);
}

// Calls exchange_code directly, since no browser is needed to reach the TLS step. The handshake
// fails before a request is sent, so the other arguments are placeholders.
TEST(GoogleLoginFlow, TokenEndpointMustProveItsIdentityToThePublicRoots) {
  testing::SelfSignedTlsServer impostor;
  const LoginOutcome outcome =
      exchange_code("https://127.0.0.1:" + std::to_string(impostor.port()) + "/token", "id",
                    "secret", "code", "verifier", "http://127.0.0.1:1");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text.rfind("Đổi authorization code thất bại: ", 0), 0u) << outcome.text;
  // A rejected certificate, not a root list curl could not load.
  EXPECT_NE(outcome.text.find("SSL certificate problem"), std::string::npos) << outcome.text;
}

// A token endpoint that stalls or floods ends the attempt within its limits, with the failure
// text of the step it stopped at. The limits are shrunk so the test stays quick.
TEST(GoogleLoginFlow, TokenExchangeEndsAtItsTimeAndSizeLimits) {
  // Only the two limits under test are changed; the other members keep their defaults.
  HttpLimits limits;
  limits.total = std::chrono::milliseconds(300);
  limits.max_body_bytes = 1024;
  // 13 + 2000 + 2 = 2015 bytes, well over the limit of 1024. It is valid JSON with a string
  // id_token, so without the limit the exchange would succeed and the row would fail.
  const std::string too_long = R"({"id_token":")" + std::string(2000, 'x') + R"("})";
  // The expected texts come from the same functions and limits as the flow's, so they can be
  // compared in full.
  const std::string stalled = total_timeout_text(limits.total);
  const std::string too_large = body_too_large_text(limits.max_body_bytes);
  // The presence of stalls_after, not its content, decides which kind of endpoint a row gets.
  struct Case {
    const char* name;
    std::optional<std::string> stalls_after;  // a stalling endpoint sending this first
    std::string answer;                       // otherwise this whole answer
    std::string text;
  };
  // The prefix shows how far the exchange came. Without a response head the exchange itself
  // failed; after a head with status 200 the answer could not be read; with status 400 the refusal
  // is reported and the read error takes the place of the body. The unannounced body has no
  // Content-Length, so the limit has to act on the bytes as they arrive.
  const std::vector<Case> cases{
      {"no answer at all", "", "", "Đổi authorization code thất bại: " + stalled},
      {"head without its body",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{", "",
       "Không đọc được phản hồi từ Google: " + stalled},
      {"announced body too long", std::nullopt, http_reply(200, "application/json", too_long),
       "Không đọc được phản hồi từ Google: " + too_large},
      {"unannounced body too long", std::nullopt,
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + too_long,
       "Không đọc được phản hồi từ Google: " + too_large},
      {"refusal too long", std::nullopt, http_reply(400, "text/plain", too_long),
       "Google từ chối đổi code (HTTP 400): <không đọc được body: " + too_large + ">"},
  };
  for (const Case& row : cases) {
    // Both live outside the branches so that the chosen endpoint is still running when
    // exchange_code connects, and it is torn down before the next row.
    std::optional<testing::StallingEndpoint> stalling;
    std::optional<FakeTokenEndpoint> answering;
    std::string url;
    if (row.stalls_after) {
      url = stalling.emplace(*row.stalls_after).url();
    } else {
      url = answering.emplace([&](const testing::RecordedRequest&) { return row.answer; }).url();
    }
    const LoginOutcome outcome =
        exchange_code(url, "id", "secret", "code", "verifier", "http://127.0.0.1:1", limits);
    EXPECT_FALSE(outcome.ok) << row.name;
    EXPECT_EQ(outcome.text, row.text) << row.name;
  }
}

// Other connections reach the redirect port before the real one. Neither may block the flow or
// supply its code.
TEST(GoogleLoginFlow, IdleAndOversizedConnectionsDoNotHoldUpTheRedirect) {
  FakeTokenEndpoint token_endpoint([](const testing::RecordedRequest&) {
    return json_reply(200, {{"id_token", "t"}});
  });
  std::optional<testing::RawResponse> oversized;
  // Kept outside the script so that the connection stays open after the script ends and can be
  // examined once run_login has returned.
  std::optional<testing::IdleConnection> idle;
  ScriptedBrowser browser([&](const AuthorizationRequest& request, ScriptedBrowser& self) {
    idle.emplace(request.port);
    // The padding alone is 17 * 1024 = 17408 bytes. The request carries the right state, so only
    // its size can be the reason for turning it away.
    oversized = testing::send_raw(
        request.port, "GET /?code=big&state=" + request.params.at("state") +
                          " HTTP/1.1\r\nX-Padding: " + std::string(17 * 1024, 'a') + "\r\n\r\n");
    self.visit(request.port, "/?code=abc&state=" + request.params.at("state"));
  });
  const LoginOutcome outcome =
      run_login(test_settings(token_endpoint.url()), browser.launcher(), kGenerousWait);
  browser.finish();

  ASSERT_TRUE(outcome.ok) << outcome.text;
  ASSERT_TRUE(oversized);
  EXPECT_EQ(oversized->status, 431);
  ASSERT_TRUE(idle && idle->connected());
  // The flow has to close the idle connection itself, as the client side never does.
  EXPECT_TRUE(idle->closed_by_server());
  const auto requests = token_endpoint.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The code "big" from the refused request must not have been used.
  EXPECT_EQ(field(requests[0].body, "code"), "abc");
}

// Two attempts overlap in one process, and each must end with the token for its own code.
TEST(GoogleLoginFlow, TwoAttemptsAtOnceShareNothing) {
  FakeTokenEndpoint token_endpoint([](const testing::RecordedRequest& request) {
    // Echoing the code in the token lets each outcome tell which redirect it was built from.
    return json_reply(200, {{"id_token", "token-for-" + field(request.body, "code")}});
  });
  // Each browser comes back only once both attempts are waiting.
  std::latch both_waiting(2);
  const auto script = [&](const std::string& code) {
    // The code is copied into the returned script because the parameter is gone by the time the
    // script runs; the latch is shared by reference and outlives both browsers.
    return [&both_waiting, code](const AuthorizationRequest& request, ScriptedBrowser& self) {
      // Both browsers must arrive before either goes on, so the attempts need separate threads.
      // Run one after the other, the first would get no redirect within its wait.
      both_waiting.arrive_and_wait();
      self.visit(request.port, "/?code=" + code + "&state=" + request.params.at("state"));
    };
  };
  ScriptedBrowser first(script("first")), second(script("second"));
  LoginOutcome first_outcome, second_outcome;
  const OAuthSettings settings = test_settings(token_endpoint.url());
  std::thread other(
      [&] { second_outcome = run_login(settings, second.launcher(), kGenerousWait); });
  first_outcome = run_login(settings, first.launcher(), kGenerousWait);
  // The other thread writes second_outcome, so it may be read only after the join.
  other.join();
  first.finish();
  second.finish();

  EXPECT_EQ(first_outcome.text, "token-for-first");
  EXPECT_EQ(second_outcome.text, "token-for-second");
  // Separate ports, states and challenges are what keep one attempt's redirect from being accepted
  // by the other.
  EXPECT_NE(first.request->port, second.request->port);
  EXPECT_NE(first.request->params.at("state"), second.request->params.at("state"));
  EXPECT_NE(first.request->params.at("code_challenge"),
            second.request->params.at("code_challenge"));
}

}  // namespace
}  // namespace ternova::shell::oauth
