/*
 * Loads and saves clinics, whose data is split between a providers row and up to seven
 * working-hours rows. find joins the two into one Provider, and create writes both in one
 * transaction. Later edits go through separate methods for profile, logo and hours, so each leaves
 * the other parts as they were.
 */
#include "store/providers.h"

#include "store/time.h"

namespace ternova::service::store {

std::optional<Provider> ProviderRepository::find(const std::string& id) {
  std::optional<Provider> provider;
  // The callback reads columns by position, so a column added to the SELECT must keep these
  // indexes in step.
  db_.query(
      R"sql(SELECT id, name, email, phone, tax_code, address, province, district, latitude, longitude,
          logo_url, is_verified, provider_type
      FROM providers
      WHERE id = ?)sql",
      {id}, [&](const Row& row) {
        Provider p;
        p.id = row.text(0);
        p.name = row.text(1);
        p.email = row.optional_text(2);
        p.phone = row.optional_text(3);
        p.tax_code = row.optional_text(4);
        p.address = row.optional_text(5);
        p.province = row.optional_text(6);
        p.district = row.optional_text(7);
        p.latitude = row.optional_real(8);
        p.longitude = row.optional_real(9);
        p.logo_url = row.optional_text(10);
        p.is_verified = row.integer(11) != 0;
        p.provider_type = row.text(12);
        provider = std::move(p);
      });
  // An unknown id ends here, because the next callback writes through provider and needs it to
  // hold a value.
  if (!provider) return provider;
  db_.query(
      R"sql(SELECT day_of_week, is_closed, open_time, close_time, lunch_start, lunch_end
      FROM provider_working_hours
      WHERE provider_id = ?
      ORDER BY day_of_week)sql",
      {id}, [&](const Row& row) {
        provider->working_hours.push_back({static_cast<int>(row.integer(0)), row.integer(1) != 0,
                                           row.optional_text(2), row.optional_text(3),
                                           row.optional_text(4), row.optional_text(5)});
      });
  return provider;
}

// replace_working_hours opens its own transaction inside this one, so db_.transaction has to
// accept nesting. The clinic row goes in first because the hours rows reference it.
void ProviderRepository::create(const Provider& p) {
  auto now = iso_now();
  db_.transaction([&] {
    db_.execute(
        R"sql(INSERT INTO providers (id, name, email, phone, tax_code, address, province, district,
            latitude, longitude, logo_url, is_verified, provider_type, created_at, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
        {p.id, p.name, optional(p.email), optional(p.phone), optional(p.tax_code), optional(p.address),
         optional(p.province), optional(p.district), optional(p.latitude), optional(p.longitude),
         optional(p.logo_url), static_cast<std::int64_t>(p.is_verified), p.provider_type, now, now});
    replace_working_hours(p.id, p.working_hours);
  });
}

void ProviderRepository::replace_working_hours(const std::string& provider_id,
                                               const std::vector<WorkingDay>& days) {
  // The given days become the whole week: a day left out loses its row, and an empty list clears
  // them all. Each day may appear once, since clinic and day form the primary key, and must lie
  // between 1 and 7. The transaction keeps the delete and the inserts together.
  db_.transaction([&] {
    db_.execute("DELETE FROM provider_working_hours WHERE provider_id = ?", {provider_id});
    for (const auto& day : days) {
      db_.execute(
          R"sql(INSERT INTO provider_working_hours (provider_id, day_of_week, is_closed, open_time,
              close_time, lunch_start, lunch_end)
          VALUES (?, ?, ?, ?, ?, ?, ?))sql",
          {provider_id, static_cast<std::int64_t>(day.day_of_week), static_cast<std::int64_t>(day.is_closed),
           optional(day.open_time), optional(day.close_time), optional(day.lunch_start),
           optional(day.lunch_end)});
    }
  });
}

// Verification, provider type, logo and hours are not written even though p carries them. An id
// that matches no row changes nothing.
void ProviderRepository::update_profile(const Provider& p) {
  db_.execute(
      R"sql(UPDATE providers
      SET name = ?, email = ?, phone = ?, tax_code = ?, address = ?, province = ?, district = ?,
          latitude = ?, longitude = ?, updated_at = ?
      WHERE id = ?)sql",
      {p.name, optional(p.email), optional(p.phone), optional(p.tax_code), optional(p.address), optional(p.province),
       optional(p.district), optional(p.latitude), optional(p.longitude), iso_now(), p.id});
}

void ProviderRepository::update_logo(const std::string& provider_id, const std::string& logo_url) {
  db_.execute("UPDATE providers SET logo_url = ?, updated_at = ? WHERE id = ?", {logo_url, iso_now(), provider_id});
}

}  // namespace ternova::service::store
