/*
 * Reads and writes two linked tables: the catalogue in services and each clinic's settings in
 * provider_services. Reads that combine both share one column list and one row mapper. Writes to a
 * clinic's settings go through a single upsert, which the custom-service methods also call inside
 * their own transactions, so a service and its settings are stored together or not at all. Queries
 * made for a clinic carry its id in their conditions, which keeps one clinic from reaching
 * another's rows.
 */
#include "store/services.h"

#include "auth/crypto.h"
#include "store/time.h"

namespace ternova::service::store {

namespace {

// clinic_service reads these by position: 0 to 4 are the catalogue entry, 5 to 10 the
// configuration. Change the order here and there together. Any query using the list must alias
// services as s and provider_services as ps.
constexpr const char* kClinicServiceColumns = R"sql(
    s.id, s.provider_id, s.name, s.description, s.category, ps.id, ps.price, ps.price_type,
    ps.duration_minutes, ps.commission_rate, ps.is_active
)sql";

ClinicService clinic_service(const Row& row) {
  ClinicService out;
  out.entry = {row.text(0), row.optional_text(1), row.text(2), row.optional_text(3), row.text(4)};
  out.provider_service_id = row.optional_text(5);
  // With a left join that found no configuration, every ps column is null. The id is tested first
  // because the other columns can only be read as plain values when the row exists; otherwise
  // settings stays empty.
  if (out.provider_service_id) {
    out.settings = ServiceSettings{row.integer(6), row.text(7), row.integer(8), row.optional_real(9).value_or(0),
                                   row.integer(10) != 0};
  }
  return out;
}

}  // namespace

std::vector<ClinicService> ServiceRepository::list_for(const std::string& provider_id) {
  std::vector<ClinicService> out;
  // The clinic's id belongs in the join condition as well as in WHERE. Were ps.provider_id tested
  // in WHERE instead, templates the clinic has not configured would drop out of the list rather
  // than appear without settings.
  db_.query(std::string("SELECT ") + kClinicServiceColumns +
                R"sql(FROM services s
                LEFT JOIN provider_services ps ON ps.service_id = s.id AND ps.provider_id = ?
                WHERE s.provider_id IS NULL OR s.provider_id = ?
                ORDER BY s.created_at, s.rowid)sql",
            {provider_id, provider_id}, [&](const Row& row) { out.push_back(clinic_service(row)); });
  return out;
}

// Another clinic's custom service gives the same empty result as an unknown id.
std::optional<CatalogueEntry> ServiceRepository::usable_entry(const std::string& provider_id,
                                                              const std::string& service_id) {
  std::optional<CatalogueEntry> entry;
  db_.query(
      R"sql(SELECT id, provider_id, name, description, category
      FROM services
      WHERE id = ? AND (provider_id IS NULL OR provider_id = ?))sql",
      {service_id, provider_id}, [&](const Row& row) {
        entry = CatalogueEntry{row.text(0), row.optional_text(1), row.text(2), row.optional_text(3), row.text(4)};
      });
  return entry;
}

std::optional<ClinicService> ServiceRepository::find_configuration(const std::string& provider_id,
                                                                   const std::string& provider_service_id) {
  std::optional<ClinicService> found;
  db_.query(std::string("SELECT ") + kClinicServiceColumns +
                R"sql(FROM provider_services ps
                JOIN services s ON s.id = ps.service_id
                WHERE ps.id = ? AND ps.provider_id = ?)sql",
            {provider_service_id, provider_id}, [&](const Row& row) { found = clinic_service(row); });
  return found;
}

void ServiceRepository::add_template(const CatalogueEntry& entry) {
  auto now = iso_now();
  db_.execute(
      R"sql(INSERT INTO services (id, provider_id, name, description, category, created_at, updated_at)
      VALUES (?, NULL, ?, ?, ?, ?, ?))sql",
      {entry.id, entry.name, optional(entry.description), entry.category, now, now});
}

