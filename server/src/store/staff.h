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

class StaffRepository {
 public:
  explicit StaffRepository(Database& db) : db_(db) {}
  // Ordered by the time the user joined, so the first clinic stays first.
  std::vector<Membership> memberships_of(const std::string& user_id);
  std::optional<std::string> role_in(const std::string& provider_id, const std::string& user_id);
  void add_member(const std::string& provider_id, const std::string& user_id, const std::string& role);

  // The invitation token itself is never stored, only its hash.
  void create_invite(const StaffInvite& invite, const std::string& token_hash,
                     const std::optional<std::string>& invited_by, const std::string& created_at);
  std::optional<StaffInvite> find_invite_by_token_hash(const std::string& token_hash);
  // Marks a pending invitation accepted; false when it was no longer pending.
  bool mark_invite_accepted(const std::string& invite_id);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
