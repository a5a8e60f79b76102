/*
 * Signs the user in through the system browser with the OAuth authorization code flow and PKCE,
 * and yields the ID token. run_login() opens a loopback listener first, since its port is part of
 * the redirect address, then sends the browser to the authorization URL and waits for one request
 * to come back. That request is checked and answered with a small page before exchange_code()
 * trades its code for the token. The verifier and the redirect address must stay unchanged from
 * the authorization URL to the exchange. Each failing step ends the attempt with its own error
 * text.
 */
#include "google_oauth.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

#include "oauth/browser_launcher.h"
#include "oauth/build_settings.h"
#include "oauth/encoding.h"
#include "oauth/http_client.h"
#include "oauth/login_flow.h"
#include "oauth/pkce.h"

namespace ternova::shell {
namespace oauth {
namespace {

// PKCE allows a verifier of 43 to 128 characters, so the text random_token() makes from these
// bytes must stay within that range.
constexpr int kVerifierBytes = 64;
constexpr int kStateBytes = 16;
constexpr std::string_view kFailedTitle = "Đăng nhập thất bại";

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 500:
      return "Internal Server Error";
    // Keeps the status line complete for a status without its own case: 404 would give "404
    // Status".
    default:
      return "Status";
  }
}

LoginOutcome failure(std::string text) { return {false, std::move(text)}; }

}  // namespace

OAuthSettings build_settings() {
  return {build::kClientId, build::kClientSecret, build::kAuthorizationEndpoint,
          build::kTokenEndpoint};
}

std::string authorization_url(const OAuthSettings& settings, std::string_view redirect_uri,
                              std::string_view code_challenge, std::string_view state) {
  // The endpoint must not have a query of its own, because the "?" is added here. Values are
  // encoded one by one, so the ":" and "/" of the redirect address cannot be taken for parts of
  // this URL. S256 tells the server that the challenge is a SHA-256 hash; the verifier itself is
  // first sent in exchange_code(). select_account asks for the account chooser even when the
  // browser is already signed in.
  return settings.authorization_endpoint + "?client_id=" + url_encode(settings.client_id) +
         "&redirect_uri=" + url_encode(redirect_uri) + "&response_type=code" +
         "&scope=" + url_encode("openid email profile") +
         "&code_challenge=" + url_encode(code_challenge) + "&code_challenge_method=S256" +
         "&state=" + url_encode(state) + "&prompt=select_account";
}

