/*
 * Signs a user in by e-mail address and hands the client an ID token. In the code flow, authorize
 * checks the client's request and either shows the account chooser or, once login_hint holds an
 * address, stores a one-time code and redirects; token then trades that code and its PKCE verifier
 * for the ID token. The credential handler skips the code and answers with a token directly. Both
 * ways end in id_token, which signs with the key whose public half the certs route publishes.
 * Pending codes are shared by requests and the cleanup, so codes_ is touched only under
 * codes_mutex_.
 */
#include "auth/identity_provider.h"

#include <algorithm>
#include <map>
#include <regex>

#include "identity_assets.h"
#include "text.h"

namespace ternova::service::auth {

using http::Json;
using http::Request;
using http::Response;
namespace verb_ns = boost::beast::http;

namespace {

constexpr std::int64_t kCodeLifetimeSeconds = 300;
constexpr std::int64_t kIdTokenLifetimeSeconds = 3600;
constexpr std::size_t kTokenFormLimit = 16 * 1024;
// Bounds what authorize will store in codes_ for each pending sign-in.
constexpr std::size_t kMaxNonceLength = 256;

// Quotes are escaped too, so the result fits inside attribute values as well as between tags.
// Working character by character keeps the '&' of an inserted entity from being escaped again.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Keeps codes on the user's own machine: plain http, a loopback host and an explicit port are
// required. A localhost URI with port 8080 and path /cb passes; without the port it fails.
// Fragments are refused, which authorize relies on when it appends parameters to the end.
bool loopback_redirect(const std::string& uri) {
  static const std::regex pattern(R"(^http://(127\.0\.0\.1|localhost|\[::1\]):[0-9]{1,5}(/[^#\s]*)?$)");
  return std::regex_match(uri, pattern);
}

// Serves for both the verifier and the challenge. An S256 challenge is 32 hash bytes in unpadded
// Base64url, exactly the minimum of 43 characters.
bool valid_pkce_text(const std::string& text) {
  static const std::regex pattern(R"(^[A-Za-z0-9._~-]{43,128}$)");
  return std::regex_match(text, pattern);
}

using text::lower;

std::string_view asset(std::string_view name) {
  for (const auto& [file, text] : assets::kAssets) {
    if (file == name) return text;
  }
  // Asset names are fixed in the code, so a miss is a programming error and not something a
  // request can cause.
  throw std::logic_error("no embedded asset " + std::string(name));
}

// The asset with each {{key}} replaced by its value, inserted as it is: text must be escaped
// by the caller. Unknown keys stay as they are.
std::string render(std::string_view name, const std::map<std::string, std::string>& values) {
  auto text = asset(name);
  std::string out;
  std::size_t position = 0;
  for (;;) {
    auto open = text.find("{{", position);
    // When no opening braces are left, close takes npos as well, so one test ends the loop for
    // both a missing and an unclosed placeholder.
    auto close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    // For "a{{x}}b", open is 1 and close is 4, so the key is the one character at 3; "a" and the
    // value are appended and the scan resumes at 6. Only the template is scanned, so braces inside
    // an inserted value are never expanded.
    auto value = values.find(std::string(text.substr(open + 2, close - open - 2)));
    out += text.substr(position, open - position);
    out += value == values.end() ? std::string(text.substr(open, close + 2 - open)) : value->second;
    position = close + 2;
  }
  out += text.substr(position);
  return out;
}

// The title is plain text and gets escaped here, while content must already be finished HTML.
Response page(const std::string& title, const std::string& content, unsigned status = 200) {
  return Response::html(render("page.html", {{"title", html_escape(title)}, {"content", content}}), status);
}

Response error_page(const std::string& heading, const std::string& message) {
  return page("Lỗi đăng nhập", render("error.html", {{"heading", html_escape(heading)}, {"message", html_escape(message)}}),
              400);
}

std::string oauth_error_json(const std::string& error, const std::string& description) {
  return Json{{"error", error}, {"error_description", description}, {"message", description}}.dump();
}

bool looks_like_email(std::string_view text) {
  static const std::regex pattern(R"(^[^@\s"<>]{1,64}@[^@\s"<>]+\.[^@\s"<>]+$)");
  return text.size() <= 254 && std::regex_match(text.begin(), text.end(), pattern);
}

}  // namespace

