// Sign-in, ID-token checks, refresh rotation, invitations and the authorization matrix,
// against the service on a real socket with a real SQLite file.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <regex>

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "http/message.h"
#include "seed/demo.h"
#include "store/time.h"
#include "test_client.h"

namespace ternova::service::testing {
namespace {

// Drives a running service over HTTP and checks who gets a session, how long it lasts and what it
// may reach. All tests but two start a TestService, obtain an ID token or a signed-in session,
// send it to the REST endpoints and compare status codes and JSON. Some also reach into the
// running service through its context, to issue access tokens for chosen moments or to age
// database rows, so expiry is tested without waiting. Expectations about clinics, roles and the
// invitation rest on the demo seed. The last test builds a Service by hand, to run it without the
// development identity provider.
const std::string kClinic1 = seed::kFirstClinicId;
const std::string kClinic2 = seed::kSecondClinicId;

// The name must follow ? or &, so looking up "code" does not match the end of a longer name. The
// value runs to the next & and is decoded: "?code=a%2Fb&state=st-42" gives "a/b" for "code". A
// missing parameter gives an empty string. The key goes into the pattern as it is, so it must hold
// no regex metacharacters.
std::string query_value(const std::string& url, const std::string& key) {
  std::smatch match;
  std::regex pattern("[?&]" + key + "=([^&]*)");
  return std::regex_search(url, match, pattern) ? http::url_decode(match[1].str()) : std::string();
}

// The S256 method of PKCE: the authorize request carries this hash and the token request later
// carries the verifier itself, so the service can tell that both come from the same client.
std::string pkce_challenge(const std::string& verifier) {
  return crypto::base64url_encode(crypto::sha256(verifier));
}

// The challenge goes in unescaped because base64url text needs no escaping in a URL. An empty
// login hint leaves the parameter out altogether, which brings up the account chooser instead of
// an immediate redirect. The state is fixed so that a test can check that it comes back unchanged.
std::string authorize_url(const std::string& client, const std::string& redirect, const std::string& challenge,
                          const std::string& login_hint) {
  return "/o/oauth2/v2/auth?client_id=" + http::url_encode(client) + "&redirect_uri=" + http::url_encode(redirect) +
         "&response_type=code&scope=openid%20email%20profile&code_challenge=" + challenge +
         "&code_challenge_method=S256&state=st-42" + (login_hint.empty() ? "" : "&login_hint=" + http::url_encode(login_hint));
}

// The defaults fit a code obtained for the desktop client with the same callback address, so a
// caller overrides just the part it wants refused. The redirect must repeat the one from the
// authorize request, port and path included.
HttpResult exchange(TestService& s, const std::string& code, const std::string& verifier,
                    const std::string& secret = kDesktopSecret, const std::string& redirect = "http://127.0.0.1:41234/callback") {
  std::string form = "grant_type=authorization_code&code=" + http::url_encode(code) + "&client_id=" +
                     http::url_encode(kDesktopClient) + "&client_secret=" + http::url_encode(secret) +
                     "&redirect_uri=" + http::url_encode(redirect) + "&code_verifier=" + verifier;
  return http_request(s.port(), verb::post, "/token", form, {{"Content-Type", "application/x-www-form-urlencoded"}});
}

TEST(SignIn, ScriptedLoopbackSignInYieldsTheDemoClinics) {
  TestService s;
  const std::string verifier = crypto::random_token(48);
  const std::string redirect = "http://127.0.0.1:41234/callback";
  // The nonce is added here because authorize_url does not carry one. It has to reappear in the
  // claims of the ID token, which ties that token to this very request.
  auto authorize =
      s.get(authorize_url(kDesktopClient, redirect, pkce_challenge(verifier), "owner@demo.test") + "&nonce=n-0S6_WzA2Mj");
  ASSERT_EQ(authorize.status, 302u) << authorize.body;
  auto location = authorize.header("location");
  // Calling rfind with position 0 is a prefix test: it matches at the start or not at all. The
  // question mark makes sure that the callback path ends there and the parameters follow.
  ASSERT_EQ(location.rfind(redirect + "?", 0), 0u) << location;
  EXPECT_EQ(query_value(location, "state"), "st-42");

  auto tokens = exchange(s, query_value(location, "code"), verifier);
  ASSERT_EQ(tokens.status, 200u) << tokens.body;
  auto id_token = tokens.json()["id_token"].get<std::string>();
  auto claims = jwt::parse(id_token)->claims;
  EXPECT_EQ(claims["aud"], kDesktopClient);
  // The development provider signs under the service's own public URL, so the service is issuer
  // and consumer of this token at once.
  EXPECT_EQ(claims["iss"], s.service().public_url());
  EXPECT_EQ(claims["email"], "owner@demo.test");
  EXPECT_EQ(claims["nonce"], "n-0S6_WzA2Mj");

  auto answer = s.post_json("/api/v1/auth/google", {{"idToken", id_token}});
  ASSERT_EQ(answer.status, 200u) << answer.body;
  auto user = answer.json()["user"];
  EXPECT_EQ(user["email"], "owner@demo.test");
  // Fatal on purpose, since the lines below index both entries. They also fix the order: the first
  // clinic comes first, and the same person may hold a different role at each.
  ASSERT_EQ(user["providers"].size(), 2u);
  EXPECT_EQ(user["providers"][0]["providerId"], kClinic1);
  EXPECT_EQ(user["providers"][0]["staffRole"], "OWNER");
  EXPECT_EQ(user["providers"][1]["providerId"], kClinic2);
  EXPECT_EQ(user["providers"][1]["staffRole"], "VET");

  // The code is single-use.
  EXPECT_EQ(exchange(s, query_value(location, "code"), verifier).status, 400u);
}

TEST(SignIn, AuthorizationAndTokenEndpointsRefuseBadClients) {
  TestService s;
  const std::string verifier = crypto::random_token(48);
  const std::string challenge = pkce_challenge(verifier);
  // Each row spoils one parameter and keeps the others usable. The last row still declares S256;
  // what is unfit is the challenge value, far shorter than the 43 characters that a SHA-256 digest
  // takes in base64url.
  struct Case {
    const char* name;
    std::string url;
  } refused[] = {
      {"unknown client", authorize_url("someone-else", "http://127.0.0.1:5000/cb", challenge, "vet@demo.test")},
      {"non-loopback redirect", authorize_url(kDesktopClient, "http://evil.example:5000/cb", challenge, "vet@demo.test")},
      {"plain challenge", authorize_url(kDesktopClient, "http://127.0.0.1:5000/cb", "short", "vet@demo.test")},
  };
  for (const auto& c : refused) EXPECT_EQ(s.get(c.url).status, 400u) << c.name;

  // Without a login hint the chooser lists the demo accounts.
  auto chooser = s.get(authorize_url(kWebClient, "http://localhost:5000/cb", challenge, ""));
  // The chooser is a page with status 200, where a request with a known login hint is answered by
  // a redirect.
  EXPECT_EQ(chooser.status, 200u);
  EXPECT_NE(chooser.body.find("letan@demo.test"), std::string::npos);
  EXPECT_NE(chooser.body.find("Tiếp tục"), std::string::npos);

  // Fetches a new code for each attempt, so a refusal below cannot come from a code that an
  // earlier attempt had used up.
  auto code_for = [&] {
    auto location = s.get(authorize_url(kDesktopClient, "http://127.0.0.1:41234/callback", challenge, "vet@demo.test"))
                        .header("location");
    return query_value(location, "code");
  };
  // A verifier or redirect that does not fit the code is a bad grant and answers 400, while a
  // wrong client secret is failed client authentication and answers 401.
  EXPECT_EQ(exchange(s, code_for(), crypto::random_token(48)).status, 400u) << "wrong verifier";
  EXPECT_EQ(exchange(s, code_for(), verifier, "wrong-secret").status, 401u) << "wrong secret";
  EXPECT_EQ(exchange(s, code_for(), verifier, kDesktopSecret, "http://127.0.0.1:9/other").status, 400u)
      << "other redirect_uri";
}

TEST(SignIn, ExpiredAuthorizationCodesAreDroppedBySweeping) {
  TestService s;
  const std::string verifier = crypto::random_token(48);
  const std::string redirect = "http://127.0.0.1:41234/callback";
  auto location =
      s.get(authorize_url(kDesktopClient, redirect, pkce_challenge(verifier), "vet@demo.test")).header("location");
  // The dereference relies on TestService running with the development provider, which is what
  // holds the authorization codes.
  auto& identity = *s.service().identity();
  // The sweep takes the current time as an argument and returns how many codes it removed, so
  // passing a moment one hour ahead stands in for waiting. The call with the real time comes first
  // to show that the code was still there to be swept.
  EXPECT_EQ(identity.drop_expired_codes(jwt::unix_now()), 0u) << "a live code stays";
  EXPECT_EQ(identity.drop_expired_codes(jwt::unix_now() + 3600), 1u);
  auto exchanged = exchange(s, query_value(location, "code"), verifier);
  EXPECT_EQ(exchanged.status, 400u);
  // A swept code leaves no trace, so the answer has the same text for a code that expired, was
  // used or never existed.
  EXPECT_EQ(exchanged.json()["error_description"], "Unknown or used authorization code.");
}

TEST(SignIn, DevelopmentIdentityListensOnLoopbackUnlessToldOtherwise) {
  // The first two addresses mean every IPv4 or IPv6 interface, and the third is an ordinary
  // non-loopback address from a range reserved for documentation.
  for (const char* host : {"0.0.0.0", "::", "192.0.2.10"}) {
    TempDir data;
    ServiceConfig config;
    config.host = host;
    config.port = 0;
    config.data_dir = data.path();
    config.dev_identity = true;
    // The constructor itself refuses the combination, so a misconfigured service fails before
    // start() is reached.
    EXPECT_THROW(Service{config}, std::invalid_argument) << host;
  }
}

TEST(SignIn, RefusesForgedOrUnfitIdTokens) {
  TestService s;
  auto now = jwt::unix_now();
  // The claims every case starts from. They are valid for ten minutes and pass as they stand,
  // which the "genuine" row proves, so each refused row fails because of what it changes.
  Json good{{"iss", s.service().public_url()}, {"aud", kWebClient}, {"email", "owner@demo.test"},
            {"email_verified", true}, {"iat", now}, {"exp", now + 600}};
  auto dev_kid = s.service().identity()->trusted_key().kid;
  auto dev_key = s.service().identity()->trusted_key().key;
  // Used below under the development key's own kid, so the key lookup succeeds and the signature
  // check is what has to refuse the token.
  auto other_key = crypto::generate_rsa_key();
  // Changes one claim in a copy and signs it with the real key. The signature is therefore valid,
  // and the outcome depends on that claim alone.
  auto with = [&](const char* key, Json value) {
    Json claims = good;
    claims[key] = std::move(value);
    return *jwt::sign_rs256(claims, dev_key.get(), dev_kid);
  };
  auto genuine = *jwt::sign_rs256(good, dev_key.get(), dev_kid);
  // Keeps the genuine header and signature and swaps only the claims between them. For "h.p.s" the
  // dots are at 1 and 3, so the result is "h." plus the new claims plus ".s", a signature made for
  // other content.
  auto tampered = [&] {
    auto parts = genuine;
    auto first = parts.find('.'), second = parts.rfind('.');
    Json claims = good;
    claims["email"] = "vet@demo.test";
    return parts.substr(0, first + 1) + crypto::base64url_encode(claims.dump()) + parts.substr(second);
  }();
  // 400 means that the token itself was not accepted. 403 means that the token is good but its
  // address belongs to no clinic's staff. The iat rows show the clock tolerance: 30 seconds ahead
  // passes, an hour ahead does not.
  struct Case {
    const char* name;
    std::string token;
    unsigned status;
  } cases[] = {
      {"alg none", crypto::base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
                       crypto::base64url_encode(good.dump()) + ".",
       400},
      {"HS256 with the public key as secret",
       jwt::sign_hs256(good, crypto::rsa_public_components(dev_key.get()).first), 400},
      {"wrong key, same kid", *jwt::sign_rs256(good, other_key.get(), dev_kid), 400},
      {"wrong audience", with("aud", "someone-else.apps.local"), 400},
      {"wrong issuer", with("iss", "https://issuer.example"), 400},
      {"expired", with("exp", now - 3600), 400},
      {"issued in the future", with("iat", now + 3600), 400},
      {"not valid before the future", with("nbf", now + 3600), 400},
      {"nbf of the wrong type", with("nbf", "now"), 400},
      {"issued a little ahead, within the skew", with("iat", now + 30), 200},
      {"unverified e-mail", with("email_verified", false), 400},
      {"tampered claims", tampered, 400},
      {"garbage", "not.a.token", 400},
      {"not staff anywhere", with("email", "stranger@example.com"), 403},
      {"genuine", genuine, 200},
  };
  for (const auto& c : cases) {
    auto answer = s.post_json("/api/v1/auth/google", {{"idToken", c.token}});
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    // Refusals must carry a text message as well as a status, whichever check turned the token
    // away.
    if (c.status != 200) {
      EXPECT_TRUE(answer.json()["message"].is_string()) << c.name;
    }
  }
}

TEST(SignIn, HonoursRequiredRole) {
  TestService s;
  // One ID token serves all three requests, since unlike an authorization code it is not used up.
  // The account is a receptionist, so a role that exists but is not held gives 403, the held role
  // gives 200 and an unknown role name gives 400.
  auto token = s.id_token("letan@demo.test");
  EXPECT_EQ(s.post_json("/api/v1/auth/google", {{"idToken", token}, {"requiredRole", "OWNER"}}).status, 403u);
  EXPECT_EQ(s.post_json("/api/v1/auth/google", {{"idToken", token}, {"requiredRole", "RECEPTIONIST"}}).status, 200u);
  EXPECT_EQ(s.post_json("/api/v1/auth/google", {{"idToken", token}, {"requiredRole", "KING"}}).status, 400u);
}

TEST(Refresh, RotatesAndRevokesTheFamilyOnReuse) {
  TestService s;
  auto first = s.sign_in("vet@demo.test");
  // A second sign-in of the same person, never linked to the first by a refresh, to show later
  // that revoking one family leaves the other alone.
  auto other_session = s.sign_in("vet@demo.test");
  auto refresh = [&](const Json& answer) {
    return s.post_json("/api/v1/auth/refresh", {{"refreshToken", answer["refreshToken"]}});
  };

  auto second = refresh(first);
  ASSERT_EQ(second.status, 200u) << second.body;
  // Each renewal hands out a new refresh token and retires the one presented, so from here on
  // first holds the retired token and second its live successor.
  EXPECT_NE(second.json()["refreshToken"], first["refreshToken"]);
  EXPECT_EQ(second.json()["user"]["email"], "vet@demo.test");
  EXPECT_EQ(s.get("/api/v1/auth/me", bearer(second.json()["accessToken"])).status, 200u);

  // Presenting the retired token again, past the moments two tabs may take, ends the whole
  // family, the newest token included.
  s.service().context().db.execute("UPDATE refresh_tokens SET used_at = ? WHERE used_at IS NOT NULL",
                                   {store::iso_from_unix(jwt::unix_now() - 60)});
  // The update above moved the retirement 60 seconds into the past, beyond the grace period. The
  // order of these two checks matters: replaying the old token is what revokes the new one, which
  // would still be live if it were tried first.
  EXPECT_EQ(refresh(first).status, 400u);
  EXPECT_EQ(refresh(second.json()).status, 400u);
  // Another sign-in of the same person is a separate family and lives on.
  auto other_next = refresh(other_session);
  ASSERT_EQ(other_next.status, 200u);

  // Logout ends that session only.
  EXPECT_EQ(s.post_json("/api/v1/auth/logout", {{"refreshToken", other_next.json()["refreshToken"]}, {"allDevices", false}}).status,
            204u);
  EXPECT_EQ(refresh(other_next.json()).status, 400u);
  EXPECT_EQ(s.post_json("/api/v1/auth/refresh", {{"refreshToken", "made-up"}}).status, 400u);
}

TEST(Members, OfTheWrongTypeAnswer400NamingTheMember) {
  TestService s;
  auto session = s.sign_in("vet@demo.test");
  const std::string access = session["accessToken"];
  const std::string refresh_token = session["refreshToken"];
  // Each row holds one member of the wrong JSON type and the name that the message must mention.
  // Where other members are checked too, they are given usable values, such as a real ID token
  // beside the numeric requiredRole, so the refusal can only concern the named one.
  struct Case {
    const char* target;
    Json body;
    const char* member;
  } cases[] = {
      {"/api/v1/auth/logout", {{"refreshToken", refresh_token}, {"allDevices", "true"}}, "allDevices"},
      {"/api/v1/auth/refresh", {{"refreshToken", 42}}, "refreshToken"},
      {"/api/v1/auth/google", {{"idToken", {"a", "b"}}}, "idToken"},
      {"/api/v1/auth/google", {{"idToken", s.id_token("vet@demo.test")}, {"requiredRole", 7}}, "requiredRole"},
      {"/api/v1/auth/staff-invites/accept", {{"token", Json::object()}, {"idToken", "x"}}, "token"},
      {"/gsi/credential", {{"email", 1}, {"client_id", kWebClient}}, "email"},
  };
  for (const auto& c : cases) {
    auto answer = s.post_json(c.target, c.body, bearer(access));
    EXPECT_EQ(answer.status, 400u) << c.target << " " << c.body.dump() << ": " << answer.body;
    // value() falls back to an empty string, so an answer without a message shows up as a failed
    // expectation and not as an exception.
    EXPECT_NE(answer.json().value("message", "").find(c.member), std::string::npos) << answer.body;
  }
  auto headers = bearer(access);
  headers.emplace_back("Content-Type", "application/json");
  auto profile = http_request(s.port(), verb::patch, "/api/v1/auth/profile", R"({"fullName":5})", headers);
  EXPECT_EQ(profile.status, 400u);
  EXPECT_NE(profile.json().value("message", "").find("fullName"), std::string::npos) << profile.body;
  // The refused logout changed nothing: the session still renews.
  EXPECT_EQ(s.post_json("/api/v1/auth/refresh", {{"refreshToken", refresh_token}}).status, 200u);
}

TEST(Refresh, TwoTabsRenewingTogetherKeepTheSession) {
  TestService s;
  // Whether the two requests overlap depends on thread timing, so the race is repeated to give it
  // many chances to occur.
  for (int trial = 0; trial < 20; ++trial) {
    auto session = s.sign_in("vet@demo.test");
    HttpResult answers[2];
    std::thread tabs[2];
    for (int tab = 0; tab < 2; ++tab) {
      // The index is captured by value because the loop goes on while the thread starts. Each
      // thread writes only its own slot of answers, so no lock is needed, and the joins below come
      // before any slot is read.
      tabs[tab] = std::thread([&, tab] {
        answers[tab] = s.post_json("/api/v1/auth/refresh", {{"refreshToken", session["refreshToken"]}});
      });
    }
    for (auto& tab : tabs) tab.join();
    ASSERT_EQ(answers[0].status, 200u) << "trial " << trial << ": " << answers[0].body;
    ASSERT_EQ(answers[1].status, 200u) << "trial " << trial << ": " << answers[1].body;
    // Both tabs must end up with the same successor. The later request is given the token that the
    // earlier one created, and is not treated as reuse that would end the family.
    EXPECT_EQ(answers[0].json()["refreshToken"], answers[1].json()["refreshToken"]);
    for (const auto& answer : answers) {
      EXPECT_EQ(s.get("/api/v1/auth/me", bearer(answer.json()["accessToken"])).status, 200u);
    }
    // Renewing once more proves that the shared successor is live and the race did not revoke the
    // family.
    auto next = s.post_json("/api/v1/auth/refresh", {{"refreshToken", answers[0].json()["refreshToken"]}});
    ASSERT_EQ(next.status, 200u) << "trial " << trial << ": " << next.body;
  }
}

TEST(Authorization, MatrixOverEveryEndpoint) {
  TestService s;
  auto vet = s.sign_in("vet@demo.test");  // member of the first clinic only
  const std::string token = vet["accessToken"];
  const std::string user_id = vet["user"]["id"];
  // issue() takes the moment of issue, so this token was properly signed an hour ago and has run
  // out since.
  auto expired = s.service().context().access_tokens.issue(user_id, jwt::unix_now() - 3600);
  // Same user and current time, but signed with a different 32-byte key, so the signature is all
  // that sets it apart from a valid token.
  auto forged = auth::AccessTokens(std::string(32, 'x')).issue(user_id, jwt::unix_now());
  // Only the eight-byte PNG signature followed by zero bytes, which is enough for the avatar
  // endpoint to accept the upload.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0');

  // clinic_scoped marks endpoints that act for the clinic in X-Provider-Id and so need membership
  // there. The others concern the person alone and answer 200 whichever clinic is named.
  struct Endpoint {
    const char* name;
    verb method;
    const char* target;
    bool clinic_scoped;
  } endpoints[] = {
      {"me", verb::get, "/api/v1/auth/me", false},
      {"profile", verb::patch, "/api/v1/auth/profile", false},
      {"avatar", verb::post, "/api/v1/auth/avatar", false},
      {"provider", verb::get, "/api/v1/provider", true},
  };
  // Gives each method a body and content type that its endpoint accepts, so a refusal comes from
  // the authorization check and not from the input. Without a token the clinic header is still
  // sent, which shows that naming a clinic does not replace signing in.
  auto call = [&](const Endpoint& e, const std::string& access, const std::string& clinic) {
    Headers headers;
    if (!access.empty()) headers = bearer(access, clinic);
    else if (!clinic.empty()) headers.emplace_back("X-Provider-Id", clinic);
    std::string body;
    if (e.method == verb::patch) {
      headers.emplace_back("Content-Type", "application/json");
      body = R"({"fullName":"Trần Quốc Bảo"})";
    } else if (e.method == verb::post) {
      headers.emplace_back("Content-Type", "multipart/form-data; boundary=XyZ");
      body = multipart_body("XyZ", "avatar.png", "image/png", png);
    }
    return http_request(s.port(), e.method, e.target, body, headers);
  };
  for (const auto& e : endpoints) {
    EXPECT_EQ(call(e, "", kClinic1).status, 401u) << e.name << " without token";
    EXPECT_EQ(call(e, expired, kClinic1).status, 401u) << e.name << " with expired token";
    EXPECT_EQ(call(e, forged, kClinic1).status, 401u) << e.name << " with a token of another signer";
    // The token is valid here, so the answer is 403 and not 401: the caller is known but does not
    // belong to that clinic.
    EXPECT_EQ(call(e, token, kClinic2).status, e.clinic_scoped ? 403u : 200u) << e.name << " other clinic";
    auto own = call(e, token, kClinic1);
    EXPECT_EQ(own.status, 200u) << e.name << " own clinic: " << own.body;
    if (e.clinic_scoped) {
      EXPECT_EQ(call(e, token, "").status, 403u) << e.name << " without X-Provider-Id";
    }
  }
  auto provider = s.get("/api/v1/provider", bearer(token, kClinic1)).json();
  EXPECT_EQ(provider["id"], kClinic1);
  EXPECT_EQ(provider["workingHoursSchedule"].size(), 7u);
}

TEST(AccessTokens, IssuedInTheFutureAreRefused) {
  TestService s;
  const std::string user_id = s.sign_in("vet@demo.test")["user"]["id"];
  auto& tokens = s.service().context().access_tokens;
  // A token issued slightly ahead of the service's clock is tolerated, as with 30 seconds here,
  // but one from an hour ahead is refused even though its expiry lies in the future.
  struct Case {
    std::int64_t issued_ahead;
    unsigned status;
  } cases[] = {{0, 200}, {30, 200}, {3600, 401}};
  for (const auto& c : cases) {
    auto token = tokens.issue(user_id, jwt::unix_now() + c.issued_ahead);
    EXPECT_EQ(s.get("/api/v1/auth/me", bearer(token)).status, c.status) << "issued " << c.issued_ahead << " s ahead";
  }
}

TEST(AccessTokens, LiveAsLongAsTheServiceIsConfiguredFor) {
  // The callback changes the configuration before the service starts, cutting the lifetime of
  // access tokens to one minute.
  TestService s(std::nullopt, [](ServiceConfig& config) { config.access_token_seconds = 60; });
  const std::string user_id = s.sign_in("vet@demo.test")["user"]["id"];
  auto& tokens = s.service().context().access_tokens;
  // 59 and 61 seconds lie on either side of the configured minute. The last row is 890 seconds
  // old, which a fixed lifetime of 15 minutes would still accept, so it shows that the setting is
  // really used.
  struct Case {
    std::int64_t issued_ago;
    unsigned status;
  } cases[] = {{0, 200}, {59, 200}, {61, 401}, {15 * 60 - 10, 401}};
  for (const auto& c : cases) {
    auto token = tokens.issue(user_id, jwt::unix_now() - c.issued_ago);
    EXPECT_EQ(s.get("/api/v1/auth/me", bearer(token)).status, c.status) << "issued " << c.issued_ago << " s ago";
  }
}

TEST(Invitations, PreviewAndAcceptOnlyForTheInvitedAddress) {
  TestService s;
  const std::string invite = seed::kDemoInviteToken;
  auto preview = s.get("/api/v1/auth/staff-invites/" + invite);
  ASSERT_EQ(preview.status, 200u);
  EXPECT_EQ(preview.json()["valid"], true);
  EXPECT_EQ(preview.json()["email"], "moi.nhanvien@demo.test");
  EXPECT_EQ(preview.json()["staffRole"], "STAFF");
  EXPECT_EQ(s.get("/api/v1/auth/staff-invites/unknown-token").status, 404u);

  // Not yet staff: signing in is refused.
  EXPECT_EQ(s.post_json("/api/v1/auth/google", {{"idToken", s.id_token("moi.nhanvien@demo.test")}}).status, 403u);

  // The invitation is genuine but the ID token belongs to someone else. The attempt must not use
  // the invitation up, because the next request accepts it.
  auto wrong = s.post_json("/api/v1/auth/staff-invites/accept", {{"token", invite}, {"idToken", s.id_token("vet@demo.test")}});
  EXPECT_EQ(wrong.status, 403u);
  auto accepted = s.post_json("/api/v1/auth/staff-invites/accept",
                              {{"token", invite}, {"idToken", s.id_token("moi.nhanvien@demo.test")}});
  ASSERT_EQ(accepted.status, 200u) << accepted.body;
  auto providers = accepted.json()["user"]["providers"];
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_EQ(providers[0]["providerId"], kClinic1);
  EXPECT_EQ(providers[0]["staffRole"], "STAFF");

  // A used invitation can still be looked up and reports valid as false, whereas an unknown token
  // answers 404. Accepting it a second time is refused even for the invited address.
  EXPECT_EQ(s.get("/api/v1/auth/staff-invites/" + invite).json()["valid"], false);
  EXPECT_EQ(s.post_json("/api/v1/auth/staff-invites/accept", {{"token", invite}, {"idToken", s.id_token("moi.nhanvien@demo.test")}})
                .status,
            400u);
  // The same request answered 403 before the invitation was accepted, so the new membership is
  // what lets this person in.
  EXPECT_EQ(s.post_json("/api/v1/auth/google", {{"idToken", s.id_token("moi.nhanvien@demo.test")}}).status, 200u);
}

TEST(Profile, TrimsTheNameAndRefusesABlankOne) {
  TestService s;
  auto token = s.sign_in("nhanvien@demo.test")["accessToken"].get<std::string>();
  auto patch = [&](const std::string& name) {
    auto headers = bearer(token);
    headers.emplace_back("Content-Type", "application/json");
    return http_request(s.port(), verb::patch, "/api/v1/auth/profile", Json{{"fullName", name}}.dump(), headers);
  };
  EXPECT_EQ(patch("   ").status, 400u);
  // 101 plain letters with no blanks to trim, so the length alone causes the refusal.
  EXPECT_EQ(patch(std::string(101, 'a')).status, 400u);
  auto changed = patch("  Phạm Văn Dũng Mới ");
  ASSERT_EQ(changed.status, 200u);
  EXPECT_EQ(changed.json()["fullName"], "Phạm Văn Dũng Mới");
  // Reads the name back with a separate request, to show that the trimmed form was stored and not
  // just echoed. Blanks inside the name stay.
  EXPECT_EQ(s.get("/api/v1/auth/me", bearer(token)).json()["fullName"], "Phạm Văn Dũng Mới");
}

}  // namespace
}  // namespace ternova::service::testing

