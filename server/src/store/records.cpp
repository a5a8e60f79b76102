/*
 * Reads and writes medical records, each of which belongs to a pet and a clinic and holds visits
 * with medications, supplies and attachments. Readers share two column layouts, decoded by
 * notes_from and head_from, so the SELECT lists and the indexes must change together. Child rows
 * are fetched in batches: the parents are loaded first, their ids go into one JSON list, and a map
 * of pointers puts each child with its parent. Writers store a visit and its lines in one
 * transaction, while attachments and earlier versions have methods of their own.
 */
#include "store/records.h"

#include <map>

#include "store/customers.h"

namespace ternova::service::store {

namespace {

// Reads eight consecutive columns starting at first, from the id to the care instructions. Any
// query that uses it must select them in this order. The appointment is not among them, so callers
// that select it set it afterwards.
VisitNotes notes_from(const Row& row, int first) {
  VisitNotes v;
  v.id = row.text(first);
  v.visit_date = row.text(first + 1);
  v.title = row.text(first + 2);
  v.subjective = row.optional_text(first + 3);
  v.objective = row.optional_text(first + 4);
  v.assessment = row.optional_text(first + 5);
  v.plan = row.optional_text(first + 6);
  v.care_instructions = row.optional_text(first + 7);
  return v;
}

}  // namespace

// Pages count from zero, so page 2 of size 20 skips 40 records. The total covers all of the pet's
// records, and nothing here limits them to one clinic, so access has to be decided by the caller.
Page<RecordSummary> RecordRepository::history(const std::string& pet_id, std::int64_t page,
                                              std::int64_t size) {
  Page<RecordSummary> out;
  db_.query("SELECT COUNT(*) FROM medical_records WHERE pet_id = ?", {pet_id},
            [&](const Row& row) { out.total = row.integer(0); });
  db_.query(R"sql(
      SELECT r.id, r.visit_date, r.title, r.subjective, r.objective, r.assessment, r.plan,
             r.care_instructions, r.provider_id, pr.name, r.record_type, r.vet_name
      FROM medical_records r
      LEFT JOIN providers pr ON pr.id = r.provider_id
      WHERE r.pet_id = ?
      ORDER BY r.visit_date DESC, r.id
      LIMIT ? OFFSET ?)sql",
            {pet_id, size, page * size}, [&](const Row& row) {
              RecordSummary r;
              r.own = notes_from(row, 0);
              r.provider_id = row.text(8);
              r.provider_name = row.optional_text(9);
              r.record_type = row.text(10);
              r.vet_name = row.optional_text(11);
              out.items.push_back(std::move(r));
            });
  if (out.items.empty()) return out;
  // The map points into out.items, so that vector must not grow or be reordered until the visits
  // are attached.
  std::map<std::string, RecordSummary*> by_id;
  std::vector<std::string> ids;
  for (auto& r : out.items) {
    by_id[r.own.id] = &r;
    ids.push_back(r.own.id);
  }
  // One query fetches the visits of the whole page, with json_each turning the single bound JSON
  // array into rows. Visits run oldest first, while the records themselves run newest first.
  db_.query(R"sql(
      SELECT id, visit_date, title, subjective, objective, assessment, plan, care_instructions,
             record_id, appointment_id
      FROM record_visits
      WHERE record_id IN (SELECT value FROM json_each(?))
      ORDER BY visit_date, created_at, id)sql",
            {json_list(ids)}, [&](const Row& row) {
              auto visit = notes_from(row, 0);
              visit.appointment_id = row.optional_text(9);
              // at() finds its key because the query returns only visits of the listed ids.
              by_id.at(row.text(8))->visits.push_back(std::move(visit));
            });
  return out;
}

}  // namespace ternova::service::store