void send_page(LoopbackConnection& request, int status, std::string_view title,
               std::string_view message) {
  // Title and message are escaped before they enter the markup, since the message can hold text
  // taken from the redirect's query.
  const std::string safe_title = html_escape(title);
  const std::string body =
      "<!DOCTYPE html>\n<html lang=\"vi\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      safe_title +
      "</title>\n<style>\n"
      "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "background:#f4f6f8;color:#1f2937;font-family:system-ui,-apple-system,\"Segoe UI\","
      "Roboto,\"Helvetica Neue\",Arial,sans-serif}\n"
      ".card{background:#fff;border-radius:12px;box-shadow:0 4px 24px rgba(15,23,42,.08);"
      "padding:32px 40px;max-width:480px;margin:16px;text-align:center}\n"
      "h2{margin:0 0 12px;font-size:22px}\np{margin:0;line-height:1.5;color:#4b5563}\n"
      "</style>\n</head>\n<body>\n<div class=\"card\">\n<h2>" +
      safe_title + "</h2>\n<p>" + html_escape(message) + "</p>\n</div>\n</body>\n</html>\n";
  // Content-Length counts bytes, and size() gives bytes. The difference matters for Vietnamese
  // text: "ạ" is one letter but three bytes in UTF-8, so a count of letters would cut the page
  // short.
  request.reply("HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) +
                "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
}

LoginOutcome exchange_code(const std::string& token_endpoint, std::string_view client_id,
                           std::string_view client_secret, std::string_view code,
                           std::string_view code_verifier, std::string_view redirect_uri,
                           const HttpLimits& limits) {
  // The server compares redirect_uri with the one in the authorization request and hashes
  // code_verifier to compare it with the challenge, so both must belong to the same attempt as the
  // code.
  const std::string form =
      "client_id=" + url_encode(client_id) + "&client_secret=" + url_encode(client_secret) +
      "&code=" + url_encode(code) + "&code_verifier=" + url_encode(code_verifier) +
      "&grant_type=authorization_code&redirect_uri=" + url_encode(redirect_uri);
  Result<HttpAnswer> sent = post_form(token_endpoint, form, limits);
  if (!sent.ok()) return failure("Đổi authorization code thất bại: " + sent.error());
  const HttpAnswer& answer = sent.value();

  // The status is examined before the body error: a refusal is still reported with its HTTP number
  // when its body could not be read, and a note then takes the body's place.
  if (answer.status >= 400) {
    const std::string body = answer.body_error ? "<không đọc được body: " + *answer.body_error + ">"
                                               : to_valid_utf8(answer.body);
    return failure("Google từ chối đổi code (HTTP " + std::to_string(answer.status) + "): " + body);
  }
  // Below 400 the body is the result itself, so a reading error ends the attempt here instead of
  // passing a partial text to the parser.
  if (answer.body_error) return failure("Không đọc được phản hồi từ Google: " + *answer.body_error);

  nlohmann::json document;
  try {
    document = nlohmann::json::parse(answer.body);
  } catch (const nlohmann::json::parse_error& error) {
    return failure(std::string("Không đọc được phản hồi từ Google: ") + error.what());
  }
  // Valid JSON need not hold a token: `[]` or an id_token of null passes the parser and falls
  // through to the failure below.
  if (document.is_object()) {
    const auto id_token = document.find("id_token");
    if (id_token != document.end() && id_token->is_string()) {
      return {true, id_token->get<std::string>()};
    }
  }
  return failure("Phản hồi của Google thiếu id_token: " +
                 document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// redirect_wait limits only the wait for the browser to come back; the token request has its own
// HttpLimits.
LoginOutcome run_login(const OAuthSettings& settings, const BrowserLauncher& open_browser,
                       std::chrono::milliseconds redirect_wait) {
  Result<std::unique_ptr<LoopbackListener>> opened = LoopbackListener::open();
  if (!opened.ok()) return failure(opened.error());
  // Destroying the listener closes it, so every return below leaves the port free.
  const std::unique_ptr<LoopbackListener> listener = std::move(opened.value());
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port());

  Result<std::string> code_verifier = random_token(kVerifierBytes);
  if (!code_verifier.ok()) return failure(code_verifier.error());
  Result<std::string> state = random_token(kStateBytes);
  if (!state.ok()) return failure(state.error());
  // Only the hash of the verifier goes into the URL, which passes through the browser. The
  // verifier stays in this function until the exchange.
  const std::string url = authorization_url(settings, redirect_uri,
                                            code_challenge(code_verifier.value()), state.value());

  // A value here is an error text; an empty optional means the browser was started.
  if (std::optional<std::string> error = open_browser(url)) {
    return failure("Không thể mở trình duyệt: " + *error);
  }

  // The deadline is taken after the browser launch, so launching does not use up the user's time.
  // It is a steady_clock point, which changes to the system clock do not move.
  LoopbackListener::WaitResult waited =
      listener->wait_for_request(std::chrono::steady_clock::now() + redirect_wait);
  if (std::holds_alternative<WaitTimedOut>(waited)) {
    return failure("Hết thời gian chờ đăng nhập Google.");
  }
  if (const auto* error = std::get_if<Failure>(&waited)) return failure(error->text);
  ReceivedRequest redirect = std::move(std::get<ReceivedRequest>(waited));
  // One request is enough for an attempt, so the port is given up now. The answers below go out
  // over the connection held in redirect, not through the listener.
  listener->close();

  Result<std::string> query = redirect_query(redirect.target);
  if (!query.ok()) {
    redirect.connection.reply(
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return failure(query.error());
  }
  const std::map<std::string, std::string> fields = decode_form(query.value());

  // Looked at before the code: a refused sign-in comes back as, for example, error=access_denied
  // without a code, and would otherwise be reported as a missing code.
  if (const auto error = fields.find("error"); error != fields.end()) {
    std::string message = "Google báo lỗi: " + error->second;
    send_page(redirect.connection, 400, kFailedTitle, message);
    return failure(std::move(message));
  }
  // An absent state becomes an empty text, so the one comparison below handles both a missing and
  // a wrong value.
  const auto received_state = fields.find("state");
  const std::string_view state_text = received_state == fields.end()
                                          ? std::string_view{}
                                          : std::string_view(received_state->second);
  const auto code = fields.find("code");
  if (code == fields.end()) {
    send_page(redirect.connection, 400, kFailedTitle, "Thiếu authorization code.");
    return failure("Missing authorization code");
  }
  // The state ties the redirect to this attempt. A code that arrives with another state must not
  // reach the exchange.
  if (state_text != state.value()) {
    send_page(redirect.connection, 400, kFailedTitle, "State không khớp, vui lòng thử lại.");
    return failure("OAuth state mismatch");
  }
  // Sent before the exchange, so the browser does not wait for the token request. The page
  // confirms only that a code arrived; a later failure shows up in the returned outcome.
  send_page(redirect.connection, 200, "Đăng nhập thành công",
            "Bạn có thể đóng tab này và quay lại ứng dụng Ternova.");
  return exchange_code(settings.token_endpoint, settings.client_id, settings.client_secret,
                       code->second, code_verifier.value(), redirect_uri);
}

}  // namespace oauth

LoginOutcome google_login() {
  return oauth::run_login(oauth::build_settings(), oauth::open_in_default_browser,
                          oauth::kRedirectWait);
}

}  // namespace ternova::shell