// Ownership moves from the unique pointer to a shared one, because trusted_key hands the same key
// to others. A key that is not RSA makes rsa_public_components throw, so no provider is built with
// it.
DevIdentityProvider::DevIdentityProvider(crypto::Pkey key, std::string issuer, OAuthClients clients,
                                         std::vector<DemoAccount> accounts)
    : key_(key.release(), EVP_PKEY_free),
      issuer_(std::move(issuer)),
      clients_(std::move(clients)),
      accounts_(std::move(accounts)) {
  auto [n, e] = crypto::rsa_public_components(key_.get());
  // Derived from the modulus, so the same key keeps its id across restarts, and signed tokens and
  // the published key set agree on it.
  kid_ = crypto::sha256_hex(n).substr(0, 16);
}

// The key is trusted for this issuer alone. The shared pointer keeps it alive even if the provider
// is destroyed first.
jwt::TrustedKey DevIdentityProvider::trusted_key() const {
  return {kid_, key_, {issuer_}};
}

// The empty check matters when a client id is not configured: a request without client_id would
// otherwise match it.
bool DevIdentityProvider::known_client(const std::string& client_id) const {
  return !client_id.empty() &&
         (client_id == clients_.web_client_id || client_id == clients_.desktop_client_id);
}

// The comparison is exact, and authorize and credential pass lowercase addresses, so a demo
// account must be listed in lowercase for its name to be found. Other addresses use the part
// before the '@'.
std::string DevIdentityProvider::display_name(const std::string& email) const {
  for (const auto& account : accounts_) {
    if (account.email == email) return account.name;
  }
  return email.substr(0, email.find('@'));
}

// The "sub" claim is a hash of the address, so a user keeps the same identity between sign-ins
// without any stored account. Callers must lowercase the address first, or another spelling would
// become another user.
std::string DevIdentityProvider::id_token(const std::string& email, const std::string& client_id,
                                          std::int64_t now, const std::string& nonce) const {
  auto name = display_name(email);
  Json claims{{"iss", issuer_},
              {"aud", client_id},
              {"azp", client_id},
              {"sub", crypto::sha256_hex(email).substr(0, 21)},
              {"email", email},
              {"email_verified", true},
              {"name", name},
              {"picture", issuer_ + "/gsi/picture?name=" + http::url_encode(name)},
              {"iat", now},
              {"exp", now + kIdTokenLifetimeSeconds}};
  // Left out entirely when the client sent none, so that no empty claim appears.
  if (!nonce.empty()) claims["nonce"] = nonce;
  auto token = jwt::sign_rs256(claims, key_.get(), kid_);
  if (!token) throw std::runtime_error("cannot sign ID token");
  return *token;
}

