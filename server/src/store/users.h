/*
 * Declares a user record and the repository that loads and stores it through a Database held by
 * reference, which must outlive the repository. Lookups yield nothing when no user matches.
 */
#pragma once

#include <optional>
#include <string>

#include "store/database.h"

namespace ternova::service::store {

struct User {
  std::string id;
  std::string email;
  std::string full_name;
  std::optional<std::string> phone;
  std::optional<std::string> avatar_url;
};

class UserRepository {
 public:
  explicit UserRepository(Database& db) : db_(db) {}
  std::optional<User> find(const std::string& id);
  std::optional<User> find_by_email(const std::string& email);
  User create(const std::string& email, const std::string& full_name,
              const std::optional<std::string>& avatar_url, const std::optional<std::string>& phone = {},
              const std::optional<std::string>& id = {});
  void update_name(const std::string& id, const std::string& full_name);
  void update_avatar(const std::string& id, const std::string& avatar_url);

 private:
  // The statement must take one parameter and select id, email, full_name, phone and avatar_url in
  // that order.
  std::optional<User> find_where(const char* sql, const std::string& key);
  Database& db_;
};

}  // namespace ternova::service::store
