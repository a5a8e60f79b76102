// Medical records of pets, written by any clinic and read by every clinic that treats the pet,
// and the later visits noted on each record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/page.h"

namespace ternova::service::store {

// Starts with the columns the customer screens read; the records flow adds its own columns in
// later migrations. A visit may name the booking it came from.
inline constexpr const char* kRecordsSchema = R"sql(
CREATE TABLE medical_records (
  id TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL REFERENCES providers(id) ON DELETE CASCADE,
  pet_id TEXT NOT NULL REFERENCES pets(id) ON DELETE CASCADE,
  record_type TEXT NOT NULL DEFAULT 'CHECKUP',
  title TEXT NOT NULL,
  visit_date TEXT NOT NULL,
  vet_name TEXT,
  subjective TEXT,
  objective TEXT,
  assessment TEXT,
  plan TEXT,
  care_instructions TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX medical_records_pet ON medical_records (pet_id, visit_date);
CREATE TABLE record_visits (
  id TEXT PRIMARY KEY,
  record_id TEXT NOT NULL REFERENCES medical_records(id) ON DELETE CASCADE,
  appointment_id TEXT REFERENCES appointments(id) ON DELETE SET NULL,
  visit_date TEXT NOT NULL,
  title TEXT NOT NULL,
  subjective TEXT,
  objective TEXT,
  assessment TEXT,
  plan TEXT,
  care_instructions TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX record_visits_record ON record_visits (record_id, visit_date);
)sql";

struct VisitNotes {
  std::string id;
  std::string visit_date;
  std::string title;
  std::optional<std::string> appointment_id;
  std::optional<std::string> subjective, objective, assessment, plan, care_instructions;
};

struct RecordSummary {
  VisitNotes own;  // the record's own date, title and texts
  std::string provider_id;
  std::optional<std::string> provider_name;
  std::string record_type;
  std::optional<std::string> vet_name;
  std::vector<VisitNotes> visits;  // oldest first
};

class RecordRepository {
 public:
  explicit RecordRepository(Database& db) : db_(db) {}

  // Records of the pet from every clinic, newest examination first, with their visits.
  Page<RecordSummary> history(const std::string& pet_id, std::int64_t page, std::int64_t size);

 private:
  Database& db_;
};

}  // namespace ternova::service::store
