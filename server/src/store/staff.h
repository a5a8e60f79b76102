// Clinic memberships (who works where, in which role) and staff invitations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

struct Membership {
  std::string provider_id;
  std::string provider_name;
  std::string staff_role;
};

struct StaffInvite {
  std::string id;
  std::string provider_id;
  std::string provider_name;
  std::string email;
  std::string staff_role;
  std::string status;
  std::string expires_at;
};

struct StaffMember {
  std::string staff_id;
  std::string user_id;
  std::string full_name;
  std::string email;
  std::string staff_role;
  std::optional<std::string> avatar_url;
};

// A pending invitation as the clinic's settings list it, with the link's token.
struct PendingInvite {
  std::string id;
  std::string email;
  std::string staff_role;
  std::string expires_at;
  std::optional<std::string> token;
};

// Outcome of a membership change that must leave the clinic with an owner.
enum class MemberChange { kDone, kNotFound, kLastOwner };

struct MemberRemoval {
  MemberChange change = MemberChange::kNotFound;
  std::string user_id;  // who left, when the removal was done
};

class StaffRepository {
 public:
  explicit StaffRepository(Database& db) : db_(db) {}
  // Ordered by the time the user joined, so the first clinic stays first.
  std::vector<Membership> memberships_of(const std::string& user_id);
  std::optional<std::string> role_in(const std::string& provider_id, const std::string& user_id);
  void add_member(const std::string& provider_id, const std::string& user_id, const std::string& role);

  // Invitations are looked up by the token's hash; the token is kept beside it so the clinic can
  // copy the link again until it is used, and cleared once accepted or revoked.
  void create_invite(const StaffInvite& invite, const std::string& token,
                     const std::optional<std::string>& invited_by, const std::string& created_at);
  std::optional<StaffInvite> find_invite_by_token_hash(const std::string& token_hash);
  // Marks a pending invitation accepted; false when it was no longer pending.
  bool mark_invite_accepted(const std::string& invite_id);

  // The clinic's members, owners first, then by name.
  std::vector<StaffMember> members_of(const std::string& provider_id);
  MemberChange change_role(const std::string& provider_id, const std::string& staff_id, const std::string& role);
  MemberRemoval remove_member(const std::string& provider_id, const std::string& staff_id);
  std::optional<StaffMember> member_by_email(const std::string& provider_id, const std::string& email);

  // Pending invitations that have not expired at `now`, newest first.
  std::vector<PendingInvite> pending_invites(const std::string& provider_id,
                                             const std::string& now);
  // Marks a pending invitation of the clinic revoked; false when there is none.
  bool revoke_invite(const std::string& provider_id, const std::string& invite_id);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