namespace ternova::service::store {

namespace {

// Holds both the select list and the FROM clause, so users put SELECT before it and WHERE after
// it. The LEFT JOIN keeps a record whose clinic row is not found, with an empty clinic name,
// whereas pet and customer must exist. The order of the 18 columns is the one head_from reads.
constexpr const char* kHeadColumns = R"sql(
    r.id, r.visit_date, r.title, r.subjective, r.objective, r.assessment, r.plan,
    r.care_instructions, r.provider_id, pr.name, r.pet_id, p.name, p.species, c.full_name,
    c.phone, r.record_type, r.vet_name,
    (SELECT COUNT(*) FROM record_visits v WHERE v.record_id = r.id)
  FROM medical_records r
  JOIN pets p ON p.id = r.pet_id
  JOIN customers c ON c.id = p.customer_id
  LEFT JOIN providers pr ON pr.id = r.provider_id)sql";

// A clinic reads its own records and every record of its customers' pets.
constexpr const char* kReadable = "(r.provider_id = ? OR c.provider_id = ?)";

// Columns 0 to 7 are the record's own notes, and 8 to 17 follow the order of kHeadColumns.
RecordHead head_from(const Row& row) {
  RecordHead h;
  h.own = notes_from(row, 0);
  h.provider_id = row.text(8);
  h.provider_name = row.optional_text(9);
  h.pet_id = row.text(10);
  h.pet_name = row.optional_text(11);
  h.pet_species = row.optional_text(12);
  h.customer_name = row.optional_text(13);
  h.customer_phone = row.optional_text(14);
  h.record_type = row.text(15);
  h.vet_name = row.optional_text(16);
  h.visit_count = row.integer(17);
  return h;
}

// Packs the times into one text column: 08:00 and 20:00 become "08:00,20:00". A time must not
// contain a comma, or split would cut it in two.
std::string joined(const std::vector<std::string>& times) {
  std::string out;
  for (const auto& t : times) out += (out.empty() ? "" : ",") + t;
  return out;
}

// Undoes joined. For "08:00,20:00" the comma is found at 5, so the next item starts at 6; with no
// further comma the end becomes 11, start becomes 12 and the loop stops. Empty text gives an empty
// list, not a list with one empty item.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

Value optional_number(const std::optional<double>& value) { return optional(value); }

}  // namespace

// Builds a filter once, uses it in both arms of a union, then runs that union twice: first to
// count the matches, then to pick one page. The clinic's access rule is part of the arms, so
// kReadable is not needed here.
Page<RecordHead> RecordRepository::list(const std::string& provider_id, const RecordQuery& q) {
  std::string filters;
  std::vector<Value> filter_params;
  // Adds a condition and its value together, which keeps placeholders and parameters in the same
  // order. An absent value adds neither.
  auto filter = [&](const char* condition, const std::optional<std::string>& value) {
    if (!value) return;
    filters += condition;
    filter_params.emplace_back(*value);
  };
  // Both ends of the date range are inclusive.
  filter(" AND r.visit_date >= ?", q.date_from);
  filter(" AND r.visit_date <= ?", q.date_to);
  filter(" AND r.pet_id IN (SELECT id FROM pets WHERE customer_id = ?)", q.customer_id);
  filter(" AND r.pet_id = ?", q.pet_id);
  // The clinic's own records and those other clinics wrote for its customers' pets, apart, so
  // each arm reads an index instead of every record; the arms never share a record. Within a
  // date range the second arm starts from the records of those days (CROSS JOIN keeps that
  // order): walking a large clinic's customers and pets instead would visit every pet. For a
  // customer or a pet the first arm reads their pets' records; the unary + keeps the planner from
  // walking the clinic's whole file in date order to pick them out.
  const bool of_pets = q.customer_id || q.pet_id;
  // A customer or pet filter takes precedence over the dates: such a query starts from the
  // customer side even when a range is given, and the dates then only filter.
  const bool from_dates = (q.date_from || q.date_to) && !of_pets;
  // The columns are a parameter so that counting and paging share the same conditions. Excluding
  // the clinic's own records from the second arm keeps the arms disjoint, which is why UNION ALL
  // needs no removal of duplicates.
  auto arms = [&](const std::string& columns) {
    return "SELECT " + columns + " FROM medical_records r WHERE " + (of_pets ? "+" : "") + "r.provider_id = ?" +
           filters + " UNION ALL SELECT " + columns + " FROM " +
           (from_dates
                ? "medical_records r CROSS JOIN pets p ON p.id = r.pet_id CROSS JOIN customers c ON c.id = p.customer_id"
                : "customers c JOIN pets p ON p.customer_id = c.id JOIN medical_records r ON r.pet_id = p.id") +
           " WHERE c.provider_id = ? AND r.provider_id <> ?" + filters;
  };
  // The values follow the placeholders of the two arms: clinic, filters, then clinic twice, then
  // filters again. With a start date and a pet that makes seven: clinic, date, pet, clinic,
  // clinic, date, pet. A new placeholder in arms needs its value at the matching place here.
  std::vector<Value> params{provider_id};
  params.insert(params.end(), filter_params.begin(), filter_params.end());
  params.emplace_back(provider_id);
  params.emplace_back(provider_id);
  params.insert(params.end(), filter_params.begin(), filter_params.end());

  Page<RecordHead> out;
  // Counting reads the indexes only; the page is chosen from the sort keys alone (each arm walks
  // its index in date order and the two are merged), and only its rows meet their pets and owners.
  db_.query("SELECT COUNT(*) FROM (" + arms("1") + ")", params, [&](const Row& row) { out.total = row.integer(0); });
  // The limit and offset are added only after the count has run, because that statement has no
  // placeholders for them. Page 3 of size 20 binds 20 and 60.
  params.push_back(q.size);
  params.push_back(q.page * q.size);
  // The inner ORDER BY, by column number, chooses which ids make up the page. Membership in an IN
  // list carries no order, so the outer query sorts again by the same keys. The id breaks ties
  // between equal dates, which keeps records from moving between pages.
  db_.query(std::string("SELECT ") + kHeadColumns + " WHERE r.id IN (SELECT id FROM (" +
                arms("r.visit_date, r.id") + " ORDER BY 1 DESC, 2 LIMIT ? OFFSET ?)) ORDER BY r.visit_date DESC, r.id",
            params, [&](const Row& row) { out.items.push_back(head_from(row)); });
  return out;
}

