#include "auth/identity_provider.h"

#include <algorithm>
#include <regex>

#include "text.h"

namespace ternova::service::auth {

using http::Json;
using http::Request;
using http::Response;
namespace verb_ns = boost::beast::http;

namespace {

constexpr std::int64_t kCodeLifetimeSeconds = 300;
constexpr std::int64_t kIdTokenLifetimeSeconds = 3600;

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

bool loopback_redirect(const std::string& uri) {
  static const std::regex pattern(R"(^http://(127\.0\.0\.1|localhost|\[::1\]):[0-9]{1,5}(/[^#\s]*)?$)");
  return std::regex_match(uri, pattern);
}

bool valid_pkce_text(const std::string& text) {
  static const std::regex pattern(R"(^[A-Za-z0-9._~-]{43,128}$)");
  return std::regex_match(text, pattern);
}

using text::lower;

Response page(const std::string& title, const std::string& content, unsigned status = 200) {
  return Response::html(
      "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" + html_escape(title) + "</title><style>"
      "body{font-family:system-ui,sans-serif;background:#f3f5f9;margin:0;display:flex;justify-content:center}"
      "main{background:#fff;margin-top:48px;padding:32px;border-radius:12px;width:380px;"
      "box-shadow:0 4px 24px rgba(0,0,0,.08)}h1{font-size:20px;margin:0 0 8px}p{color:#555}"
      "form{margin:8px 0}button{width:100%;padding:10px 12px;border:1px solid #d0d5dd;border-radius:8px;"
      "background:#fff;text-align:left;font-size:15px;cursor:pointer}button:hover{background:#eef3ff}"
      "input{width:100%;box-sizing:border-box;padding:10px;border:1px solid #d0d5dd;border-radius:8px;"
      "margin-bottom:8px;font-size:15px}small{color:#777;display:block}</style></head><body><main>" +
          content + "</main></body></html>",
      status);
}

std::string oauth_error_json(const std::string& error, const std::string& description) {
  return Json{{"error", error}, {"error_description", description}, {"message", description}}.dump();
}

bool looks_like_email(std::string_view text) {
  static const std::regex pattern(R"(^[^@\s"<>]{1,64}@[^@\s"<>]+\.[^@\s"<>]+$)");
  return text.size() <= 254 && std::regex_match(text.begin(), text.end(), pattern);
}

}  // namespace

DevIdentityProvider::DevIdentityProvider(crypto::Pkey key, std::string issuer, OAuthClients clients,
                                         std::vector<DemoAccount> accounts)
    : key_(key.release(), EVP_PKEY_free),
      issuer_(std::move(issuer)),
      clients_(std::move(clients)),
      accounts_(std::move(accounts)) {
  auto [n, e] = crypto::rsa_public_components(key_.get());
  kid_ = crypto::sha256_hex(n).substr(0, 16);
}

jwt::TrustedKey DevIdentityProvider::trusted_key() const {
  return {kid_, key_, {issuer_}};
}

bool DevIdentityProvider::known_client(const std::string& client_id) const {
  return !client_id.empty() &&
         (client_id == clients_.web_client_id || client_id == clients_.desktop_client_id);
}

std::string DevIdentityProvider::display_name(const std::string& email) const {
  for (const auto& account : accounts_) {
    if (account.email == email) return account.name;
  }
  return email.substr(0, email.find('@'));
}

