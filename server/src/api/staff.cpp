// Group `provider/staff`: the clinic's members and their roles, and invitations by e-mail.
// Members read the lists; only the owner invites, revokes, changes roles and removes, and a
// clinic always keeps at least one owner. The invitation goes out by e-mail when a mail server
// is configured; the answer says whether it did, so the link can be shared by hand otherwise.
#include "api/body.h"
#include "api/clinic_rules.h"
#include "auth/crypto.h"
#include "store/providers.h"
#include "store/staff.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

// Seven days, 604800 seconds, added to the current time when an invitation is created.
constexpr std::int64_t kInviteLifetimeSeconds = 7LL * 24 * 3600;
constexpr std::size_t kMaxEmailLength = 254;

// A missing role is an error and gets no default, both for an invitation and for a change of role.
std::string role_member(const Body& body) {
  auto role = body.member("staffRole", "Vai trò").one_of(kStaffRoles);
  if (!role) throw ApiError(400, "Vui lòng chọn vai trò.");
  return *role;
}

// Turns the store's refusals into HTTP errors; other values pass in silence, so a new kind of
// refusal needs its own line here. The last owner gives 409 because the member exists but the
// clinic's state forbids the change.
void check_change(store::MemberChange change) {
  if (change == store::MemberChange::kNotFound) throw ApiError(404, "Không tìm thấy nhân viên trong phòng khám.");
  if (change == store::MemberChange::kLastOwner) {
    throw ApiError(409, "Phòng khám phải còn ít nhất một chủ phòng khám. Hãy chỉ định chủ phòng khám khác trước.");
  }
}

// Serves both the list of pending invitations and the answer to a new one, so the two keep the
// same fields.
Json invite_json(const store::PendingInvite& invite) {
  return {{"id", invite.id},
          {"email", invite.email},
          {"staffRole", invite.staff_role},
          {"expiresAt", invite.expires_at},
          {"token", optional_json(invite.token)}};
}

// The role as the invited person reads it in the mail. A role without a line of its own falls back
// to "Nhân viên", so a new one needs a line here.
const char* role_label(const std::string& role) {
  if (role == "OWNER") return "Chủ phòng khám";
  if (role == "VET") return "Bác sĩ";
  if (role == "RECEPTIONIST") return "Lễ tân";
  return "Nhân viên";
}

