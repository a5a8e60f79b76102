// Group `records`: the clinic's medical records of pets, written as visits with medications,
// suggested purchases and photos. A clinic reads its own records and those of its customers'
// pets, and changes only its own; every change keeps the visit as it stood before.
#include "api/records.h"

#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "api/body.h"
#include "api/clinic_rules.h"
#include "api/notifications.h"
#include "api/export.h"
#include "api/paging.h"
#include "auth/crypto.h"
#include "store/customers.h"
#include "store/files.h"
#include "store/inventory.h"
#include "store/notifications.h"
#include "store/time.h"
#include "store/users.h"

namespace ternova::service::api {

namespace {

constexpr std::size_t kMaxTitle = 200;
constexpr std::size_t kMaxNotes = 10000;
constexpr std::size_t kMaxShortText = 200;
constexpr std::size_t kMaxLongText = 1000;
constexpr std::size_t kMaxCategory = 40;
constexpr std::size_t kMaxId = 64;
constexpr std::size_t kMaxLines = 100;
constexpr std::size_t kMaxTimes = 12;
constexpr double kMaxWeightKg = 1000;
constexpr std::int64_t kMaxDays = 3650;
constexpr std::int64_t kDay = 24 * 3600;
constexpr std::int64_t kMaxPageSize = 200;

// The photo route takes camera pictures a little larger than the screen's own 15 MB refusal.
const http::BodyRule kRecordPhotoUpload = http::BodyRule::upload(16 * 1024 * 1024);

const std::set<std::string> kRecordTypes{"CHECKUP",    "VACCINE", "GROOMING",     "BOARDING",
                                         "LAB_TEST",   "HOME_VISIT", "DEWORM", "PRESCRIPTION",
                                         "OTHER",      "TEST"};

constexpr const char* kReasonRequired =
    "Vui lòng nhập lý do khi sửa/xoá thuốc hoặc đồ cần mua đã có sẵn";
constexpr const char* kOtherClinic =
    "Bệnh án này thuộc phòng khám khác — bạn không có quyền sửa.";

std::int64_t unix_of(const std::string& stored) { return *store::parse_iso_instant(stored); }

std::optional<std::int64_t> duration_days(const store::MedicationLine& m) {
  if (!m.start_date || !m.end_date) return std::nullopt;
  auto start = store::parse_iso_instant(*m.start_date);
  auto end = store::parse_iso_instant(*m.end_date);
  if (!start || !end || *end <= *start) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(static_cast<double>(*end - *start) / kDay));
}

// The price and quantity of a line the owner pays for, within the caps on money and quantity.
template <typename Line>
void read_price(const Body& m, Line& line) {
  auto price = m.member("unitPrice", "Đơn giá");
  line.unit_price = price.number(0, static_cast<double>(kMaxUnitPrice));
  line.quantity = m.member("quantity", "Số lượng").number(0, static_cast<double>(store::kMaxQuantityUnits), true);
  if (line.unit_price.value_or(0) * line.quantity.value_or(1) > static_cast<double>(kMaxLineAmount)) {
    price.refuse("nhân số lượng không được vượt quá " + money_text(kMaxLineAmount));
  }
}

// A medication line as written; its days run from `start` (the visit's date, or the date the
// line was first written).
store::MedicationLine read_medication(const Body& m, const std::string& start) {
  store::MedicationLine line;
  line.name = m.member("name", "Tên thuốc").required_text(kMaxShortText);
  line.dosage = m.member("dosage", "Liều dùng").text(kMaxShortText);
  line.instructions = m.member("instructions", "Cách dùng").text(kMaxLongText, TextKind::kTrimmed);
  read_price(m, line);
  if (auto days = m.member("durationDays", "Số ngày dùng").integer(1, kMaxDays)) {
    line.start_date = start;
    line.end_date = store::iso_from_unix(unix_of(start) + *days * kDay);
  }
  auto times = m.member("timesOfDay", "Giờ dùng thuốc");
  static const std::regex hh_mm(R"(^([01]\d|2[0-3]):[0-5]\d$)");
  line.times_of_day = times.list(kMaxTimes, [&](const Member& time) {
                             auto text = time.text(5);
                             if (!text || !std::regex_match(*text, hh_mm)) times.refuse("chỉ gồm các giờ dạng HH:mm");
                             return *text;
                           }).value_or(std::vector<std::string>{});
  if (std::set(line.times_of_day.begin(), line.times_of_day.end()).size() < line.times_of_day.size()) {
    times.refuse("có giờ bị trùng");
  }
  return line;
}

store::SupplyLine read_supply(const Body& m) {
  store::SupplyLine line;
  line.item_name = m.member("itemName", "Tên đồ cần mua").required_text(kMaxShortText);
  line.item_id = m.member("itemId", "Mặt hàng trong kho").id();
  line.category = m.member("category", "Nhóm đồ cần mua").text(kMaxCategory).value_or("OTHER");
  line.note = m.member("note", "Ghi chú").text(kMaxLongText, TextKind::kTrimmed);
  read_price(m, line);
  return line;
}

// A line without a price is free and one without a quantity counts once, so an editor that
// shows a missing quantity as 1 and sends it back has not changed what the owner pays.
bool same_price(const std::optional<double>& a, const std::optional<double>& b) {
  return a.value_or(0) == b.value_or(0);
}
bool same_quantity(const std::optional<double>& a, const std::optional<double>& b) {
  return a.value_or(1) == b.value_or(1);
}

bool same_medication(const store::MedicationLine& a, const store::MedicationLine& b) {
  return a.name == b.name && a.dosage == b.dosage && a.times_of_day == b.times_of_day &&
         duration_days(a) == duration_days(b) && a.instructions == b.instructions &&
         same_price(a.unit_price, b.unit_price) && same_quantity(a.quantity, b.quantity);
}

bool same_supply(const store::SupplyLine& a, const store::SupplyLine& b) {
  return a.item_name == b.item_name && a.item_id == b.item_id && a.category == b.category &&
         a.note == b.note && same_price(a.unit_price, b.unit_price) &&
         same_quantity(a.quantity, b.quantity);
}

// The lines of `key` in an update: a line with an id must be one of `existing`, and keeps its
// id (and, for medications, the date its days started); a line without one is new.
// `changed` becomes true when an existing line was altered or left out.
template <typename Line, typename Read, typename Same>
std::vector<Line> read_update_lines(const Body& body, const char* key, const char* label,
                                    const std::vector<Line>& existing, Read&& read, Same&& same,
                                    bool& changed) {
  std::set<std::string> kept;
  auto lines = body.member(key, label).list(kMaxLines, [&](const Member& element) {
    auto m = element.required_object();
    auto id_member = m.member("id", "Mã dòng");
    auto id = id_member.id().value_or("");
    auto old = std::find_if(existing.begin(), existing.end(),
                            [&](const Line& line) { return line.id == id; });
    if (!id.empty() && (old == existing.end() || !kept.insert(id).second)) {
      id_member.refuse("không thuộc buổi khám này");
    }
    Line line = read(m, id.empty() ? nullptr : &*old);
    line.id = id.empty() ? crypto::random_uuid() : id;
    if (!id.empty() && !same(line, *old)) changed = true;
    return line;
  });
  if (!lines) return existing;
  if (kept.size() < existing.size()) changed = true;
  return *lines;
}

Json medication_json(const store::MedicationLine& m) {
  Json times = Json::array();
  for (const auto& t : m.times_of_day) times.push_back(t);
  return {{"id", m.id},
          {"name", m.name},
          {"dosage", optional_json(m.dosage)},
          {"timesOfDay", times},
          {"durationDays", optional_json(duration_days(m))},
          {"startDate", optional_json(m.start_date)},
          {"endDate", optional_json(m.end_date)},
          {"instructions", optional_json(m.instructions)},
          {"unitPrice", optional_json(m.unit_price)},
          {"quantity", optional_json(m.quantity)}};
}

Json supply_json(const store::SupplyLine& s) {
  return {{"id", s.id},
          {"itemId", optional_json(s.item_id)},
          {"itemName", s.item_name},
          {"category", s.category},
          {"note", optional_json(s.note)},
          {"unitPrice", optional_json(s.unit_price)},
          {"quantity", optional_json(s.quantity)}};
}

Json attachment_json(const Context& c, const store::RecordPhoto& a) {
  return {{"id", a.id}, {"fileUrl", c.url(a.file_url)}};
}

Json visit_json(const Context& c, const store::Visit& v) {
  Json out = visit_notes_json(v.notes);
  out["medications"] = Json::array();
  for (const auto& m : v.medications) out["medications"].push_back(medication_json(m));
  out["supplies"] = Json::array();
  for (const auto& s : v.supplies) out["supplies"].push_back(supply_json(s));
  out["attachments"] = Json::array();
  for (const auto& a : v.attachments) out["attachments"].push_back(attachment_json(c, a));
  return out;
}

Json head_json(const store::RecordHead& h) {
  Json out = notes_json(h.own);
  out["providerId"] = h.provider_id;
  out["providerName"] = optional_json(h.provider_name);
  out["petId"] = h.pet_id;
  out["petName"] = optional_json(h.pet_name);
  out["petSpecies"] = optional_json(h.pet_species);
  out["customerName"] = optional_json(h.customer_name);
  out["customerPhone"] = optional_json(h.customer_phone);
  out["recordType"] = h.record_type;
  out["vetName"] = optional_json(h.vet_name);
  out["linkedVisitCount"] = h.visit_count;
  return out;
}

Json detail_json(const Context& c, const store::RecordDetail& d) {
  Json out = head_json(d.head);
  Json photos = Json::array();
  for (const auto& a : d.attachments) photos.push_back(attachment_json(c, a));
  Json visits = Json::array();
  for (const auto& v : d.visits) {
    for (const auto& a : v.attachments) photos.push_back(attachment_json(c, a));
    visits.push_back(visit_json(c, v));
  }
  out["attachments"] = photos;
  out["visits"] = visits;
  return out;
}

std::string instant_member(const Body& body, const char* key, const std::string& fallback) {
  auto seconds = body.member(key, "Ngày khám").instant();
  return seconds ? store::iso_from_unix(*seconds) : fallback;
}

// The five texts are kept as typed: vets format them with line breaks and indentation.
void read_texts(const Body& body, store::VisitNotes& notes) {
  const std::tuple<const char*, const char*, std::optional<std::string>*> texts[] = {
      {"subjective", "Chủ quan (S)", &notes.subjective},
      {"objective", "Khách quan (O)", &notes.objective},
      {"assessment", "Đánh giá (A)", &notes.assessment},
      {"plan", "Kế hoạch (P)", &notes.plan},
      {"careInstructions", "Hướng dẫn chăm sóc", &notes.care_instructions}};
  for (const auto& [key, label, target] : texts) {
    if (body.has(key)) *target = body.member(key, label).text(kMaxNotes, TextKind::kAsTyped);
  }
}

// An appointment of this clinic for this pet, or 400.
void require_appointment(Context& c, const ClinicScope& scope, const std::string& pet_id,
                         const std::string& appointment_id) {
  bool found = false;
  c.db.query("SELECT 1 FROM appointments WHERE id = ? AND provider_id = ? AND pet_id = ?",
             {appointment_id, scope.provider_id, pet_id}, [&](const store::Row&) { found = true; });
  if (!found) throw ApiError(400, "Lịch hẹn liên quan không thuộc thú cưng này.");
}

// The visit's record when this clinic may change it: 404 when the clinic cannot even read it,
// 403 when another clinic wrote it. A record written before visits existed is changed as its
// own single visit: the first change copies its date, title and texts into a visit that takes
// the record's id, which clients already use for it.
store::VisitOwner own_visit(Context& c, const ClinicScope& scope, const std::string& visit_id) {
  store::RecordRepository records(c.db);
  auto owner = records.owner_of_visit(visit_id);
  if (!owner) {
    auto record = records.find(scope.provider_id, visit_id);
    if (record && record->visits.empty()) {
      if (record->head.provider_id != scope.provider_id) throw ApiError(403, kOtherClinic);
      store::Visit own;
      own.notes = record->head.own;
      records.add_visit(visit_id, own, store::iso_now());
      owner = records.owner_of_visit(visit_id);
    }
  }
  if (!owner || !records.find(scope.provider_id, owner->record_id)) {
    throw ApiError(404, "Không tìm thấy bệnh án.");
  }
  if (owner->provider_id != scope.provider_id) throw ApiError(403, kOtherClinic);
  return *owner;
}

store::Visit read_new_visit(const Body& body, const std::string& now) {
  store::Visit visit;
  visit.notes.id = crypto::random_uuid();
  visit.notes.visit_date = instant_member(body, "visitDate", now);
  visit.notes.title = body.member("title", "Tiêu đề").text(kMaxTitle).value_or("");
  read_texts(body, visit.notes);
  auto medications = body.member("medications", "Thuốc").list(kMaxLines, [&](const Member& m) {
    auto line = read_medication(m.required_object(), visit.notes.visit_date);
    line.id = crypto::random_uuid();
    return line;
  });
  visit.medications = medications.value_or(visit.medications);
  auto supplies = body.member("supplies", "Đồ cần mua").list(kMaxLines, [&](const Member& m) {
    auto line = read_supply(m.required_object());
    line.id = crypto::random_uuid();
    return line;
  });
  visit.supplies = supplies.value_or(visit.supplies);
  return visit;
}

// A new record with its first visit, or a visit appended to one of the clinic's records of the
// same pet; the answer is the visit, which receives the photos.
Json create(Context& c, const ClinicScope& scope, const Body& body) {
  auto pet_id = body.member("petId", "Thú cưng").required_id("Vui lòng chọn thú cưng");
  auto pet = store::CustomerRepository(c.db).find_clinic_pet(scope.provider_id, pet_id);
  if (!pet) throw ApiError(404, "Không tìm thấy thú cưng.");
  auto link = body.member("linkToRecordId", "Hồ sơ được gắn").id().value_or("");
  auto now = store::iso_now();
  auto visit = read_new_visit(body, now);
  if (visit.notes.title.empty()) {
    throw ApiError(400, link.empty() ? "Vui lòng nhập tiêu đề" : "Vui lòng nhập chẩn đoán / tiêu đề");
  }
  if (auto appointment = body.member("appointmentId", "Lịch hẹn liên quan").id()) {
    require_appointment(c, scope, pet_id, *appointment);
    visit.notes.appointment_id = appointment;
  }
  auto weight = body.member("weightKg", "Cân nặng").number(0, kMaxWeightKg);
  store::RecordRepository records(c.db);
  std::string record_id;
  c.db.transaction([&] {
    if (link.empty()) {
      store::RecordHead head;
      auto type = body.member("type", "Loại khám").one_of(kRecordTypes);
      if (!type) throw ApiError(400, "Vui lòng chọn loại khám");
      head.record_type = *type;
      head.own.id = crypto::random_uuid();
      head.own.title = visit.notes.title;
      head.own.visit_date = visit.notes.visit_date;
      head.provider_id = scope.provider_id;
      head.pet_id = pet_id;
      if (auto user = store::UserRepository(c.db).find(scope.user_id)) head.vet_name = user->full_name;
      records.create_record(head, now);
      record_id = head.own.id;
    } else {
      auto owner = records.owner_of_record(link);
      if (!owner || !records.find(scope.provider_id, link)) {
        throw ApiError(404, "Không tìm thấy hồ sơ bệnh án để gắn vào.");
      }
      if (owner->provider_id != scope.provider_id) throw ApiError(403, kOtherClinic);
      if (owner->pet_id != pet_id) throw ApiError(400, "Hồ sơ được gắn không thuộc thú cưng này.");
      record_id = link;
    }
    records.add_visit(record_id, visit, now);
    if (weight && *weight > 0) {
      records.record_weight(crypto::random_uuid(), pet_id, *weight, visit.notes.visit_date,
                            visit.notes.id);
    }
  });
  notify_clinic(c, scope.provider_id,
                {"MEDICAL_RECORD", "Bệnh án mới", pet->name + ": " + visit.notes.title, record_id, std::nullopt},
                scope.user_id);
  Json out = visit_json(c, visit);
  out["recordId"] = record_id;
  return out;
}

// Changes one visit, first keeping it as it stood. Read and written in one transaction, so that
// of two changes made at once the second keeps the first one's result as its earlier version.
Json update(Context& c, const ClinicScope& scope, const std::string& visit_id, const Body& body) {
  store::RecordRepository records(c.db);
  return c.db.transaction([&] {
    auto owner = own_visit(c, scope, visit_id);
    auto old = *records.visit(visit_id);
    auto visit = old;
    if (body.has("title")) {
      visit.notes.title = body.member("title", "Tiêu đề").required_text(kMaxTitle, "Vui lòng nhập chẩn đoán / tiêu đề");
    }
    visit.notes.visit_date = instant_member(body, "visitDate", old.notes.visit_date);
    read_texts(body, visit.notes);
    if (auto appointment = body.member("appointmentId", "Lịch hẹn liên quan").id();
        appointment && appointment != old.notes.appointment_id) {
      if (old.notes.appointment_id) {
        throw ApiError(409, "Buổi khám này đã gắn với một lịch hẹn khác.");
      }
      require_appointment(c, scope, owner.pet_id, *appointment);
      visit.notes.appointment_id = appointment;
    }
    bool changed = false;
    visit.medications = read_update_lines(
        body, "medications", "Thuốc", old.medications,
        [&](const Body& m, const store::MedicationLine* was) {
          return read_medication(m, was && was->start_date ? *was->start_date
                                                           : visit.notes.visit_date);
        },
        same_medication, changed);
    visit.supplies = read_update_lines(
        body, "supplies", "Đồ cần mua", old.supplies,
        [](const Body& m, const store::SupplyLine* was) {
          // Editors that know nothing of stock items send a kept line without its item.
          auto line = read_supply(m);
          if (was && !m.has("itemId") && line.item_name == was->item_name) {
            line.item_id = was->item_id;
          }
          return line;
        },
        same_supply, changed);
    auto reason = body.member("reason", "Lý do").text(kMaxLongText, TextKind::kTrimmed);
    if (changed && !reason) throw ApiError(400, kReasonRequired);
    records.keep_version(visit_id, crypto::random_uuid(), scope.user_id, store::iso_now(), reason,
                         visit_json(c, old).dump());
    records.replace_visit(visit);
    return visit_json(c, *records.visit(visit_id));
  });
}

store::RecordQuery list_query(const Request& r) {
  store::RecordQuery query;
  auto instant = [&](const char* key) -> std::optional<std::string> {
    auto it = r.query.find(key);
    if (it == r.query.end() || it->second.empty()) return std::nullopt;
    auto value = store::normalize_iso_instant(it->second);
    if (!value) throw ApiError(400, std::string("Tham số ") + key + " không hợp lệ.");
    return value;
  };
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = r.query.find(key);
    if (it == r.query.end() || it->second.empty()) return std::nullopt;
    if (it->second.size() > kMaxId) throw ApiError(400, std::string("Tham số ") + key + " không hợp lệ.");
    return it->second;
  };
  query.date_from = instant("dateFrom");
  query.date_to = instant("dateTo");
  query.customer_id = text("customerId");
  query.pet_id = text("petId");
  std::tie(query.page, query.size) = paging(r, kMaxPageSize);
  return query;
}