// Searches the clinic's own records in two steps, first by the start of the id and then by words
// in the title, so id matches come first in the result. Either search is skipped when its text is
// empty, and the title search also when the first has filled the result.
std::vector<RecordHead> RecordRepository::find_own(const std::string& provider_id, const std::string& code,
                                                   const std::string& title_words, std::int64_t size) {
  std::vector<RecordHead> out;
  // Both searches feed this callback, so a record that matches by id and by title is kept once,
  // and the result never grows past size.
  auto take = [&](const Row& row) {
    auto head = head_from(row);
    for (const auto& seen : out)
      if (seen.own.id == head.own.id) return;
    if (static_cast<std::int64_t>(out.size()) < size) out.push_back(std::move(head));
  };
  // Ids are lower-case hex and dashes, all below '~': the code's range of the primary key.
  if (!code.empty()) {
    // A code of "3f" covers ids from "3f" up to but not including "3f~", so "3f0a" is found and
    // "40" is not. The unary + keeps an index on the clinic from being chosen over the id range.
    db_.query(std::string("SELECT ") + kHeadColumns + " WHERE r.id >= ? AND r.id < ? AND +r.provider_id = ? " +
                  "ORDER BY r.id LIMIT ?",
              {code, code + "~", provider_id, size}, take);
  }
  if (!title_words.empty() && static_cast<std::int64_t>(out.size()) < size) {
    // title_words goes into the MATCH expression as written, so it must already be valid search
    // syntax; the parentheses keep all of it within the title column. The full size is requested,
    // not the remainder: with 3 of 5 places taken, at most 3 of 5 hits can be repeats, which
    // leaves enough for the 2 open places.
    db_.query(std::string("SELECT ") + kHeadColumns +
                  " WHERE r.rowid IN (SELECT rowid FROM record_search WHERE record_search MATCH ? "
                  "ORDER BY rowid DESC LIMIT ?) ORDER BY r.rowid DESC",
              {"clinic : " + clinic_search_word(provider_id) + " AND title : (" + title_words + ")", size}, take);
  }
  return out;
}

