/*
 * Describes a clinic with its weekly hours and the repository that stores them. The optional
 * fields map to columns that may be NULL.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

struct WorkingDay {
  // The table accepts 1 to 7 and one row per day for a clinic.
  int day_of_week = 1;
  bool is_closed = false;
  std::optional<std::string> open_time, close_time, lunch_start, lunch_end;
};

struct Provider {
  std::string id;
  std::string name;
  std::optional<std::string> email, phone, tax_code, address, province, district;
  std::optional<double> latitude, longitude;
  std::optional<std::string> logo_url;
  bool is_verified = false;
  std::string provider_type = "VET_CLINIC";
  std::vector<WorkingDay> working_hours;
};

class ProviderRepository {
 public:
  // Keeps a reference to the database, which must outlive the repository.
  explicit ProviderRepository(Database& db) : db_(db) {}
  std::optional<Provider> find(const std::string& id);
  void create(const Provider& provider);
  void replace_working_hours(const std::string& provider_id, const std::vector<WorkingDay>& days);
  // The editable profile fields (name, contacts, address, coordinates) from `p`.
  void update_profile(const Provider& p);
  void update_logo(const std::string& provider_id, const std::string& logo_url);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
