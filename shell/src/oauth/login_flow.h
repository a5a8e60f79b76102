#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "google_oauth.h"
#include "oauth/http_client.h"
#include "oauth/loopback_listener.h"

namespace ternova::shell::oauth {

/// Where and as whom one sign-in talks to the identity provider.
struct OAuthSettings {
  std::string client_id;
  std::string client_secret;
  std::string authorization_endpoint;
  std::string token_endpoint;
};

/// Sends the user's browser to a URL: nothing when it was opened, otherwise why not.
using BrowserLauncher = std::function<std::optional<std::string>(const std::string& url)>;

/// How long an attempt waits for the browser to come back.
inline constexpr std::chrono::seconds kRedirectWait{180};

/// The settings fixed by the build profile.
OAuthSettings build_settings();

/// The authorization endpoint followed by the eight query parameters, in their order.
std::string authorization_url(const OAuthSettings& settings, std::string_view redirect_uri,
                              std::string_view code_challenge, std::string_view state);

/// Answers the browser with the small result page; a browser that has gone is ignored.
void send_page(LoopbackConnection& request, int status, std::string_view title,
               std::string_view message);

/// Trades the authorization code for the ID token at the token endpoint, within the limits.
LoginOutcome exchange_code(const std::string& token_endpoint, std::string_view client_id,
                           std::string_view client_secret, std::string_view code,
                           std::string_view code_verifier, std::string_view redirect_uri,
                           const HttpLimits& limits = {});

/// One whole attempt on the calling thread, with the browser and the wait given.
LoginOutcome run_login(const OAuthSettings& settings, const BrowserLauncher& open_browser,
                       std::chrono::milliseconds redirect_wait);

}  // namespace ternova::shell::oauth