std::optional<RecordDetail> RecordRepository::find(const std::string& provider_id,
                                                   const std::string& record_id) {
  std::optional<RecordDetail> out;
  // The clinic is bound twice, once for each side of kReadable. A record the clinic may not read
  // gives the same empty result as one that does not exist.
  db_.query(std::string("SELECT ") + kHeadColumns + " WHERE r.id = ? AND " + kReadable,
            {record_id, provider_id, provider_id},
            [&](const Row& row) { out = RecordDetail{head_from(row), {}, {}}; });
  if (!out) return out;
  db_.query(R"sql(SELECT id, visit_date, title, subjective, objective, assessment, plan,
                  care_instructions, appointment_id
                FROM record_visits WHERE record_id = ?
                ORDER BY visit_date, created_at, id)sql",
            {record_id}, [&](const Row& row) {
              Visit v;
              v.notes = notes_from(row, 0);
              v.notes.appointment_id = row.optional_text(8);
              out->visits.push_back(std::move(v));
            });
  // Runs after the last visit has been added, since load_lines keeps pointers into the vector
  // while it works.
  load_lines(out->visits);
  return out;
}

// Leaves out records other clinics wrote for the same pet, and returns them all without paging.
std::vector<RecordHead> RecordRepository::own_of_pet(const std::string& provider_id,
                                                     const std::string& pet_id) {
  std::vector<RecordHead> out;
  db_.query(std::string("SELECT ") + kHeadColumns +
                " WHERE r.provider_id = ? AND r.pet_id = ? ORDER BY r.visit_date DESC, r.id",
            {provider_id, pet_id}, [&](const Row& row) { out.push_back(head_from(row)); });
  return out;
}

// Looks the visit up without a clinic check and returns the clinic's id, so the caller can compare
// it. The date is the visit's own, while owner_of_record gives the record's.
std::optional<VisitOwner> RecordRepository::owner_of_visit(const std::string& visit_id) {
  std::optional<VisitOwner> out;
  db_.query(R"sql(SELECT r.id, r.provider_id, r.pet_id, v.visit_date
                FROM record_visits v JOIN medical_records r ON r.id = v.record_id
                WHERE v.id = ?)sql",
            {visit_id}, [&](const Row& row) {
              out = VisitOwner{row.text(0), row.text(1), row.text(2), row.text(3)};
            });
  return out;
}

std::optional<VisitOwner> RecordRepository::owner_of_record(const std::string& record_id) {
  std::optional<VisitOwner> out;
  db_.query("SELECT id, provider_id, pet_id, visit_date FROM medical_records WHERE id = ?",
            {record_id}, [&](const Row& row) {
              out = VisitOwner{row.text(0), row.text(1), row.text(2), row.text(3)};
            });
  return out;
}

std::optional<Visit> RecordRepository::visit(const std::string& visit_id) {
  // A vector of at most one visit, so that load_lines can serve this method as well as find.
  std::vector<Visit> found;
  db_.query(R"sql(SELECT id, visit_date, title, subjective, objective, assessment, plan,
                  care_instructions, appointment_id
                FROM record_visits WHERE id = ?)sql",
            {visit_id}, [&](const Row& row) {
              Visit v;
              v.notes = notes_from(row, 0);
              v.notes.appointment_id = row.optional_text(8);
              found.push_back(std::move(v));
            });
  if (found.empty()) return std::nullopt;
  load_lines(found);
  return found.front();
}