// "2026-12-22T08:00:00Z" as 22/12/2026.
std::string day_of(const std::string& iso) {
  // A text too short to hold a full date is returned as it is; without this, substr could throw on
  // it.
  if (iso.size() < 10) return iso;
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Builds the text only; invite sends it. The link is the public URL, "/invite/" and the token, so
// a PendingInvite without its token would give a link that ends at the slash.
mail::Message invitation_mail(const Context& context, const std::string& clinic, const store::PendingInvite& invite) {
  mail::Message message;
  message.to = invite.email;
  message.subject = "Lời mời tham gia " + clinic + " trên Ternova";
  message.body = "Xin chào,\n\n" + clinic + " mời bạn tham gia phòng khám trên Ternova với vai trò " +
                 role_label(invite.staff_role) + ".\n\nMở liên kết sau và đăng nhập bằng tài khoản Google của email này " +
                 "để nhận lời mời (hết hạn ngày " + day_of(invite.expires_at) + "):\n" + context.public_url + "/invite/" +
                 invite.token.value_or("") + "\n\nNếu bạn không chờ lời mời này, hãy bỏ qua email.\n";
  return message;
}

// Works in three steps: check the request, store the invitation in a transaction, then send the
// mail and answer. A refusal in the first two steps means no mail is sent.
Response invite(Context& context, const Request& request) {
  auto scope = context.require_clinic(request);
  require_owner(scope);
  auto body = Body::of(request);
  // Lowered before the checks, since pending invitations are compared with == and the same e-mail
  // in other letter case would otherwise pass as new.
  auto email = lower(body.member("email", "Email").required_text(kMaxEmailLength, "Vui lòng nhập email."));
  if (!valid_email(email)) throw ApiError(400, "Email không đúng định dạng.");
  auto role = role_member(body);

  store::StaffRepository staff(context.db);
  // Both duplicate checks and the insert run in one transaction. An ApiError thrown by a check
  // leaves before create_invite is reached.
  auto created = context.db.transaction([&] {
    if (staff.member_by_email(scope.provider_id, email)) {
      throw ApiError(409, "Người này đã là nhân viên của phòng khám.");
    }
    // One reading serves both to pick the invitations still pending and to record the new one.
    auto now_iso = store::iso_now();
    for (const auto& pending : staff.pending_invites(scope.provider_id, now_iso)) {
      if (pending.email == email) {
        throw ApiError(409, "Đã có lời mời đang chờ cho email này. Hãy copy lại link mời hoặc thu hồi lời mời cũ.");
      }
    }
    auto now = jwt::unix_now();
    auto token = crypto::random_token(32);
    store::StaffInvite invite{crypto::random_uuid(), scope.provider_id, "", email, role, "PENDING",
                              store::iso_from_unix(now + kInviteLifetimeSeconds)};
    staff.create_invite(invite, token, scope.user_id, now_iso);
    // Built from the values just stored, so the answer and the mail need no second read.
    return store::PendingInvite{invite.id, email, role, invite.expires_at, token};
  });
  // Sent after the invitation is stored: a slow or failing mail server never loses it.
  auto clinic = store::ProviderRepository(context.db).find(scope.provider_id);
  auto answer = invite_json(created);
  // The result of sending goes into the answer and does not change the status: the invitation
  // exists, so it is 201 either way. A clinic that is not found appears in the mail as "Phòng
  // khám".
  answer["emailSent"] = context.send_mail(invitation_mail(context, clinic ? clinic->name : "Phòng khám", created));
  return Response::json(answer, 201);
}

}  // namespace

void register_staff_routes(http::Router& router, Context& context) {
  // The handlers keep this pointer after the function returns, so the context must outlive the
  // router.
  Context* c = &context;
  router.add(Verb::get, "/api/v1/provider/staff", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json list = Json::array();
    for (const auto& m : store::StaffRepository(c->db).members_of(scope.provider_id)) {
      list.push_back({{"staffId", m.staff_id},
                      {"userId", m.user_id},
                      {"fullName", m.full_name},
                      {"email", m.email},
                      {"staffRole", m.staff_role},
                      {"avatarUrl", c->url(m.avatar_url)}});
    }
    return Response::json(list);
  });

  router.add(Verb::get, "/api/v1/provider/staff/invites", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json list = Json::array();
    for (const auto& invite : store::StaffRepository(c->db).pending_invites(scope.provider_id, store::iso_now())) {
      list.push_back(invite_json(invite));
    }
    return Response::json(list);
  });

  router.add(Verb::post, "/api/v1/provider/staff/invite", [c](Request& r) { return invite(*c, r); });

  router.add(Verb::delete_, "/api/v1/provider/staff/invites/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    // An invitation that the store could not revoke for this clinic answers 404.
    if (!store::StaffRepository(c->db).revoke_invite(scope.provider_id, r.param("id"))) {
      throw ApiError(404, "Không tìm thấy lời mời đang chờ.");
    }
    return Response::no_content();
  });

  router.add(Verb::patch, "/api/v1/provider/staff/{staffId}/role", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto role = role_member(Body::of(r));
    // The store decides whether the clinic would lose its last owner; check_change turns that
    // outcome into the 409.
    check_change(store::StaffRepository(c->db).change_role(scope.provider_id, r.param("staffId"), role));
    return Response::no_content();
  });

  router.add(Verb::delete_, "/api/v1/provider/staff/{staffId}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto removal = store::StaffRepository(c->db).remove_member(scope.provider_id, r.param("staffId"));
    // Throws when nobody was removed, so the call below runs only after a real removal.
    check_change(removal.change);
    // The path names the staff id, while this call needs the user id, which is why remove_member
    // returns it with the outcome.
    c->membership_ended(removal.user_id);
    return Response::no_content();
  });
}

}  // namespace ternova::service::api
