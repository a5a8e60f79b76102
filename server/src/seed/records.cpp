/*
 * Writes 16 medical records for the first clinic, one pet each, by cycling through a table of
 * typical cases. For a record, seed_records stores the head, then asks visit_of for one to three
 * weekly visits and stores a weight with each of them. Medicines and supplies rotate by index and
 * not by diagnosis. Ids come from the record and visit numbers, so they repeat between runs, and
 * the pets must already exist under the ids that customers.cpp gives them.
 */
#include "seed/records.h"

#include <array>
#include <cstdio>
#include <string>

#include "seed/demo.h"
#include "store/records.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

// The first pets belong to the first customers, which the scenarios and tests use as a blank
// page; the demo cases start after them.
constexpr int kFirstPet = 3;
// With kFirstPet this covers pets 3 to 18; raising it needs that many seeded pets.
constexpr int kRecordCount = 16;
constexpr std::int64_t kDay = 24 * 3600;

struct Case {
  const char* type;
  const char* title;
  const char* subjective;
  const char* objective;
  const char* assessment;
  const char* plan;
  const char* care;
  const char* follow_up;  // the title of later visits
};

constexpr std::array kCases{
    Case{"CHECKUP", "Viêm da dị ứng", "Ngứa nhiều, liếm chân về đêm.\nĂn uống bình thường.",
         "Da vùng bụng đỏ, rụng lông từng mảng.", "Viêm da dị ứng thức ăn nghi ngờ.",
         "Kháng sinh 7 ngày, đổi thức ăn không hạt.", "Tắm bằng sữa tắm y tế 2 lần/tuần.",
         "Tái khám viêm da"},
    Case{"CHECKUP", "Viêm tai ngoài", "Lắc đầu, gãi tai trái.", "Ống tai trái đỏ, nhiều ráy nâu.",
         "Viêm tai ngoài do nấm.", "Nhỏ tai 10 ngày.", "Giữ tai khô, không cho bơi.",
         "Tái khám tai"},
    Case{"VACCINE", "Tiêm phòng dại", "Chủ nuôi đưa đến tiêm định kỳ.", "Thân nhiệt 38,5°C, khoẻ.",
         "Đủ điều kiện tiêm.", "Tiêm vaccine dại, hẹn nhắc lại sau 1 năm.",
         "Theo dõi chỗ tiêm 24 giờ.", "Tiêm nhắc"},
    Case{"DEWORM", "Tẩy giun định kỳ", "Không có triệu chứng.", "Cân nặng ổn định.",
         "Khoẻ mạnh.", "Tẩy giun, nhắc lại sau 3 tháng.", "Cho uống thuốc sau bữa ăn.",
         "Tẩy giun nhắc lại"},
    Case{"LAB_TEST", "Rối loạn tiêu hoá", "Tiêu chảy 2 ngày, bỏ ăn.", "Mất nước nhẹ, bụng đau.",
         "Viêm ruột cấp.", "Truyền dịch, men tiêu hoá, ăn cháo loãng.",
         "Chia nhỏ bữa ăn, uống nhiều nước.", "Theo dõi tiêu hoá"},
};

struct Medicine {
  const char* name;
  const char* dosage;
  const char* times;  // comma-joined
  int days;
  double price;
};

constexpr std::array kMedicines{
    Medicine{"Amoxicillin 250mg", "1 viên", "08:00,19:00", 7, 5000},
    Medicine{"Men tiêu hoá Bio-Zyme", "1 gói", "12:00", 5, 8000},
    Medicine{"Thuốc nhỏ tai Otomax", "3 giọt", "08:00,19:00", 10, 0},
    Medicine{"Prednisolone 5mg", "1/2 viên", "08:00", 5, 3000},
};

struct Supply {
  const char* name;
  const char* category;
  const char* note;
  double price;
};

constexpr std::array kSupplies{
    Supply{"Thức ăn hạt không ngũ cốc", "FOOD", "Túi 2kg", 320000},
    Supply{"Sữa tắm y tế", "GROOMING", "Dùng 2 lần/tuần", 150000},
    Supply{"Cát vệ sinh đậu nành", "LITTER", nullptr, 120000},
    Supply{"Vòng chống liếm", "MEDICINE", "Đeo khi ngủ", 0},
};

// Pet ids built here must match those of the function of the same name in customers.cpp, including
// the prefix.
std::string seeded_id(const char* prefix, int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s-0000-4000-8000-%012d", prefix, n);
  return buffer;
}