std::string ServiceRepository::upsert_configuration(const std::string& provider_id, const std::string& service_id,
                                                    const ServiceSettings& s) {
  return db_.transaction([&] {
    auto now = iso_now();
    // The new UUID and created_at only count when the row is inserted. On a conflict the existing
    // row keeps its id and created_at, and only the settings and updated_at are replaced.
    db_.execute(
        R"sql(INSERT INTO provider_services (id, provider_id, service_id, price, price_type,
            duration_minutes, commission_rate, is_active, created_at, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
        ON CONFLICT (provider_id, service_id) DO UPDATE
        SET price = excluded.price, price_type = excluded.price_type,
            duration_minutes = excluded.duration_minutes, commission_rate = excluded.commission_rate,
            is_active = excluded.is_active, updated_at = excluded.updated_at)sql",
        {crypto::random_uuid(), provider_id, service_id, s.price, s.price_type, s.duration_minutes, s.commission_rate,
         static_cast<std::int64_t>(s.is_active), now, now});
    // The id is read back because the generated one may not have been used: saving settings twice
    // for the same service returns the id from the first save both times.
    std::string id;
    db_.query("SELECT id FROM provider_services WHERE provider_id = ? AND service_id = ?", {provider_id, service_id},
              [&](const Row& row) { id = row.text(0); });
    return id;
  });
}

bool ServiceRepository::set_active(const std::string& provider_id, const std::string& provider_service_id,
                                   bool active) {
  return db_.transaction([&] {
    db_.execute("UPDATE provider_services SET is_active = ?, updated_at = ? WHERE id = ? AND provider_id = ?",
                {static_cast<std::int64_t>(active), iso_now(), provider_service_id, provider_id});
    // Setting the state a configuration already has still updates its row, so false means that no
    // row matched both the id and the clinic.
    return db_.changes() == 1;
  });
}

bool ServiceRepository::remove_configuration(const std::string& provider_id, const std::string& provider_service_id) {
  return db_.transaction([&] {
    // The lookup checks that the configuration belongs to this clinic, which is why the deletes
    // below can go by id alone. It also has to come before them, since it tells whether the entry
    // is a custom service.
    auto found = find_configuration(provider_id, provider_service_id);
    if (!found) return false;
    db_.execute("DELETE FROM provider_services WHERE id = ?", {provider_service_id});
    // A template has no provider_id and stays in the catalogue for the other clinics.
    if (found->entry.provider_id) db_.execute("DELETE FROM services WHERE id = ?", {found->entry.id});
    return true;
  });
}

std::string ServiceRepository::create_custom(const std::string& provider_id, const CatalogueEntry& entry,
                                             const ServiceSettings& settings) {
  return db_.transaction([&] {
    auto id = crypto::random_uuid();
    auto now = iso_now();
    // The id and provider_id inside entry are not read; the row gets a fresh id and the clinic
    // passed in.
    db_.execute(
        R"sql(INSERT INTO services (id, provider_id, name, description, category, created_at, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?))sql",
        {id, provider_id, entry.name, optional(entry.description), entry.category, now, now});
    // This opens a transaction within the current one, so Database::transaction has to accept
    // nested calls.
    upsert_configuration(provider_id, id, settings);
    return id;
  });
}

bool ServiceRepository::update_custom(const std::string& provider_id, const std::string& service_id,
                                      const CatalogueEntry& entry, const ServiceSettings& settings) {
  return db_.transaction([&] {
    db_.execute(
        "UPDATE services SET name = ?, description = ?, category = ?, updated_at = ? WHERE id = ? AND provider_id = ?",
        {entry.name, optional(entry.description), entry.category, iso_now(), service_id, provider_id});
    // A template's provider_id is NULL and never equals the clinic's id, so templates cannot be
    // edited this way. Returning here leaves the settings untouched as well.
    if (db_.changes() != 1) return false;
    upsert_configuration(provider_id, service_id, settings);
    return true;
  });
}

}  // namespace ternova::service::store