// The kind of examination as the records screen names it; older records' TEST is a lab test.
std::string record_type_label(const std::string& type) {
  static const std::map<std::string, std::string, std::less<>> labels{
      {"CHECKUP", "Khám bệnh"},   {"VACCINE", "Tiêm vaccine"},  {"GROOMING", "Chăm sóc lông"},
      {"BOARDING", "Lưu trú"},    {"LAB_TEST", "Xét nghiệm"},   {"TEST", "Xét nghiệm"},
      {"HOME_VISIT", "Khám tại nhà"}, {"DEWORM", "Tẩy giun"},   {"PRESCRIPTION", "Kê đơn"},
      {"OTHER", "Khác"}};
  auto it = labels.find(type);
  return it == labels.end() ? type : it->second;
}

// The visit's versions show a deleted photo as deleted, so none leads to a file that is gone.
void mark_photo_deleted(store::RecordRepository& records, const std::string& visit_id,
                        const std::string& photo_id) {
  for (const auto& [version_id, content] : records.version_contents(visit_id)) {
    auto version = Json::parse(content);
    auto photos = version.find("attachments");
    if (photos == version.end() || !photos->is_array()) continue;
    bool found = false;
    for (auto& photo : *photos) {
      if (photo.value("id", "") != photo_id) continue;
      photo["fileUrl"] = nullptr;
      photo["deleted"] = true;
      found = true;
    }
    if (found) records.set_version_content(version_id, version.dump());
  }
}

}  // namespace

