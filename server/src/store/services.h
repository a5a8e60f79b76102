// The service catalogue (shared templates and each clinic's own services) and every clinic's
// configuration of them: price, price type, duration, staff commission and on/off state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace ternova::service::store {

// A catalogue row without a clinic is a template every clinic may switch on; a row with one is
// that clinic's custom service. Staff memberships get an identifier of their own here too, so
// role changes and removals address the membership rather than the person.
inline constexpr const char* kServicesAndStaffIdsSchema = R"sql(
CREATE TABLE services (
  id TEXT PRIMARY KEY,
  provider_id TEXT REFERENCES providers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  category TEXT NOT NULL CHECK (category IN
    ('CHECKUP', 'VACCINE', 'GROOMING', 'BOARDING', 'LAB_TEST', 'HOME_VISIT', 'TRANSPORT', 'OTHER')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX services_provider ON services (provider_id);
CREATE TABLE provider_services (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  service_id TEXT NOT NULL REFERENCES services(id) ON DELETE CASCADE,
  price INTEGER NOT NULL CHECK (price >= 0),
  price_type TEXT NOT NULL CHECK (price_type IN ('FIXED', 'FROM', 'CONTACT')),
  duration_minutes INTEGER NOT NULL CHECK (duration_minutes > 0),
  commission_rate REAL NOT NULL DEFAULT 0 CHECK (commission_rate BETWEEN 0 AND 1),
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (provider_id, service_id)
);
ALTER TABLE provider_staff ADD COLUMN id TEXT;
UPDATE provider_staff SET id = lower(hex(randomblob(16))) WHERE id IS NULL;
CREATE UNIQUE INDEX provider_staff_id ON provider_staff (id);
ALTER TABLE staff_invites ADD COLUMN token TEXT;
)sql";

struct CatalogueEntry {
  std::string id;
  std::optional<std::string> provider_id;  // set for a clinic's custom service
  std::string name;
  std::optional<std::string> description;
  std::string category;
};

struct ServiceSettings {
  std::int64_t price = 0;
  std::string price_type = "FIXED";
  std::int64_t duration_minutes = 30;
  double commission_rate = 0;
  bool is_active = true;
};

// One catalogue entry as a clinic sees it, with its configuration when it has one.
struct ClinicService {
  CatalogueEntry entry;
  std::optional<std::string> provider_service_id;
  std::optional<ServiceSettings> settings;
};

class ServiceRepository {
 public:
  explicit ServiceRepository(Database& db) : db_(db) {}

  // Every template plus the clinic's own services, each with the clinic's configuration.
  std::vector<ClinicService> list_for(const std::string& provider_id);
  // A catalogue entry the clinic may use: a template or one of its own services.
  std::optional<CatalogueEntry> usable_entry(const std::string& provider_id, const std::string& service_id);
  std::optional<ClinicService> find_configuration(const std::string& provider_id, const std::string& provider_service_id);

  void add_template(const CatalogueEntry& entry);
  // Creates the clinic's configuration of `service_id` or replaces its settings; the id.
  std::string upsert_configuration(const std::string& provider_id, const std::string& service_id,
                                   const ServiceSettings& settings);
  // False when the clinic has no such configuration.
  bool set_active(const std::string& provider_id, const std::string& provider_service_id, bool active);
  // Removes the configuration; a custom service goes from the catalogue with it.
  bool remove_configuration(const std::string& provider_id, const std::string& provider_service_id);

  // A custom service with its configuration, in one step; the catalogue id.
  std::string create_custom(const std::string& provider_id, const CatalogueEntry& entry, const ServiceSettings& settings);
  bool update_custom(const std::string& provider_id, const std::string& service_id, const CatalogueEntry& entry,
                     const ServiceSettings& settings);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
