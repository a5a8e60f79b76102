// Bookings of pets at clinics: the appointment book with the services each booking names
// (priced when booked), the owner's attachments, and a log of every change with its reason.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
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

// An appointment's time everywhere is confirmed_at, else requested_at; the indexes are on that
// expression so the calendar's range and the list's filters read only the clinic's own rows.
// A booking's medical record is the record whose visit names the booking, so it needs no
// column of its own.
inline constexpr const char* kAppointmentBookSchema = R"sql(
ALTER TABLE appointments ADD COLUMN customer_note TEXT;
ALTER TABLE appointments ADD COLUMN provider_note TEXT;
ALTER TABLE appointments ADD COLUMN price_adjustment_amount INTEGER;
ALTER TABLE appointments ADD COLUMN price_adjustment_reason TEXT;
ALTER TABLE appointments ADD COLUMN assigned_staff_id TEXT REFERENCES users(id) ON DELETE SET NULL;
ALTER TABLE appointments ADD COLUMN record_requested INTEGER NOT NULL DEFAULT 0;
ALTER TABLE appointments ADD COLUMN ai_risk_level TEXT;
ALTER TABLE appointments ADD COLUMN ai_summary TEXT;
ALTER TABLE appointments ADD COLUMN commitment_accepted_at TEXT;
ALTER TABLE appointments ADD COLUMN booked_by TEXT NOT NULL DEFAULT 'CLINIC';
ALTER TABLE appointments ADD COLUMN completed_at TEXT;
ALTER TABLE appointment_services ADD COLUMN provider_service_id TEXT;
CREATE TABLE appointment_attachments (
  id TEXT PRIMARY KEY,
  appointment_id TEXT NOT NULL REFERENCES appointments(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  file_url TEXT NOT NULL,
  file_type TEXT NOT NULL
);
CREATE INDEX appointment_attachments_appointment ON appointment_attachments (appointment_id, position);
CREATE TABLE appointment_changes (
  id INTEGER PRIMARY KEY,
  appointment_id TEXT NOT NULL REFERENCES appointments(id) ON DELETE CASCADE,
  changed_at TEXT NOT NULL,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  action TEXT NOT NULL,
  status TEXT NOT NULL,
  reason TEXT
);
CREATE INDEX appointment_changes_appointment ON appointment_changes (appointment_id, id);
CREATE INDEX appointments_provider_time ON appointments (provider_id, COALESCE(confirmed_at, requested_at));
CREATE INDEX appointments_provider_status_time
  ON appointments (provider_id, status, COALESCE(confirmed_at, requested_at));
CREATE INDEX appointments_customer_status ON appointments (customer_id, status);
CREATE INDEX record_visits_appointment ON record_visits (appointment_id) WHERE appointment_id IS NOT NULL;
)sql";

// SQLite reads a row of the table for each index entry whose expression's columns a query
// names, unless the index holds those columns too: so the time indexes carry them (and the id the
// lists order by), and a week's count, a page's pick and six months of report figures are read
// from the index alone.
inline constexpr const char* kAppointmentTimeIndexesSchema = R"sql(
DROP INDEX appointments_provider_time;
CREATE INDEX appointments_provider_time
  ON appointments (provider_id, COALESCE(confirmed_at, requested_at), id, confirmed_at, requested_at);
DROP INDEX appointments_provider_status_time;
CREATE INDEX appointments_provider_status_time
  ON appointments (provider_id, status, COALESCE(confirmed_at, requested_at), customer_id, assigned_staff_id,
                   services_total, price_adjustment_amount, stock_cost_milli, commission, id, confirmed_at,
                   requested_at);
)sql";

struct BookedService {
  std::optional<std::string> provider_service_id;
  std::string name;
  std::int64_t price = 0;
  std::optional<std::string> category;
};

struct Attachment {
  std::string id;
  std::string file_url;
  std::string file_type;  // "image" for pictures
};

struct Appointment {
  std::string id;
  std::string provider_id;
  std::string status;
  std::string requested_at;
  std::optional<std::string> confirmed_at;
  struct {
    std::string id, name, species;
    std::optional<std::string> avatar_url;
  } pet;
  struct {
    std::string id, full_name;
    std::optional<std::string> phone, email;
    std::int64_t no_show_count = 0;
  } customer;
  std::vector<BookedService> services;
  std::optional<std::string> customer_note, provider_note;
  std::optional<std::int64_t> price_adjustment_amount;
  std::optional<std::string> price_adjustment_reason;
  std::optional<std::string> assigned_staff_id;
  bool record_requested = false;
  std::optional<std::string> medical_record_id;
  std::vector<Attachment> attachments;
  std::optional<std::string> ai_risk_level, ai_summary;
  std::optional<std::string> commitment_accepted_at;
  std::string booked_by = "CLINIC";  // or "OWNER_APP"
  std::optional<std::string> completed_at;
  std::string created_at, updated_at;

  const std::string& time() const { return confirmed_at ? *confirmed_at : requested_at; }
};

struct AppointmentQuery {
  std::optional<std::string> date_from, date_to;  // ISO UTC texts, both ends included
  std::optional<std::string> status, customer_id, pet_id, medical_record_id;
  std::string search;  // trimmed; matches the owner's name or phone or the pet's name
  std::int64_t page = 0;
  std::int64_t size = 10;
};

struct RankedService {
  std::string name;
  std::string category;  // that of the name's first booking; empty without one
  std::int64_t bookings = 0;
};

struct ServiceRanking {
  std::vector<RankedService> top;  // most booked first
  std::int64_t all_bookings = 0;   // over every name, not only the top ones
};

class AppointmentRepository {
 public:
  explicit AppointmentRepository(Database& db) : db_(db) {}

  // Newest appointment time first.
  Page<Appointment> list(const std::string& provider_id, const AppointmentQuery& query);
  // The services booked in the first `query.size` appointments that list() gives for the period
  // (`query`'s dates only), counted once per appointment; ties in the order the names first
  // appear in that list; at most `top` of them.
  ServiceRanking rank_services(const std::string& provider_id, const AppointmentQuery& query, std::int64_t top);
  std::optional<Appointment> find(const std::string& provider_id, const std::string& id);
  // The first `size` bookings at or after `from` of the customers whose rowids `customers` holds
  // (ascending), soonest first; cancelled and declined ones left out. Without services,
  // attachments or changes.
  std::vector<Appointment> upcoming_of(const std::string& provider_id, const std::vector<std::int64_t>& customers,
                                       const std::string& from, std::int64_t size);
  // Inserts the booking with its services and attachments (pet and customer by id).
  void create(const Appointment& appointment, const std::string& customer_id, const std::string& pet_id);
  // Writes the fields staff change: status, times, notes, price adjustment, staff, services.
  void update(const Appointment& appointment);
  void log_change(const std::string& appointment_id, const std::optional<std::string>& user_id,
                  const std::string& action, const std::string& status, const std::optional<std::string>& reason);

  // Bookings of the pet at this clinic, newest first, each named by its services.
  Page<ServiceEntry> service_history(const std::string& provider_id, const std::string& pet_id,
                                     std::int64_t page, std::int64_t size);
  // Each pet's bookings at the clinic that holds its owner's record, newest first, by pet id.
  std::map<std::string, std::vector<HistoryEntry>> bookings_of_pets(
      const std::vector<std::string>& pet_ids);

 private:
  void fill_details(std::vector<Appointment>& appointments);
  void write_services(const Appointment& appointment);
  Database& db_;
};

}  // namespace ternova::service::store
