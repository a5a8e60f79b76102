#include "store/appointments.h"

namespace ternova::service::store {

Page<ServiceEntry> AppointmentRepository::service_history(const std::string& provider_id,
                                                          const std::string& pet_id,
                                                          std::int64_t page, std::int64_t size) {
  Page<ServiceEntry> out;
  db_.query("SELECT COUNT(*) FROM appointments WHERE provider_id = ? AND pet_id = ?",
            {provider_id, pet_id}, [&](const Row& row) { out.total = row.integer(0); });
  db_.query(R"sql(
      SELECT a.id, COALESCE(a.confirmed_at, a.requested_at), a.status,
             (SELECT group_concat(name, ', ') FROM (SELECT s.name FROM appointment_services s
                WHERE s.appointment_id = a.id ORDER BY s.position))
      FROM appointments a
      WHERE a.provider_id = ? AND a.pet_id = ?
      ORDER BY COALESCE(a.confirmed_at, a.requested_at) DESC, a.id
      LIMIT ? OFFSET ?)sql",
            {provider_id, pet_id, size, page * size}, [&](const Row& row) {
              out.items.push_back({row.text(0), row.text(1),
                                   row.optional_text(3).value_or(kDefaultServiceType),
                                   row.text(2)});
            });
  return out;
}

std::map<std::string, std::vector<HistoryEntry>> AppointmentRepository::bookings_of_pets(
    const std::vector<std::string>& pet_ids) {
  std::map<std::string, std::vector<HistoryEntry>> by_pet;
  if (pet_ids.empty()) return by_pet;
  db_.query(R"sql(
      SELECT a.pet_id, a.id, a.status, COALESCE(a.confirmed_at, a.requested_at)
      FROM appointments a
      JOIN pets p ON p.id = a.pet_id
      JOIN customers c ON c.id = p.customer_id
      WHERE a.pet_id IN (SELECT value FROM json_each(?)) AND a.provider_id = c.provider_id
      ORDER BY COALESCE(a.confirmed_at, a.requested_at) DESC)sql",
            {json_list(pet_ids)}, [&](const Row& row) {
              by_pet[row.text(0)].push_back({row.text(1), row.text(2), row.text(3)});
            });
  return by_pet;
}

}  // namespace ternova::service::store