std::string DevIdentityProvider::id_token(const std::string& email, const std::string& client_id,
                                          std::int64_t now) const {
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
  auto token = jwt::sign_rs256(claims, key_.get(), kid_);
  if (!token) throw std::runtime_error("cannot sign ID token");
  return *token;
}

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
    return Response::json(
        {{"keys", {{{"kty", "RSA"}, {"alg", "RS256"}, {"use", "sig"}, {"kid", kid_}, {"n", n}, {"e", e}}}}});
  });
  router.add(verb_ns::verb::get, "/o/oauth2/v2/auth", [this](Request& r) { return authorize(r); });
  router.add(verb_ns::verb::post, "/token", [this](Request& r) { return token(r); });
  router.add(verb_ns::verb::post, "/gsi/credential", [this](Request& r) { return credential(r); });
  router.add(verb_ns::verb::get, "/gsi/client", [this](Request&) { return script(); });
  router.add(verb_ns::verb::get, "/gsi/picture", [](Request& r) {
    auto name = r.query.count("name") ? r.query.at("name") : std::string("U");
    // The first character of the name, whole even when it takes several UTF-8 bytes.
    std::size_t length = 1;
    if (!name.empty()) {
      auto lead = static_cast<unsigned char>(name[0]);
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    auto initial = name.empty() ? std::string("U") : name.substr(0, std::min(length, name.size()));
    Response response;
    response.content_type = "image/svg+xml";
    response.body =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\" viewBox=\"0 0 96 96\">"
        "<rect width=\"96\" height=\"96\" fill=\"#3b82f6\"/><text x=\"48\" y=\"62\" font-size=\"44\" "
        "text-anchor=\"middle\" fill=\"#fff\" font-family=\"sans-serif\">" +
        html_escape(initial) + "</text></svg>";
    return response;
  });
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
  if (!known_client(client_id)) {
    return page("Lỗi đăng nhập", "<h1>Ứng dụng không hợp lệ</h1><p>Mã ứng dụng (client_id) không được đăng ký.</p>", 400);
  }
  if (!loopback_redirect(redirect_uri)) {
    return page("Lỗi đăng nhập",
                "<h1>Địa chỉ chuyển hướng không hợp lệ</h1><p>redirect_uri phải là địa chỉ loopback "
                "http://127.0.0.1:PORT/…</p>",
                400);
  }
  if (get("response_type") != "code" || get("code_challenge_method") != "S256" || !valid_pkce_text(challenge)) {
    return page("Lỗi đăng nhập",
                "<h1>Yêu cầu không hợp lệ</h1><p>Cần response_type=code và code_challenge theo S256.</p>", 400);
  }

  const auto hint = lower(get("login_hint"));
  if (looks_like_email(hint)) {
    auto code = crypto::random_token(32);
    {
      std::lock_guard lock(codes_mutex_);
      auto now = jwt::unix_now();
      std::erase_if(codes_, [now](const auto& entry) { return entry.second.expires_at < now; });
      codes_[code] = {client_id, redirect_uri, challenge, hint, now + kCodeLifetimeSeconds};
    }
    auto location = redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&") +
                    "code=" + http::url_encode(code);
    if (!state.empty()) location += "&state=" + http::url_encode(state);
    return Response::redirect(location);
  }

  std::string hidden;
  for (const auto* key : {"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                          "code_challenge_method", "state"}) {
    hidden += "<input type=\"hidden\" name=\"" + std::string(key) + "\" value=\"" + html_escape(get(key)) + "\">";
  }
  std::string content =
      "<h1>Chọn tài khoản</h1><p>để tiếp tục đến Ternova (máy chủ thử nghiệm)</p>";
  if (!hint.empty()) content += "<p role=\"alert\">Địa chỉ email không hợp lệ.</p>";
  for (const auto& account : accounts_) {
    content += "<form method=\"get\" action=\"/o/oauth2/v2/auth\">" + hidden +
               "<button type=\"submit\" name=\"login_hint\" value=\"" + html_escape(account.email) +
               "\">" + html_escape(account.email) + "<small>" + html_escape(account.name) +
               "</small></button></form>";
  }
  content += "<form method=\"get\" action=\"/o/oauth2/v2/auth\">" + hidden +
             "<p>Hoặc dùng một địa chỉ email khác:</p>"
             "<input type=\"email\" name=\"login_hint\" placeholder=\"ten@vidu.vn\" aria-label=\"Email\" required>"
             "<button type=\"submit\">Tiếp tục</button></form>";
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
    std::lock_guard lock(codes_mutex_);
    auto it = codes_.find(get("code"));
    if (it == codes_.end()) return fail(400, "invalid_grant", "Unknown or used authorization code.");
    pending = it->second;
    codes_.erase(it);  // single use, even when the rest of the exchange fails
  }
  if (pending.expires_at < jwt::unix_now()) return fail(400, "invalid_grant", "Authorization code expired.");
  if (pending.client_id != client_id || pending.redirect_uri != get("redirect_uri")) {
    return fail(400, "invalid_grant", "Code was issued to another client or redirect_uri.");
  }
  auto verifier = get("code_verifier");
  if (!valid_pkce_text(verifier) ||
      !crypto::constant_time_equal(crypto::base64url_encode(crypto::sha256(verifier)), pending.code_challenge)) {
    return fail(400, "invalid_grant", "PKCE verification failed.");
  }
  auto now = jwt::unix_now();
  return Response::json({{"access_token", crypto::random_token(24)},
                         {"token_type", "Bearer"},
                         {"expires_in", kIdTokenLifetimeSeconds},
                         {"scope", "openid email profile"},
                         {"id_token", id_token(pending.email, client_id, now)}});
}

