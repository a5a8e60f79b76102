// Group `auth`: sign-in with an ID token, invitations, refresh rotation, sign-out, the
// signed-in user and their profile.
#include <algorithm>

#include "api/body.h"
#include "api/clinic_rules.h"
#include "auth/crypto.h"
#include "auth/identity_provider.h"
#include "store/sessions.h"
#include "store/staff.h"
#include "store/time.h"
#include "store/users.h"

namespace ternova::service::api {

namespace {

// 30 days, or 2,592,000 seconds. The span is counted from the latest rotation rather than from
// sign-in, because refresh passes a newly computed expiry each time it rotates a token.
constexpr std::int64_t kRefreshLifetimeSeconds = 30LL * 24 * 3600;
// How long after a rotation the retired token still yields its successor instead of counting
// as theft: enough for tabs that renew together, short enough to keep reuse detection.
constexpr std::int64_t kRotationGraceSeconds = 10;
// Far above the tokens this service and Google issue.
constexpr std::size_t kMaxTokenLength = 8192;
constexpr std::size_t kMaxInviteToken = 200;

// Builds the user object that sign-in, refresh, the profile routes and /auth/me all answer with.
// It reads the database on every call, so a still valid access token whose user row is gone gets
// 401 here.
Json auth_user(Context& context, const std::string& user_id) {
  store::UserRepository users(context.db);
  auto user = users.find(user_id);
  if (!user) throw ApiError(401, "Phiên đăng nhập không còn hợp lệ.");
  // Starts as an array so that a user without memberships yields [] rather than null.
  Json providers = Json::array();
  for (const auto& m : store::StaffRepository(context.db).memberships_of(user_id)) {
    providers.push_back({{"providerId", m.provider_id}, {"providerName", m.provider_name}, {"staffRole", m.staff_role}});
  }
  return {{"id", user->id},
          {"fullName", user->full_name},
          {"email", user->email},
          {"phone", optional_json(user->phone)},
          {"avatarUrl", context.url(user->avatar_url)},
          {"providers", providers}};
}

// The refresh token a client presents; empty when none.
std::string refresh_token_member(const Body& body) {
  // A missing token becomes an empty string, which refresh and logout test for before hashing, so
  // the hash of an empty string is never looked up.
  return body.member("refreshToken", "Mã làm mới phiên").text(kMaxTokenLength).value_or("");
}

// The hash of refresh_token must already be stored when this runs, since the client can renew only
// with a token whose hash is found. The raw token leaves the server only in this response.
Response token_pair(Context& context, const std::string& user_id, const std::string& refresh_token) {
  return Response::json({{"accessToken", context.access_tokens.issue(user_id, jwt::unix_now())},
                         {"refreshToken", refresh_token},
                         {"user", auth_user(context, user_id)}});
}

// Expiries are ISO text and are compared as strings with iso_now(), so both must keep the same
// format and time zone for the order to be right.
std::string refresh_expiry() { return store::iso_from_unix(jwt::unix_now() + kRefreshLifetimeSeconds); }

// Starts a session: a new refresh-token family.
Response new_session(Context& context, const std::string& user_id) {
  auto refresh_token = auth::RefreshTokens::first();
  // Only the SHA-256 of the token is stored; the raw value is kept just long enough to be returned
  // below.
  store::SessionRepository(context.db)
      .insert(crypto::random_uuid(), user_id, crypto::sha256_hex(refresh_token), refresh_expiry());
  return token_pair(context, user_id, refresh_token);
}

Json verified_id_token(Context& context, const Body& body) {
  auto id_token = body.member("idToken", "Mã đăng nhập Google").required_text(kMaxTokenLength, "Thiếu mã đăng nhập Google.");
  auto result = context.id_tokens.verify(id_token, jwt::unix_now());
  if (!result.claims) {
    throw ApiError(400, "Mã đăng nhập Google không hợp lệ hoặc đã hết hạn. Vui lòng đăng nhập lại.");
  }
  return *result.claims;
}

// Signs in existing staff and creates no account; that happens in accept_invite. An unknown
// address and a known user without a clinic get the same 403.
Response sign_in(Context& context, const Request& request) {
  auto body = Body::of(request);
  auto required_role = body.member("requiredRole", "Vai trò yêu cầu").one_of(kStaffRoles).value_or("");
  auto claims = verified_id_token(context, body);
  // Lower-cased as in accept_invite, so the lookup matches the form in which new users are created
  // there.
  auto email = lower(claims["email"].get<std::string>());

  store::UserRepository users(context.db);
  auto user = users.find_by_email(email);
  auto memberships = user ? store::StaffRepository(context.db).memberships_of(user->id)
                          : std::vector<store::Membership>{};
  // Also guards the uses of user below: an unknown address gives an empty list and stops here, so
  // past this point user is set.
  if (memberships.empty()) {
    throw ApiError(403, "Tài khoản " + email +
                            " chưa thuộc phòng khám nào trên Ternova. Vui lòng liên hệ chủ phòng khám để được mời.");
  }
  // Holding the role at one clinic is enough, even if the user's other memberships have different
  // roles.
  if (!required_role.empty() &&
      std::none_of(memberships.begin(), memberships.end(),
                   [&](const store::Membership& m) { return m.staff_role == required_role; })) {
    throw ApiError(403, "Tài khoản của bạn không có vai trò phù hợp để đăng nhập.");
  }
  // Fills in the Google picture only while no avatar is set, so an uploaded one survives later
  // sign-ins.
  if (!user->avatar_url && claims["picture"].is_string()) {
    users.update_avatar(user->id, claims["picture"].get<std::string>());
  }
  return new_session(context, user->id);
}

Response refresh(Context& context, const Request& request) {
  auto presented = refresh_token_member(Body::of(request));
  store::SessionRepository sessions(context.db);
  auto stored = presented.empty() ? std::nullopt : sessions.find_by_hash(crypto::sha256_hex(presented));
  if (!stored) throw ApiError(400, "Phiên đăng nhập không hợp lệ. Vui lòng đăng nhập lại.");
  if (stored->revoked) throw ApiError(400, "Phiên đăng nhập đã kết thúc. Vui lòng đăng nhập lại.");
  // The successor is computed from the presented token and must come out the same each time: the
  // grace path below recomputes it to hand a second tab the same token, though only its hash is
  // stored.
  const auto successor = context.refresh_tokens.successor_of(presented);
  const auto successor_hash = crypto::sha256_hex(successor);
  if (!stored->used) {
    // A token whose expiry equals the current time already counts as expired.
    if (stored->expires_at <= store::iso_now()) {
      throw ApiError(400, "Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.");
    }
    // A false result means the token was no longer unused when the rotation ran, so the row is
    // read again and judged as a used token.
    if (sessions.rotate(*stored, successor_hash, refresh_expiry())) {
      return token_pair(context, stored->user_id, successor);
    }
    stored = sessions.find_by_hash(crypto::sha256_hex(presented));  // a concurrent refresh won
  }
  // Tabs share one stored token, so two of them renewing together present it twice: moments
  // after the rotation the second one gets the same successor.
  if (stored && !stored->revoked && stored->used_at >= store::iso_from_unix(jwt::unix_now() - kRotationGraceSeconds)) {
    // With a rotation at 12:00:00, a repeat at 12:00:07 compares against 11:59:57 and gets here;
    // one at 12:00:11 compares against 12:00:01 and ends the family instead. The successor must
    // itself still be stored and not revoked.
    auto next = sessions.find_by_hash(successor_hash);
    if (next && !next->revoked) return token_pair(context, stored->user_id, successor);
  }
  // A token retired longer ago came back: someone else may hold the family, so end all of it.
  if (stored) sessions.revoke_family(stored->family_id);
  throw ApiError(400, "Phiên đăng nhập đã bị thu hồi vì lý do an toàn. Vui lòng đăng nhập lại.");
}

// Needs no access token: holding the refresh token identifies the session. A missing or unknown
// token still answers 204, so signing out twice does no harm.
Response logout(Context& context, const Request& request) {
  auto body = Body::of(request);
  auto presented = refresh_token_member(body);
  const bool all_devices = body.member("allDevices", "Đăng xuất mọi thiết bị").boolean().value_or(false);
  store::SessionRepository sessions(context.db);
  if (auto stored = presented.empty() ? std::nullopt : sessions.find_by_hash(crypto::sha256_hex(presented))) {
    if (all_devices) {
      sessions.revoke_user(stored->user_id);
    } else {
      // Ends the tokens descended from this one sign-in and leaves the user's other sessions
      // running.
      sessions.revoke_family(stored->family_id);
    }
  }
  return Response::no_content();
}

Response update_profile(Context& context, const Request& request) {
  auto user_id = context.require_user(request);
  auto name = Body::of(request).member("fullName", "Họ và tên").required_text(kMaxNameLength, "Vui lòng nhập họ và tên");
  store::UserRepository(context.db).update_name(user_id, name);
  return Response::json(auth_user(context, user_id));
}

Response upload_avatar(Context& context, const Request& request) {
  auto user_id = context.require_user(request);
  auto path = context.save_image_upload(request, "avatars", user_id);
  store::UserRepository users(context.db);
  // The new file is saved before the row points to it, and the old one is discarded only after the
  // transaction, so a failed update leaves the previous avatar in place. The replaced value may be
  // empty or a Google picture address stored at sign-in.
  auto replaced = context.db.transaction([&] {
    auto before = users.find(user_id)->avatar_url;
    users.update_avatar(user_id, path);
    return before;
  });
  context.discard_upload(replaced);
  return Response::json(auth_user(context, user_id));
}

std::optional<store::StaffInvite> find_invite(Context& context, const std::string& token) {
  // Turns away empty and oversized tokens before any hashing or query; the preview token comes
  // straight from the path, with no length check before this one.
  if (token.empty() || token.size() > kMaxInviteToken) return std::nullopt;
  return store::StaffRepository(context.db).find_invite_by_token_hash(crypto::sha256_hex(token));
}

bool invite_usable(const store::StaffInvite& invite) {
  return invite.status == "PENDING" && invite.expires_at > store::iso_now();
}

// Needs no sign-in. An expired or already accepted invitation still answers with its details and
// valid set to false; only an unknown token gives 404.
Response invite_preview(Context& context, const Request& request) {
  auto invite = find_invite(context, request.param("token"));
  if (!invite) throw ApiError(404, "Lời mời không tồn tại.");
  return Response::json({{"providerName", invite->provider_name},
                         {"email", invite->email},
                         {"staffRole", invite->staff_role},
                         {"valid", invite_usable(*invite)}});
}

Response accept_invite(Context& context, const Request& request) {
  auto body = Body::of(request);
  auto invite = find_invite(context, body.member("token", "Mã lời mời").text(kMaxInviteToken).value_or(""));
  // Checked before the ID token is verified, so a dead invitation is reported first.
  if (!invite || !invite_usable(*invite)) {
    throw ApiError(400, "Lời mời không còn hiệu lực. Hãy liên hệ chủ phòng khám để được mời lại.");
  }
  auto claims = verified_id_token(context, body);
  auto email = lower(claims["email"].get<std::string>());
  // Both sides are lower-cased, so a difference in letter case alone does not reject the invited
  // person.
  if (email != lower(invite->email)) {
    throw ApiError(403, "Lời mời này dành cho " + invite->email + ". Vui lòng đăng nhập bằng đúng tài khoản được mời.");
  }
  // User, invitation and membership change together: when marking the invitation fails, the
  // exception leaves the transaction, so a user created a moment earlier must not remain.
  auto user_id = context.db.transaction([&] {
    store::UserRepository users(context.db);
    store::StaffRepository staff(context.db);
    auto user = users.find_by_email(email);
    if (!user) {
      auto name =
          claims["name"].is_string() ? trimmed(claims["name"].get<std::string>()) : std::string();
      std::optional<std::string> picture;
      if (claims["picture"].is_string()) picture = claims["picture"].get<std::string>();
      user = users.create(email, name.empty() ? email.substr(0, email.find('@')) : name, picture);
    }
    // The earlier check ran outside the transaction, so this result decides when two requests
    // accept the same invitation at once.
    if (!staff.mark_invite_accepted(invite->id)) {
      throw ApiError(400, "Lời mời không còn hiệu lực. Hãy liên hệ chủ phòng khám để được mời lại.");
    }
    // Someone who already works at the clinic keeps their role; the invitation is used up.
    if (!staff.role_in(invite->provider_id, user->id)) {
      staff.add_member(invite->provider_id, user->id, invite->staff_role);
    }
    return user->id;
  });
  return new_session(context, user_id);
}

}  // namespace

// The handlers keep a pointer to context, so it must outlive the router. The routes marked
// public_json do not call require_user; their handlers rely on a token in the body instead.
void register_auth_routes(http::Router& router, Context& context) {
  Context* c = &context;
  router.add(Verb::post, "/api/v1/auth/google", [c](Request& r) { return sign_in(*c, r); },
             http::BodyRule::public_json());
  router.add(Verb::post, "/api/v1/auth/refresh", [c](Request& r) { return refresh(*c, r); },
             http::BodyRule::public_json());
  router.add(Verb::post, "/api/v1/auth/logout", [c](Request& r) { return logout(*c, r); },
             http::BodyRule::public_json());
  router.add(Verb::get, "/api/v1/auth/me", [c](Request& r) { return Response::json(auth_user(*c, c->require_user(r))); });
  router.add(Verb::patch, "/api/v1/auth/profile", [c](Request& r) { return update_profile(*c, r); });
  router.add(Verb::post, "/api/v1/auth/avatar", [c](Request& r) { return upload_avatar(*c, r); }, kImageUpload);
  router.add(Verb::get, "/api/v1/auth/staff-invites/{token}", [c](Request& r) { return invite_preview(*c, r); });
  router.add(Verb::post, "/api/v1/auth/staff-invites/accept", [c](Request& r) { return accept_invite(*c, r); },
             http::BodyRule::public_json());
}

}  // namespace ternova::service::api