// Steps six characters at a time, five for the time and one for the comma: "08:00,19:00" gives
// entries from positions 0 and 6. Times must be written as HH:MM with no spaces.
std::vector<std::string> times_of(const char* joined) {
  std::vector<std::string> out;
  std::string text(joined);
  for (std::size_t at = 0; at < text.size(); at += 6) out.push_back(text.substr(at, 5));
  return out;
}

// Index 0 is the first visit and takes its text from the case. Later ones use the follow-up title
// and fixed remarks on progress, but repeat the objective findings, plan and care advice.
store::Visit visit_of(const Case& c, int record, int index, std::int64_t at) {
  const auto date = store::iso_from_unix(at);
  store::Visit v;
  // Ten numbers are reserved per record, so visit 2 of record 3 is 32. More than ten visits would
  // run into the next record's ids.
  v.notes.id = seeded_id("5ec0a000", record * 10 + index);
  v.notes.visit_date = date;
  v.notes.title = index == 0 ? c.title : c.follow_up;
  v.notes.subjective = index == 0 ? c.subjective : "Đỡ nhiều so với lần khám trước.";
  v.notes.objective = c.objective;
  v.notes.assessment = index == 0 ? c.assessment : "Đáp ứng tốt với điều trị.";
  v.notes.plan = c.plan;
  v.notes.care_instructions = c.care;
  int line = record * 10 + index;
  // Adding the visit index moves a follow-up on to the next medicine in the table.
  const auto& m = kMedicines[static_cast<std::size_t>(record + index) % kMedicines.size()];
  store::MedicationLine med;
  med.id = seeded_id("5ec0b000", line);
  med.name = m.name;
  med.dosage = m.dosage;
  med.times_of_day = times_of(m.times);
  med.start_date = date;
  med.end_date = store::iso_from_unix(at + m.days * kDay);
  med.instructions = "Uống sau ăn";
  // A table price of 0 leaves the unit price unset instead of recording a free item.
  if (m.price > 0) med.unit_price = m.price;
  // Counts doses, not tablets: 7 days at two times a day gives 14, and half a tablet once a day
  // for 5 days gives 5.
  med.quantity = static_cast<double>(m.days * static_cast<int>(med.times_of_day.size()));
  v.medications.push_back(med);
  // Supplies appear on alternate visits. Record 2 gets them on visits 0 and 2, with the same item
  // both times because the choice depends on the record alone.
  if ((record + index) % 2 == 0) {
    const auto& s = kSupplies[static_cast<std::size_t>(record) % kSupplies.size()];
    store::SupplyLine supply;
    supply.id = seeded_id("5ec0c000", line);
    supply.item_name = s.name;
    supply.category = s.category;
    if (s.note) supply.note = s.note;
    if (s.price > 0) supply.unit_price = s.price;
    supply.quantity = 1;
    v.supplies.push_back(supply);
  }
  return v;
}

}  // namespace

void seed_records(store::Database& db, std::int64_t now) {
  store::RecordRepository records(db);
  for (int r = 0; r < kRecordCount; ++r) {
    const auto& c = kCases[static_cast<std::size_t>(r) % kCases.size()];
    const int visits = 1 + r % 3;
    // Spread over the last eight weeks, so the list's default month shows about half.
    const std::int64_t first = now - (2 + static_cast<std::int64_t>(r) * 7 % 56) * kDay - 3600 * (r % 8);
    store::RecordHead head;
    head.own.id = seeded_id("5ec00000", r);
    head.own.title = c.title;
    head.own.visit_date = store::iso_from_unix(first);
    head.provider_id = kFirstClinicId;
    head.pet_id = seeded_id("7e7a0000", kFirstPet + r);
    head.record_type = c.type;
    // Plain text that matches the name of the vet account in demo.cpp; changing one calls for
    // changing the other.
    head.vet_name = "Trần Quốc Bảo";
    // The head goes in first, since the visits below are added under its id.
    records.create_record(head, head.own.visit_date);
    for (int i = 0; i < visits; ++i) {
      const auto at = first + i * 7 * kDay;
      // Keeps visits out of the future. Record 8 is due three visits but starts two days ago, so
      // its second would fall five days ahead and it ends with one. The first visit passes, being
      // at least two days old.
      if (at > now) break;
      auto visit = visit_of(c, r, i, at);
      records.add_visit(head.own.id, visit, visit.notes.visit_date);
      // The weight carries the id of the visit just added and grows by 0.1 per visit: record 2
      // goes 5.0, 5.1, 5.2.
      records.record_weight(seeded_id("5ec0d000", r * 10 + i), head.pet_id,
                            3.0 + r % 7 + 0.1 * i, visit.notes.visit_date, visit.notes.id);
    }
  }
}

}  // namespace ternova::service::seed