namespace ternova::service::testing {
namespace {

// A deployment without the development provider, trusting published keys from a file.
TEST(SignIn, TrustsConfiguredPublishedKeysWithoutTheDevelopmentProvider) {
  TempDir data;
  auto google_key = crypto::generate_rsa_key();
  auto [n, e] = crypto::rsa_public_components(google_key.get());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the service below reads it. The key set holds one RSA key under the kid "g1", which
  // sign_in puts in its tokens.
  std::ofstream(data.path() / "keys.json")
      << Json{{"keys", {{{"kty", "RSA"}, {"alg", "RS256"}, {"kid", "g1"}, {"n", n}, {"e", e}}}}}.dump();
  ServiceConfig config;
  config.port = 0;
  config.data_dir = data.path() / "data";
  config.seed_demo = true;
  config.clients = {kWebClient, kDesktopClient, kDesktopSecret};
  config.google_keys_file = data.path() / "keys.json";
  Service service(config);
  service.start();

  auto now = jwt::unix_now();
  // The issuer is the one Google puts in its ID tokens, and the published keys from the file are
  // trusted for it.
  Json claims{{"iss", "https://accounts.google.com"}, {"aud", kDesktopClient}, {"email", "owner@demo.test"},
              {"email_verified", true}, {"iat", now}, {"exp", now + 600}};
  auto sign_in = [&](const Json& c) {
    return http_request(service.port(), verb::post, "/api/v1/auth/google",
                        Json{{"idToken", *jwt::sign_rs256(c, google_key.get(), "g1")}}.dump(),
                        {{"Content-Type", "application/json"}});
  };
  EXPECT_EQ(sign_in(claims).status, 200u);
  // Only the issuer changes; key, kid and audience stay the same. A good signature is not enough,
  // because a key counts only for the issuer it was configured for.
  claims["iss"] = service.public_url();
  EXPECT_EQ(sign_in(claims).status, 400u) << "an issuer the keys are not trusted for";
  // The development sign-in endpoints answer 404 here, as if they did not exist, even when the
  // request names a seeded account.
  EXPECT_EQ(http_request(service.port(), verb::get, "/gsi/client").status, 404u);
  EXPECT_EQ(http_request(service.port(), verb::post, "/gsi/credential", R"({"email":"owner@demo.test"})").status, 404u);
}

}  // namespace
}  // namespace ternova::service::testing