Response DevIdentityProvider::credential(const Request& request) {
  auto body = request.json();
  auto email = lower(body.value("email", ""));
  auto client_id = body.value("client_id", "");
  if (!known_client(client_id)) return Response::error(400, "Mã ứng dụng (client_id) không hợp lệ.");
  if (!looks_like_email(email)) return Response::error(400, "Địa chỉ email không hợp lệ.");
  return Response::json({{"credential", id_token(email, client_id, jwt::unix_now())}});
}

Response DevIdentityProvider::script() const {
  Json accounts = Json::array();
  for (const auto& account : accounts_) accounts.push_back({{"email", account.email}, {"name", account.name}});
  Response response;
  response.content_type = "text/javascript; charset=utf-8";
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.body = "(function () {\n  var issuer = " + Json(issuer_).dump() + ";\n  var accounts = " +
                  accounts.dump() + ";\n" + R"js(
  var config = null;
  function el(tag, style, text) {
    var node = document.createElement(tag);
    if (style) node.setAttribute('style', style);
    if (text !== undefined) node.textContent = text;
    return node;
  }
  var buttonStyle = 'display:block;width:100%;margin:6px 0;padding:10px 12px;border:1px solid #d0d5dd;' +
    'border-radius:8px;background:#fff;text-align:left;font-size:14px;cursor:pointer';
  function choose(email, overlay, error) {
    error.textContent = '';
    fetch(issuer + '/gsi/credential', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: email, client_id: config.client_id })
    }).then(function (response) {
      return response.json().then(function (data) {
        if (!response.ok) throw new Error(data.message || 'Không thể đăng nhập');
        return data;
      });
    }).then(function (data) {
      overlay.remove();
      config.callback({ credential: data.credential, select_by: 'user', clientId: config.client_id });
    }).catch(function (e) { error.textContent = e.message; });
  }
  function openChooser() {
    var overlay = el('div', 'position:fixed;inset:0;background:rgba(0,0,0,.4);display:flex;' +
      'align-items:center;justify-content:center;z-index:2147483647');
    overlay.setAttribute('data-dev-identity', 'chooser');
    var box = el('div', 'background:#fff;border-radius:12px;padding:24px;width:340px;font-family:sans-serif');
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-label', 'Chọn tài khoản');
    box.appendChild(el('h2', 'margin:0 0 12px;font-size:18px', 'Chọn tài khoản'));
    var error = el('p', 'color:#b42318;margin:4px 0;font-size:13px', '');
    accounts.forEach(function (account) {
      var b = el('button', buttonStyle, account.email);
      b.type = 'button';
      b.title = account.name;
      b.addEventListener('click', function () { choose(account.email, overlay, error); });
      box.appendChild(b);
    });
    var input = el('input', 'display:block;width:100%;box-sizing:border-box;margin:12px 0 6px;padding:9px;' +
      'border:1px solid #d0d5dd;border-radius:8px');
    input.type = 'email';
    input.placeholder = 'Email khác';
    input.setAttribute('aria-label', 'Email');
    box.appendChild(input);
    var next = el('button', buttonStyle + ';text-align:center', 'Tiếp tục');
    next.type = 'button';
    next.addEventListener('click', function () {
      var value = input.value.trim();
      if (value.indexOf('@') < 1) { error.textContent = 'Địa chỉ email không hợp lệ'; return; }
      choose(value, overlay, error);
    });
    box.appendChild(next);
    box.appendChild(error);
    overlay.addEventListener('click', function (event) { if (event.target === overlay) overlay.remove(); });
    overlay.appendChild(box);
    document.body.appendChild(overlay);
  }
  window.google = window.google || {};
  window.google.accounts = window.google.accounts || {};
  window.google.accounts.id = {
    initialize: function (options) {
      if (!options || !options.client_id || typeof options.callback !== 'function') {
        throw new Error('google.accounts.id.initialize needs client_id and callback');
      }
      config = options;
    },
    renderButton: function (parent, options) {
      if (!config) throw new Error('google.accounts.id.initialize must be called first');
      var width = options && options.width ? options.width + 'px' : 'auto';
      var button = el('button', 'width:' + width + ';max-width:100%;padding:10px 16px;border:1px solid #dadce0;' +
        'border-radius:4px;background:#fff;color:#3c4043;font-size:14px;font-family:sans-serif;cursor:pointer',
        'Đăng nhập bằng Google');
      button.type = 'button';
      button.addEventListener('click', openChooser);
      parent.replaceChildren(button);
    },
    prompt: function () {},
    cancel: function () {},
    disableAutoSelect: function () {}
  };
})();
)js";
  return response;
}

}  // namespace ternova::service::auth
