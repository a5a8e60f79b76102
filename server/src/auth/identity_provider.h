// Development identity provider, standing in for Google when the service runs with
// --dev-identity: discovery document, JWKS, an account chooser behind the authorization
// endpoint, a token endpoint with PKCE, and a sign-in button script for browsers.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "http/router.h"

namespace ternova::service::auth {

struct OAuthClients {
  std::string web_client_id;
  std::string desktop_client_id;
  std::string desktop_client_secret;
};

struct DemoAccount {
  std::string email;
  std::string name;
};

class DevIdentityProvider {
 public:
  DevIdentityProvider(crypto::Pkey key, std::string issuer, OAuthClients clients,
                      std::vector<DemoAccount> accounts);

  const std::string& issuer() const { return issuer_; }
  jwt::TrustedKey trusted_key() const;
  // A signed ID token for `email`, as Google would issue it to `client_id`; a non-empty
  // `nonce` from the client's request is returned in it.
  std::string id_token(const std::string& email, const std::string& client_id, std::int64_t now,
                       const std::string& nonce = {}) const;
  void register_routes(http::Router& router);
  // Forgets authorization codes that expired before `now`; run on a timer, so that no request
  // pays for scanning them. Returns how many were dropped.
  std::size_t drop_expired_codes(std::int64_t now);

 private:
  struct PendingCode {
    std::string client_id, redirect_uri, code_challenge, email, nonce;
    std::int64_t expires_at;
  };

  http::Response authorize(const http::Request& request);
  http::Response token(const http::Request& request);
  http::Response credential(const http::Request& request);
  http::Response script() const;
  bool known_client(const std::string& client_id) const;
  std::string display_name(const std::string& email) const;

  std::shared_ptr<EVP_PKEY> key_;
  std::string kid_;
  std::string issuer_;
  OAuthClients clients_;
  std::vector<DemoAccount> accounts_;
  std::mutex codes_mutex_;
  std::map<std::string, PendingCode> codes_;
};

}  // namespace ternova::service::auth