// Fills in the lines of all given visits with three queries, however many visits there are. It
// appends, so the visits should arrive with empty lists, and their ids must be distinct because
// the map keeps one pointer per id.
void RecordRepository::load_lines(std::vector<Visit>& visits) {
  if (visits.empty()) return;
  std::map<std::string, Visit*> by_id;
  std::vector<std::string> ids;
  for (auto& v : visits) {
    by_id[v.notes.id] = &v;
    ids.push_back(v.notes.id);
  }
  const auto list = json_list(ids);
  // Sorting by position alone mixes rows of different visits, but each row goes to its own visit,
  // so the order within a visit is kept.
  db_.query(R"sql(SELECT visit_id, id, name, dosage, times_of_day, start_date, end_date,
                  instructions, unit_price, quantity
                FROM record_medications WHERE visit_id IN (SELECT value FROM json_each(?))
                ORDER BY position)sql",
            {list}, [&](const Row& row) {
              // The values are matched to the struct's fields by position, so reordering either
              // the fields or the SELECT would put text in the wrong place.
              MedicationLine m{row.text(1),          row.text(2),          row.optional_text(3),
                               split(row.text(4)),   row.optional_text(5), row.optional_text(6),
                               row.optional_text(7), row.optional_real(8), row.optional_real(9)};
              by_id.at(row.text(0))->medications.push_back(std::move(m));
            });
  db_.query(R"sql(SELECT visit_id, id, item_id, item_name, category, note, unit_price, quantity
                FROM record_supplies WHERE visit_id IN (SELECT value FROM json_each(?))
                ORDER BY position)sql",
            {list}, [&](const Row& row) {
              SupplyLine s{row.text(1),          row.optional_text(2), row.text(3),
                           row.text(4),          row.optional_text(5), row.optional_real(6),
                           row.optional_real(7)};
              by_id.at(row.text(0))->supplies.push_back(std::move(s));
            });
  db_.query(R"sql(SELECT visit_id, id, file_url FROM record_attachments
                WHERE visit_id IN (SELECT value FROM json_each(?))
                ORDER BY created_at, id)sql",
            {list}, [&](const Row& row) {
              by_id.at(row.text(0))->attachments.push_back({row.text(1), row.text(2)});
            });
}

// Stores only the record's own row: the clinical notes in head.own are not written, and visits are
// added through add_visit. Names and the visit count in the head are likewise ignored, since reads
// derive them from other tables.
void RecordRepository::create_record(const RecordHead& head, const std::string& created_at) {
  db_.execute(R"sql(INSERT INTO medical_records (id, provider_id, pet_id, record_type, title,
                    visit_date, vet_name, created_at, updated_at)
                  VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
              {head.own.id, head.provider_id, head.pet_id, head.record_type, head.own.title,
               head.own.visit_date, optional(head.vet_name), created_at, created_at});
}

// The visit row goes in before the lines that carry its id, and the record's updated_at moves in
// the same transaction. Attachments held in the visit are not stored here; they go through
// add_attachment.
void RecordRepository::add_visit(const std::string& record_id, const Visit& visit,
                                 const std::string& created_at) {
  const auto& n = visit.notes;
  db_.transaction([&] {
    db_.execute(R"sql(INSERT INTO record_visits (id, record_id, appointment_id, visit_date, title,
                      subjective, objective, assessment, plan, care_instructions, created_at)
                    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
                {n.id, record_id, optional(n.appointment_id), n.visit_date, n.title,
                 optional(n.subjective), optional(n.objective), optional(n.assessment),
                 optional(n.plan), optional(n.care_instructions), created_at});
    db_.execute("UPDATE medical_records SET updated_at = ? WHERE id = ?", {created_at, record_id});
    write_lines(visit);
  });
}

void RecordRepository::replace_visit(const Visit& visit) {
  const auto& n = visit.notes;
  db_.transaction([&] {
    db_.execute(R"sql(UPDATE record_visits SET appointment_id = ?, visit_date = ?, title = ?,
                      subjective = ?, objective = ?, assessment = ?, plan = ?,
                      care_instructions = ?
                    WHERE id = ?)sql",
                {optional(n.appointment_id), n.visit_date, n.title, optional(n.subjective),
                 optional(n.objective), optional(n.assessment), optional(n.plan),
                 optional(n.care_instructions), n.id});
    // The old lines are removed before the new ones are written, so dropped lines disappear and
    // kept ones can reuse their ids. Attachments are not touched.
    db_.execute("DELETE FROM record_medications WHERE visit_id = ?", {n.id});
    db_.execute("DELETE FROM record_supplies WHERE visit_id = ?", {n.id});
    write_lines(visit);
  });
}

