// Bookings of pets at clinics and the services each booking names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/page.h"

namespace ternova::service::store {

// Starts with the columns the customer screens read; the booking flow adds its own columns in
// later migrations.
inline constexpr const char* kAppointmentsSchema = R"sql(
CREATE TABLE appointments (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  pet_id TEXT NOT NULL REFERENCES pets(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  requested_at TEXT NOT NULL,
  confirmed_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX appointments_pet ON appointments (pet_id, provider_id);
CREATE INDEX appointments_customer ON appointments (customer_id);
CREATE TABLE appointment_services (
  appointment_id TEXT NOT NULL REFERENCES appointments(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  price INTEGER NOT NULL DEFAULT 0,
  category TEXT,
  PRIMARY KEY (appointment_id, position)
);
)sql";

// The owner's name for a booking without any service named.
inline constexpr const char* kDefaultServiceType = "Khám tổng quát";

struct HistoryEntry {
  std::string id;
  std::string status;
  std::string date;
};

struct ServiceEntry {
  std::string id;
  std::string date;
  std::string type;
  std::string status;
};

class AppointmentRepository {
 public:
  explicit AppointmentRepository(Database& db) : db_(db) {}

  // Bookings of the pet at this clinic, newest first, each named by its services.
  Page<ServiceEntry> service_history(const std::string& provider_id, const std::string& pet_id,
                                     std::int64_t page, std::int64_t size);
  // Each pet's bookings at the clinic that holds its owner's record, newest first, by pet id.
  std::map<std::string, std::vector<HistoryEntry>> bookings_of_pets(
      const std::vector<std::string>& pet_ids);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
