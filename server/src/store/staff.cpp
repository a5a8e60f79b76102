/*
 * Manages who works at a clinic and the invitations that bring people in. A membership ties a user
 * to a clinic with a role and has its own id, which role changes and removals use. Both of those
 * count owners in the same transaction as their write, so neither takes away a clinic's last
 * owner. An invite starts with the status its creator gives it and can leave PENDING once, either
 * accepted or revoked; accepting it adds no membership by itself, which is the job of add_member.
 */
#include "store/staff.h"

#include "auth/crypto.h"
#include "store/time.h"

namespace ternova::service::store {

std::vector<Membership> StaffRepository::memberships_of(const std::string& user_id) {
  std::vector<Membership> out;
  db_.query(
      R"sql(SELECT s.provider_id, p.name, s.staff_role
      FROM provider_staff s
      JOIN providers p ON p.id = s.provider_id
      WHERE s.user_id = ?
      ORDER BY s.created_at, s.rowid)sql",
      {user_id}, [&](const Row& row) { out.push_back({row.text(0), row.text(1), row.text(2)}); });
  return out;
}

// Empty when the user is not a member of this clinic.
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
      "INSERT INTO provider_staff (id, provider_id, user_id, staff_role, created_at) VALUES (?, ?, ?, ?, ?)",
      {crypto::random_uuid(), provider_id, user_id, role, iso_now()});
}

void StaffRepository::create_invite(const StaffInvite& invite, const std::string& token,
                                    const std::optional<std::string>& invited_by,
                                    const std::string& created_at) {
  // The hash is what find_invite_by_token_hash searches by. The token itself is kept beside it so
  // pending_invites can return it, and is cleared once the invite is accepted or revoked.
  db_.execute(
      R"sql(INSERT INTO staff_invites (id, provider_id, email, staff_role, token_hash, token, status,
          invited_by, created_at, expires_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
      {invite.id, invite.provider_id, invite.email, invite.staff_role, crypto::sha256_hex(token),
       token, invite.status, optional(invited_by), created_at, invite.expires_at});
}

// Finds an invite whatever its status or age, so the caller has to check status and expires_at
// before acting on it.
std::optional<StaffInvite> StaffRepository::find_invite_by_token_hash(const std::string& token_hash) {
  std::optional<StaffInvite> invite;
  db_.query(
      R"sql(SELECT i.id, i.provider_id, p.name, i.email, i.staff_role, i.status, i.expires_at
      FROM staff_invites i
      JOIN providers p ON p.id = i.provider_id
      WHERE i.token_hash = ?)sql",
      {token_hash}, [&](const Row& row) {
        invite = StaffInvite{row.text(0), row.text(1), row.text(2), row.text(3),
                             row.text(4), row.text(5), row.text(6)};
      });
  return invite;
}

bool StaffRepository::mark_invite_accepted(const std::string& invite_id) {
  return db_.transaction([&] {
    // Only a PENDING invite changes, so a second acceptance, or one after a revocation, matches no
    // row and returns false. Expiry is not part of the condition.
    db_.execute(
        "UPDATE staff_invites SET status = 'ACCEPTED', accepted_at = ?, token = NULL WHERE id = ? AND status = 'PENDING'",
        {iso_now(), invite_id});
    return db_.changes() == 1;
  });
}

std::vector<StaffMember> StaffRepository::members_of(const std::string& provider_id) {
  std::vector<StaffMember> out;
  // The comparison with 'OWNER' yields 0 for owners and 1 for everyone else, so owners sort first,
  // and names are ordered without regard to ASCII case within each group.
  db_.query(
      R"sql(SELECT s.id, u.id, u.full_name, u.email, s.staff_role, u.avatar_url
      FROM provider_staff s
      JOIN users u ON u.id = s.user_id
      WHERE s.provider_id = ?
      ORDER BY s.staff_role <> 'OWNER', u.full_name COLLATE NOCASE, s.created_at)sql",
      {provider_id}, [&](const Row& row) {
        out.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.optional_text(5)});
      });
  return out;
}

