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

// What the records flow adds: the lines and photos of each visit, the earlier versions of a
// changed visit, and the pets' weight history fed by examinations. Every examination written
// through the service is a visit; a record's own texts stay for rows written before visits.
inline constexpr const char* kRecordLinesSchema = R"sql(
CREATE TABLE record_medications (
  id TEXT PRIMARY KEY,
  visit_id TEXT NOT NULL REFERENCES record_visits(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  dosage TEXT,
  times_of_day TEXT NOT NULL DEFAULT '',
  start_date TEXT,
  end_date TEXT,
  instructions TEXT,
  unit_price REAL,
  quantity REAL
);
CREATE INDEX record_medications_visit ON record_medications (visit_id, position);
CREATE TABLE record_supplies (
  id TEXT PRIMARY KEY,
  visit_id TEXT NOT NULL REFERENCES record_visits(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  item_id TEXT,
  item_name TEXT NOT NULL,
  category TEXT NOT NULL,
  note TEXT,
  unit_price REAL,
  quantity REAL
);
CREATE INDEX record_supplies_visit ON record_supplies (visit_id, position);
CREATE TABLE record_attachments (
  id TEXT PRIMARY KEY,
  visit_id TEXT NOT NULL REFERENCES record_visits(id) ON DELETE CASCADE,
  file_url TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX record_attachments_visit ON record_attachments (visit_id, created_at);
CREATE TABLE record_visit_versions (
  id TEXT PRIMARY KEY,
  visit_id TEXT NOT NULL REFERENCES record_visits(id) ON DELETE CASCADE,
  changed_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  changed_at TEXT NOT NULL,
  reason TEXT,
  content TEXT NOT NULL
);
CREATE INDEX record_visit_versions_visit ON record_visit_versions (visit_id, changed_at);
CREATE TABLE pet_weights (
  id TEXT PRIMARY KEY,
  pet_id TEXT NOT NULL REFERENCES pets(id) ON DELETE CASCADE,
  weight_kg REAL NOT NULL CHECK (weight_kg > 0),
  measured_at TEXT NOT NULL,
  visit_id TEXT REFERENCES record_visits(id) ON DELETE SET NULL
);
CREATE INDEX pet_weights_pet ON pet_weights (pet_id, measured_at);
CREATE INDEX medical_records_provider ON medical_records (provider_id, visit_date);
)sql";

// The records list's date range over every clinic's records, telling other clinics' records
// apart without reading them (see RecordRepository::list).
inline constexpr const char* kRecordDatesSchema = R"sql(
CREATE INDEX medical_records_visit_date ON medical_records (visit_date, provider_id);
)sql";

// The records' titles (the diagnosis lists show) by clinic, for finding a record by what was
// found: folded by the tokenizer, đ as d, so a title is found typed without its marks. Kept in
// step by triggers whoever writes the row.
inline constexpr const char* kRecordSearchSchema = R"sql(
CREATE VIRTUAL TABLE record_search USING fts5(title, clinic,
  tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');
CREATE VIEW record_search_rows AS
  SELECT rowid AS record_rowid, replace(replace(title, 'đ', 'd'), 'Đ', 'D') AS title,
    replace(provider_id, '-', '') AS clinic
  FROM medical_records;
CREATE TRIGGER medical_records_search_insert AFTER INSERT ON medical_records BEGIN
  INSERT INTO record_search (rowid, title, clinic) SELECT * FROM record_search_rows WHERE record_rowid = new.rowid;
END;
CREATE TRIGGER medical_records_search_update AFTER UPDATE OF title, provider_id ON medical_records BEGIN
  DELETE FROM record_search WHERE rowid = old.rowid;
  INSERT INTO record_search (rowid, title, clinic) SELECT * FROM record_search_rows WHERE record_rowid = new.rowid;
END;
CREATE TRIGGER medical_records_search_delete AFTER DELETE ON medical_records BEGIN
  DELETE FROM record_search WHERE rowid = old.rowid;
END;
INSERT INTO record_search (rowid, title, clinic) SELECT * FROM record_search_rows;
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

struct MedicationLine {
  std::string id;
  std::string name;
  std::optional<std::string> dosage;
  std::vector<std::string> times_of_day;  // "HH:mm"
  std::optional<std::string> start_date, end_date;
  std::optional<std::string> instructions;
  std::optional<double> unit_price, quantity;
};

// What was written for the owner to buy; an item id only names the stock item it was taken
// from, stock itself is not touched here.
struct SupplyLine {
  std::string id;
  std::optional<std::string> item_id;
  std::string item_name;
  std::string category;
  std::optional<std::string> note;
  std::optional<double> unit_price, quantity;
};

struct RecordPhoto {
  std::string id;
  std::string file_url;
};

struct Visit {
  VisitNotes notes;
  std::vector<MedicationLine> medications;
  std::vector<SupplyLine> supplies;
  std::vector<RecordPhoto> attachments;
};

// A record as lists show it.
struct RecordHead {
  VisitNotes own;
  std::string provider_id;
  std::optional<std::string> provider_name;
  std::string pet_id;
  std::optional<std::string> pet_name, pet_species, customer_name, customer_phone;
  std::string record_type;
  std::optional<std::string> vet_name;
  std::int64_t visit_count = 0;
};

struct RecordDetail {
  RecordHead head;
  std::vector<RecordPhoto> attachments;  // own photos of the record (none for new records)
  std::vector<Visit> visits;            // oldest first
};

struct RecordQuery {
  std::optional<std::string> date_from, date_to;  // UTC texts, both ends included
  std::optional<std::string> customer_id, pet_id;
  std::int64_t page = 0;
  std::int64_t size = 10;
};

// Where a visit belongs, for the ownership checks of changes.
struct VisitOwner {
  std::string record_id;
  std::string provider_id;
  std::string pet_id;
  std::string visit_date;
};

class RecordRepository {
 public:
  explicit RecordRepository(Database& db) : db_(db) {}

  // Records of the pet from every clinic, newest examination first, with their visits.
  Page<RecordSummary> history(const std::string& pet_id, std::int64_t page, std::int64_t size);

  // Records a clinic may read: its own, and those of the pets of its customers.
  Page<RecordHead> list(const std::string& provider_id, const RecordQuery& query);
  std::optional<RecordDetail> find(const std::string& provider_id, const std::string& record_id);
  // The clinic's own records whose id starts with `code` (lower case; none when empty), then
  // those whose title matches `title_words` (a full-text query of the title's words, as
  // customer_search_query writes it; none when empty), newest written first; at most `size`.
  std::vector<RecordHead> find_own(const std::string& provider_id, const std::string& code,
                                   const std::string& title_words, std::int64_t size);
  // The clinic's own records of a pet, newest first: those it may append visits to.
  std::vector<RecordHead> own_of_pet(const std::string& provider_id, const std::string& pet_id);
  std::optional<VisitOwner> owner_of_visit(const std::string& visit_id);
  // The record's clinic and pet; nullopt for an unknown id.
  std::optional<VisitOwner> owner_of_record(const std::string& record_id);
  std::optional<Visit> visit(const std::string& visit_id);

  void create_record(const RecordHead& head, const std::string& created_at);
  void add_visit(const std::string& record_id, const Visit& visit, const std::string& created_at);
  // Sets the visit's notes and lines to `visit`: lines absent from it are deleted, lines with a
  // known id are changed in place, the others added. Photos are left alone.
  void replace_visit(const Visit& visit);
  void keep_version(const std::string& visit_id, const std::string& id,
                    const std::string& user_id, const std::string& at,
                    const std::optional<std::string>& reason, const std::string& content);
  // The content of each version the visit keeps, by version id.
  std::vector<std::pair<std::string, std::string>> version_contents(const std::string& visit_id);
  void set_version_content(const std::string& version_id, const std::string& content);
  void add_attachment(const std::string& visit_id, const RecordPhoto& attachment,
                      const std::string& at);
  // The stored URL of the removed photo; nullopt when the visit has no such photo.
  std::optional<std::string> remove_attachment(const std::string& visit_id,
                                               const std::string& attachment_id);
  // Adds a measurement to the pet's weight history and makes it the pet's current weight.
  void record_weight(const std::string& id, const std::string& pet_id, double kg,
                     const std::string& at, const std::string& visit_id);

 private:
  void write_lines(const Visit& visit);
  void load_lines(std::vector<Visit>& visits);

  Database& db_;
};

}  // namespace ternova::service::store