// The handlers capture this, so the provider must outlive the router. The URLs in the discovery
// document repeat the paths registered below and must change together with them.
void DevIdentityProvider::register_routes(http::Router& router) {
  router.add(verb_ns::verb::get, "/.well-known/openid-configuration", [this](Request&) {
    return Response::json({{"issuer", issuer_},
                           {"authorization_endpoint", issuer_ + "/o/oauth2/v2/auth"},
                           {"token_endpoint", issuer_ + "/token"},
                           {"jwks_uri", issuer_ + "/oauth2/v3/certs"},
                           {"response_types_supported", {"code"}},
                           {"subject_types_supported", {"public"}},
                           {"id_token_signing_alg_values_supported", {"RS256"}},
                           {"scopes_supported", {"openid", "email", "profile"}},
                           {"code_challenge_methods_supported", {"S256"}}});
  });
  router.add(verb_ns::verb::get, "/oauth2/v3/certs", [this](Request&) {
    auto [n, e] = crypto::rsa_public_components(key_.get());
    // The extra braces make "keys" an array holding one object, the shape add_jwks requires.
    return Response::json(
        {{"keys", {{{"kty", "RSA"}, {"alg", "RS256"}, {"use", "sig"}, {"kid", kid_}, {"n", n}, {"e", e}}}}});
  });
  router.add(verb_ns::verb::get, "/o/oauth2/v2/auth", [this](Request& r) { return authorize(r); });
  router.add(verb_ns::verb::post, "/token", [this](Request& r) { return token(r); },
             http::BodyRule::public_form(kTokenFormLimit));
  router.add(verb_ns::verb::post, "/gsi/credential", [this](Request& r) { return credential(r); },
             http::BodyRule::public_json());
  router.add(verb_ns::verb::get, "/gsi/client", [this](Request&) { return script(); });
  router.add(verb_ns::verb::get, "/gsi/picture", [](Request& r) {
    auto name = r.query.count("name") ? r.query.at("name") : std::string("U");
    // The first character of the name, whole even when it takes several UTF-8 bytes.
    std::size_t length = 1;
    if (!name.empty()) {
      auto lead = static_cast<unsigned char>(name[0]);
      // The lead byte tells the length of a UTF-8 character: "Đ" starts with 0xC4, which is at
      // least 0xC0 but below 0xE0, so two bytes are taken.
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    auto initial = name.empty() ? std::string("U") : name.substr(0, std::min(length, name.size()));
    Response response;
    response.content_type = "image/svg+xml";
    response.body = render("picture.svg", {{"initial", html_escape(initial)}});
    return response;
  });
}

std::size_t DevIdentityProvider::drop_expired_codes(std::int64_t now) {
  std::lock_guard lock(codes_mutex_);
  // The same strict comparison as in token, so the cleanup never removes a code that could still
  // be exchanged.
  return std::erase_if(codes_, [now](const auto& entry) { return entry.second.expires_at < now; });
}

Response DevIdentityProvider::authorize(const Request& request) {
  auto get = [&](const char* key) {
    auto it = request.query.find(key);
    return it == request.query.end() ? std::string() : it->second;
  };
  const auto client_id = get("client_id");
  const auto redirect_uri = get("redirect_uri");
  const auto challenge = get("code_challenge");
  const auto state = get("state");
  // The client and the redirect address are checked before anything else, and failures end in a
  // page here: an address that has not passed must not receive a redirect.
  if (!known_client(client_id)) {
    return error_page("Ứng dụng không hợp lệ", "Mã ứng dụng (client_id) không được đăng ký.");
  }
  if (!loopback_redirect(redirect_uri)) {
    return error_page("Địa chỉ chuyển hướng không hợp lệ",
                      "redirect_uri phải là địa chỉ loopback http://127.0.0.1:PORT/…");
  }
  if (get("response_type") != "code" || get("code_challenge_method") != "S256" || !valid_pkce_text(challenge) ||
      get("nonce").size() > kMaxNonceLength) {
    return error_page("Yêu cầu không hợp lệ", "Cần response_type=code và code_challenge theo S256.");
  }

  // An address in login_hint completes the sign-in at once, without showing the chooser.
  const auto hint = lower(get("login_hint"));
  if (looks_like_email(hint)) {
    auto code = crypto::random_token(32);
    {
      std::lock_guard lock(codes_mutex_);
      // Holds what token must compare or copy later. The state is not kept, since it only travels
      // back in the redirect.
      codes_[code] = {client_id, redirect_uri, challenge, hint, get("nonce"), jwt::unix_now() + kCodeLifetimeSeconds};
    }
    // The address may already have a query: /cb becomes /cb?code=..., while /cb?x=1 becomes
    // /cb?x=1&code=....
    auto location = redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&") +
                    "code=" + http::url_encode(code);
    if (!state.empty()) location += "&state=" + http::url_encode(state);
    return Response::redirect(location);
  }

  std::string hidden;
  // The chooser has to repeat the whole request, so these parameters are carried along as hidden
  // fields. The values come from the request and are escaped; login_hint is left out because it is
  // what ends the chooser step.
  for (const auto* key : {"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                          "code_challenge_method", "state", "nonce"}) {
    hidden += render("hidden_field.html", {{"name", key}, {"value", html_escape(get(key))}});
  }
  std::string accounts;
  for (const auto& account : accounts_) {
    accounts += render("account.html", {{"hidden", hidden},
                                        {"email", html_escape(account.email)},
                                        {"name", html_escape(account.name)}});
  }
  // The alert appears only when a hint was given but is not an e-mail address; a first visit has
  // no hint and shows none.
  auto content = render("chooser.html", {{"alert", hint.empty() ? std::string() : std::string(asset("alert.html"))},
                                         {"accounts", accounts},
                                         {"hidden", hidden}});
  return page("Đăng nhập - Chọn tài khoản", content);
}

Response DevIdentityProvider::token(const Request& request) {
  auto form = http::parse_query(request.body());
  auto get = [&](const char* key) {
    auto it = form.find(key);
    return it == form.end() ? std::string() : it->second;
  };
  auto fail = [](unsigned status, const std::string& error, const std::string& description) {
    Response response;
    response.status = status;
    response.body = oauth_error_json(error, description);
    return response;
  };
  // The grant type and the client are settled before the code is looked up, so a request that
  // fails here does not use the code up.
  if (get("grant_type") != "authorization_code") {
    return fail(400, "unsupported_grant_type", "Only authorization_code is supported.");
  }
  const auto client_id = get("client_id");
  if (!known_client(client_id)) return fail(401, "invalid_client", "Unknown client.");
  // The desktop client is confidential and must prove its secret; the web client is public.
  if (client_id == clients_.desktop_client_id &&
      !crypto::constant_time_equal(get("client_secret"), clients_.desktop_client_secret)) {
    return fail(401, "invalid_client", "Wrong client secret.");
  }
  PendingCode pending;
  {
    // Finding, copying and erasing happen under one lock, so of two requests with the same code
    // only one gets it. The remaining checks work on the copy without the lock.
    std::lock_guard lock(codes_mutex_);
    auto it = codes_.find(get("code"));
    if (it == codes_.end()) return fail(400, "invalid_grant", "Unknown or used authorization code.");
    pending = it->second;
    codes_.erase(it);  // single use, even when the rest of the exchange fails
  }
  // Expiry is tested here too, because the cleanup may not have run since the code expired.
  if (pending.expires_at < jwt::unix_now()) return fail(400, "invalid_grant", "Authorization code expired.");
  if (pending.client_id != client_id || pending.redirect_uri != get("redirect_uri")) {
    return fail(400, "invalid_grant", "Code was issued to another client or redirect_uri.");
  }
  auto verifier = get("code_verifier");
  // Hashing the verifier must reproduce the challenge sent to authorize, which shows that both
  // requests come from the same client. Both sides are unpadded Base64url, so the texts can be
  // compared directly.
  if (!valid_pkce_text(verifier) ||
      !crypto::constant_time_equal(crypto::base64url_encode(crypto::sha256(verifier)), pending.code_challenge)) {
    return fail(400, "invalid_grant", "PKCE verification failed.");
  }
  auto now = jwt::unix_now();
  return Response::json({{"access_token", crypto::random_token(24)},
                         {"token_type", "Bearer"},
                         {"expires_in", kIdTokenLifetimeSeconds},
                         {"scope", "openid email profile"},
                         {"id_token", id_token(pending.email, client_id, now, pending.nonce)}});
}

Response DevIdentityProvider::credential(const Request& request) {
  auto body = request.json();
  // Lowercased before the check and the signing, so that the "sub" claim does not depend on how
  // the address was typed.
  auto email = lower(http::text_member(body, "email"));
  auto client_id = http::text_member(body, "client_id");
  if (!known_client(client_id)) return Response::error(400, "Mã ứng dụng (client_id) không hợp lệ.");
  if (!looks_like_email(email)) return Response::error(400, "Địa chỉ email không hợp lệ.");
  return Response::json({{"credential", id_token(email, client_id, jwt::unix_now(), http::text_member(body, "nonce"))}});
}

Response DevIdentityProvider::script() const {
  Json accounts = Json::array();
  for (const auto& account : accounts_) accounts.push_back({{"email", account.email}, {"name", account.name}});
  Response response;
  response.content_type = "text/javascript; charset=utf-8";
  response.headers.emplace_back("Cache-Control", "no-cache");
  // The JSON goes into the script unescaped because it is itself a valid JavaScript expression.
  response.body = render("button.js", {{"settings", Json{{"issuer", issuer_}, {"accounts", accounts}}.dump()}});
  return response;
}

}  // namespace ternova::service::auth
