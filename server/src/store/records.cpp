#include "store/records.h"

#include <map>

namespace ternova::service::store {

namespace {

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
  std::map<std::string, RecordSummary*> by_id;
  std::vector<std::string> ids;
  for (auto& r : out.items) {
    by_id[r.own.id] = &r;
    ids.push_back(r.own.id);
  }
  db_.query(R"sql(
      SELECT id, visit_date, title, subjective, objective, assessment, plan, care_instructions,
             record_id, appointment_id
      FROM record_visits
      WHERE record_id IN (SELECT value FROM json_each(?))
      ORDER BY visit_date, created_at, id)sql",
            {json_list(ids)}, [&](const Row& row) {
              auto visit = notes_from(row, 0);
              visit.appointment_id = row.optional_text(9);
              by_id.at(row.text(8))->visits.push_back(std::move(visit));
            });
  return out;
}

}  // namespace ternova::service::store