namespace {

// Takes the membership's id, unlike role_in, which takes the user's. Requiring the clinic as well
// makes another clinic's membership look like a missing one.
std::optional<std::string> member_role(Database& db, const std::string& provider_id, const std::string& staff_id) {
  std::optional<std::string> role;
  db.query("SELECT staff_role FROM provider_staff WHERE provider_id = ? AND id = ?", {provider_id, staff_id},
           [&](const Row& row) { role = row.text(0); });
  return role;
}

std::int64_t owner_count(Database& db, const std::string& provider_id) {
  std::int64_t count = 0;
  db.query("SELECT COUNT(*) FROM provider_staff WHERE provider_id = ? AND staff_role = 'OWNER'", {provider_id},
           [&](const Row& row) { count = row.integer(0); });
  return count;
}

}  // namespace

MemberChange StaffRepository::change_role(const std::string& provider_id, const std::string& staff_id,
                                          const std::string& role) {
  return db_.transaction([&] {
    auto current = member_role(db_, provider_id, staff_id);
    if (!current) return MemberChange::kNotFound;
    // Only taking the role from an owner needs the count. With two owners, demoting the first sees
    // a count of 2 and goes ahead; demoting the other then sees 1 and returns kLastOwner. Setting
    // an owner to OWNER again passes.
    if (*current == "OWNER" && role != "OWNER" && owner_count(db_, provider_id) <= 1) return MemberChange::kLastOwner;
    db_.execute("UPDATE provider_staff SET staff_role = ? WHERE provider_id = ? AND id = ?",
                {role, provider_id, staff_id});
    return MemberChange::kDone;
  });
}

MemberRemoval StaffRepository::remove_member(const std::string& provider_id, const std::string& staff_id) {
  // The return type is spelled out because the braced returns below give the compiler nothing to
  // deduce it from.
  return db_.transaction([&]() -> MemberRemoval {
    auto current = member_role(db_, provider_id, staff_id);
    if (!current) return {MemberChange::kNotFound, {}};
    if (*current == "OWNER" && owner_count(db_, provider_id) <= 1) return {MemberChange::kLastOwner, {}};
    MemberRemoval removal{MemberChange::kDone, {}};
    // RETURNING hands back the user behind the deleted membership in the same statement, since the
    // caller only supplied the membership's id.
    db_.query("DELETE FROM provider_staff WHERE provider_id = ? AND id = ? RETURNING user_id",
              {provider_id, staff_id}, [&](const Row& row) { removal.user_id = row.text(0); });
    return removal;
  });
}

// A user with this email who belongs only to other clinics is not found.
std::optional<StaffMember> StaffRepository::member_by_email(const std::string& provider_id, const std::string& email) {
  std::optional<StaffMember> member;
  db_.query(
      R"sql(SELECT s.id, u.id, u.full_name, u.email, s.staff_role, u.avatar_url
      FROM provider_staff s
      JOIN users u ON u.id = s.user_id
      WHERE s.provider_id = ? AND u.email = ?)sql",
      {provider_id, email}, [&](const Row& row) {
        member = StaffMember{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.optional_text(5)};
      });
  return member;
}

std::vector<PendingInvite> StaffRepository::pending_invites(const std::string& provider_id, const std::string& now) {
  std::vector<PendingInvite> out;
  // Expiry is compared as text, so now must have the same timestamp format as the stored
  // expires_at for the order to be chronological. An invite expiring exactly at now is already
  // left out. Expired invites keep their PENDING status and are merely filtered here.
  db_.query(
      R"sql(SELECT id, email, staff_role, expires_at, token
      FROM staff_invites
      WHERE provider_id = ? AND status = 'PENDING' AND expires_at > ?
      ORDER BY created_at DESC, rowid DESC)sql",
      {provider_id, now}, [&](const Row& row) {
        out.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.optional_text(4)});
      });
  return out;
}

bool StaffRepository::revoke_invite(const std::string& provider_id, const std::string& invite_id) {
  return db_.transaction([&] {
    // The clinic's id keeps one clinic from revoking another's invite. An invite already accepted
    // or revoked is left as it is and gives false.
    db_.execute(
        "UPDATE staff_invites SET status = 'REVOKED', token = NULL WHERE id = ? AND provider_id = ? AND status = 'PENDING'",
        {invite_id, provider_id});
    return db_.changes() == 1;
  });
}

}  // namespace ternova::service::store