// Opens no transaction of its own and relies on the one its callers hold. Positions record the
// order of the vectors, which load_lines sorts by.
void RecordRepository::write_lines(const Visit& visit) {
  std::int64_t position = 0;
  for (const auto& m : visit.medications) {
    db_.execute(R"sql(INSERT INTO record_medications (id, visit_id, position, name, dosage,
                      times_of_day, start_date, end_date, instructions, unit_price, quantity)
                    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
                {m.id, visit.notes.id, position++, m.name, optional(m.dosage),
                 joined(m.times_of_day), optional(m.start_date), optional(m.end_date),
                 optional(m.instructions), optional_number(m.unit_price),
                 optional_number(m.quantity)});
  }
  // Supplies have their own table and their own numbering from 0.
  position = 0;
  for (const auto& s : visit.supplies) {
    db_.execute(R"sql(INSERT INTO record_supplies (id, visit_id, position, item_id, item_name,
                      category, note, unit_price, quantity)
                    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
                {s.id, visit.notes.id, position++, optional(s.item_id), s.item_name, s.category,
                 optional(s.note), optional_number(s.unit_price), optional_number(s.quantity)});
  }
}

// Stores the content as given; the caller supplies the id and the time.
void RecordRepository::keep_version(const std::string& visit_id, const std::string& id,
                                    const std::string& user_id, const std::string& at,
                                    const std::optional<std::string>& reason,
                                    const std::string& content) {
  db_.execute(R"sql(INSERT INTO record_visit_versions (id, visit_id, changed_by, changed_at,
                    reason, content) VALUES (?, ?, ?, ?, ?, ?))sql",
              {id, visit_id, user_id, at, optional(reason), content});
}

// The rows come in no promised order, so pair them by id, which is also what set_version_content
// takes.
std::vector<std::pair<std::string, std::string>> RecordRepository::version_contents(const std::string& visit_id) {
  std::vector<std::pair<std::string, std::string>> out;
  db_.query("SELECT id, content FROM record_visit_versions WHERE visit_id = ?", {visit_id},
            [&](const Row& row) { out.emplace_back(row.text(0), row.text(1)); });
  return out;
}

void RecordRepository::set_version_content(const std::string& version_id, const std::string& content) {
  db_.execute("UPDATE record_visit_versions SET content = ? WHERE id = ?", {content, version_id});
}

void RecordRepository::add_attachment(const std::string& visit_id, const RecordPhoto& attachment,
                                      const std::string& at) {
  db_.execute(
      "INSERT INTO record_attachments (id, visit_id, file_url, created_at) VALUES (?, ?, ?, ?)",
      {attachment.id, visit_id, attachment.file_url, at});
}

std::optional<std::string> RecordRepository::remove_attachment(const std::string& visit_id,
                                                               const std::string& attachment_id) {
  std::optional<std::string> url;
  db_.transaction([&] {
    // The visit must match too, so an attachment of another visit is neither deleted nor reported.
    // The URL is read before its row goes and is returned to the caller; an empty result means
    // nothing was removed.
    db_.query("SELECT file_url FROM record_attachments WHERE id = ? AND visit_id = ?",
              {attachment_id, visit_id}, [&](const Row& row) { url = row.text(0); });
    if (url) {
      db_.execute("DELETE FROM record_attachments WHERE id = ?", {attachment_id});
    }
  });
  return url;
}

void RecordRepository::record_weight(const std::string& id, const std::string& pet_id, double kg,
                                     const std::string& at, const std::string& visit_id) {
  // The weight goes into the pet's history and onto the pet itself, and the transaction keeps the
  // two in agreement.
  db_.transaction([&] {
    db_.execute(R"sql(INSERT INTO pet_weights (id, pet_id, weight_kg, measured_at, visit_id)
                    VALUES (?, ?, ?, ?, ?))sql",
                {id, pet_id, kg, at, visit_id});
    db_.execute("UPDATE pets SET weight_kg = ?, updated_at = ? WHERE id = ?", {kg, at, pet_id});
  });
}

}  // namespace ternova::service::store
