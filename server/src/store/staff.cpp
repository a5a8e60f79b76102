#include "store/staff.h"

#include "store/time.h"

namespace ternova::service::store {

std::vector<Membership> StaffRepository::memberships_of(const std::string& user_id) {
  std::vector<Membership> out;
  db_.query(
      "SELECT s.provider_id, p.name, s.staff_role FROM provider_staff s "
      "JOIN providers p ON p.id = s.provider_id WHERE s.user_id = ? ORDER BY s.created_at, s.rowid",
      {user_id}, [&](const Row& row) { out.push_back({row.text(0), row.text(1), row.text(2)}); });
  return out;
}

std::optional<std::string> StaffRepository::role_in(const std::string& provider_id,
                                                    const std::string& user_id) {
  std::optional<std::string> role;
  db_.query("SELECT staff_role FROM provider_staff WHERE provider_id = ? AND user_id = ?",
            {provider_id, user_id}, [&](const Row& row) { role = row.text(0); });
  return role;
}

void StaffRepository::add_member(const std::string& provider_id, const std::string& user_id,
                                 const std::string& role) {
  db_.execute(
      "INSERT INTO provider_staff (provider_id, user_id, staff_role, created_at) VALUES (?, ?, ?, ?)",
      {provider_id, user_id, role, iso_now()});
}

void StaffRepository::create_invite(const StaffInvite& invite, const std::string& token_hash,
                                    const std::optional<std::string>& invited_by,
                                    const std::string& created_at) {
  db_.execute(
      "INSERT INTO staff_invites (id, provider_id, email, staff_role, token_hash, status, invited_by, "
      "created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {invite.id, invite.provider_id, invite.email, invite.staff_role, token_hash, invite.status,
       invited_by ? Value(*invited_by) : Value(nullptr), created_at, invite.expires_at});
}

std::optional<StaffInvite> StaffRepository::find_invite_by_token_hash(const std::string& token_hash) {
  std::optional<StaffInvite> invite;
  db_.query(
      "SELECT i.id, i.provider_id, p.name, i.email, i.staff_role, i.status, i.expires_at "
      "FROM staff_invites i JOIN providers p ON p.id = i.provider_id WHERE i.token_hash = ?",
      {token_hash}, [&](const Row& row) {
        invite = StaffInvite{row.text(0), row.text(1), row.text(2), row.text(3),
                             row.text(4), row.text(5), row.text(6)};
      });
  return invite;
}

bool StaffRepository::mark_invite_accepted(const std::string& invite_id) {
  return db_.transaction([&] {
    db_.execute(
        "UPDATE staff_invites SET status = 'ACCEPTED', accepted_at = ? WHERE id = ? AND status = 'PENDING'",
        {iso_now(), invite_id});
    return db_.changes() == 1;
  });
}

}  // namespace ternova::service::store