Json notes_json(const store::VisitNotes& v) {
  return {{"id", v.id},
          {"visitDate", v.visit_date},
          {"title", v.title},
          {"subjective", optional_json(v.subjective)},
          {"objective", optional_json(v.objective)},
          {"assessment", optional_json(v.assessment)},
          {"plan", optional_json(v.plan)},
          {"careInstructions", optional_json(v.care_instructions)}};
}

Json visit_notes_json(const store::VisitNotes& visit) {
  Json out = notes_json(visit);
  out["appointmentId"] = optional_json(visit.appointment_id);
  return out;
}

void register_record_routes(http::Router& router, Context& context) {
  Context* c = &context;
  const std::string base = "/api/v1/provider/medical-records";

  router.add(Verb::get, base, [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto page = store::RecordRepository(c->db).list(scope.provider_id, list_query(r));
    return Response::json(page_json(page, head_json));
  });

  // Before "/{id}", which would take the name for an id.
  router.add(Verb::get, base + "/export", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto query = list_query(r);
    auto list = [c, clinic = scope.provider_id](const store::RecordQuery& q) {
      return store::RecordRepository(c->db).list(clinic, q);
    };
    ExportSheet sheet{"Bệnh án",
                      {{"Ngày khám", CellKind::kDate},
                       {"Thú cưng"},
                       {"Khách hàng"},
                       {"Loại"},
                       {"Chẩn đoán"},
                       {"Phòng khám"}},
                      [query, list](ExportRows& rows) {
                        each_listed(query, list, [&](const store::RecordHead& h) {
                          rows.add({h.own.visit_date, text_cell(h.pet_name), text_cell(h.customer_name),
                                    record_type_label(h.record_type), h.own.title, text_cell(h.provider_name)});
                        });
                      }};
    return export_response(r, {"benh-an", listed_count(query, list), {std::move(sheet)}});
  });

  router.add(Verb::get, base + "/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto record = store::RecordRepository(c->db).find(scope.provider_id, r.param("id"));
    if (!record) throw ApiError(404, "Không tìm thấy bệnh án.");
    return Response::json(detail_json(*c, *record));
  });

  router.add(Verb::get, "/api/v1/provider/pets/{petId}/medical-records", [c](Request& r) {
    auto scope = c->require_clinic(r);
    if (!store::CustomerRepository(c->db).find_clinic_pet(scope.provider_id, r.param("petId"))) {
      throw ApiError(404, "Không tìm thấy thú cưng.");
    }
    Json out = Json::array();
    for (const auto& head :
         store::RecordRepository(c->db).own_of_pet(scope.provider_id, r.param("petId"))) {
      out.push_back(head_json(head));
    }
    return Response::json(out);
  });

  router.add(Verb::post, base, [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json(create(*c, scope, Body::of(r)), 201);
  });

  router.add(Verb::patch, base + "/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json(update(*c, scope, r.param("id"), Body::of(r)));
  });

  router.add(Verb::post, base + "/{id}/attachments", [c](Request& r) {
    auto scope = c->require_clinic(r);
    own_visit(*c, scope, r.param("id"));
    store::RecordPhoto photo{crypto::random_uuid(), c->save_image_upload(r, "records", scope.user_id)};
    store::RecordRepository(c->db).add_attachment(r.param("id"), photo, store::iso_now());
    return Response::json(attachment_json(*c, photo), 201);
  }, kRecordPhotoUpload);

  // A deleted photo is gone: its file is removed and stops counting against its uploader's
  // quota (whose refusal tells staff to delete old photos), and the visit's versions keep it as
  // a deleted photo without a URL.
  router.add(Verb::delete_, base + "/{id}/attachments/{attachmentId}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    store::RecordRepository records(c->db);
    auto removed = c->db.transaction([&] {
      own_visit(*c, scope, r.param("id"));
      auto before = records.visit(r.param("id"));
      auto removed = records.remove_attachment(r.param("id"), r.param("attachmentId"));
      if (!removed) throw ApiError(404, "Không tìm thấy ảnh đính kèm.");
      records.keep_version(r.param("id"), crypto::random_uuid(), scope.user_id, store::iso_now(),
                           std::nullopt, visit_json(*c, *before).dump());
      mark_photo_deleted(records, r.param("id"), r.param("attachmentId"));
      return removed;
    });
    c->discard_upload(removed);
    return Response::no_content();
  });
}

}  // namespace ternova::service::api
