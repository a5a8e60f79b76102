// Three years of the scale clinic's bookings and the records written from them.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "api/appointment_rules.h"
#include "seed/demo.h"
#include "seed/scale.h"
#include "seed/services.h"
#include "store/appointments.h"
#include "store/records.h"
#include "store/services.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

constexpr std::int64_t kDay = 86400;
// The chain is open 07:30–21:00 every day: 27 half-hour slots.
constexpr int kFirstSlotMinute = 7 * 60 + 30;
// 21:00 minus 07:30 is 13.5 hours. The last slot starts at minute 450 + 26 * 30 = 1230, which is
// 20:30.
constexpr int kSlots = 27;

// Works like the scramble in scale.cpp but with another multiplier, so equal counters do not give
// the same numbers in both places.
std::uint64_t mix(std::uint64_t n) {
  n ^= n >> 33;
  n *= 0xc4ceb9fe1a85ec53ULL;
  n ^= n >> 33;
  return n;
}

std::string history_id(const char* prefix, std::int64_t n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s-5ca1-4000-8000-%012lld", prefix, static_cast<long long>(n));
  return buffer;
}

// The nullptr place leaves an owner's booking without a note.
constexpr std::array<const char*, 6> kOwnerNotes{
    "Bé bỏ ăn hai ngày nay, hơi lừ đừ.", "Tiêm phòng mũi nhắc lại theo sổ tiêm.", nullptr,
    "Ngứa nhiều ở tai, gãi liên tục cả đêm.", "Bé nôn sau khi ăn, sốt nhẹ.", "Bé khó thở từ tối qua."};

struct Case {
  const char* type;
  const char* title;
  const char* assessment;
  const char* medication;
};
// Used in turn by record number, so record 7 takes index 7 % 5 = 2, the skin allergy.
constexpr std::array kCases{
    Case{"CHECKUP", "Khám sức khỏe định kỳ", "Sức khỏe ổn định", "Vitamin tổng hợp"},
    Case{"VACCINATION", "Tiêm phòng nhắc lại", "Đủ điều kiện tiêm", "Vắc-xin 7 bệnh"},
    Case{"TREATMENT", "Viêm da dị ứng", "Viêm da do ve rận", "Apoquel 5,4 mg"},
    Case{"TREATMENT", "Rối loạn tiêu hóa", "Viêm ruột cấp", "Metronidazole 250 mg"},
    Case{"SURGERY", "Triệt sản", "Hồi phục tốt sau mổ", "Meloxicam 1 mg"},
};

struct PetOfCustomer {
  std::string pet_id, customer_id;
};

// The fixed order matters because a pet's position decides how many bookings it gets and which
// numbers they use.
std::vector<PetOfCustomer> pets_of_clinic(store::Database& db) {
  std::vector<PetOfCustomer> pets;
  db.query("SELECT p.id, p.customer_id FROM pets p JOIN customers c ON c.id = p.customer_id "
           "WHERE c.provider_id = ? ORDER BY p.id",
           {std::string(kScaleClinicId)}, [&](const store::Row& row) { pets.push_back({row.text(0), row.text(1)}); });
  return pets;
}

// Collects what can be booked. A service without settings for this clinic, or switched off, is
// left out; the settings check comes first because price and is_active are read through it.
std::vector<store::BookedService> offered_services(store::Database& db) {
  std::vector<store::BookedService> offered;
  for (const auto& s : store::ServiceRepository(db).list_for(kScaleClinicId)) {
    if (s.settings && s.settings->is_active) {
      offered.push_back({s.provider_service_id, s.entry.name, s.settings->price, s.entry.category});
    }
  }
  return offered;
}

// Out of 20 remainders, 17 are completed; no-show, cancelled and declined have one each.
const char* past_status(std::uint64_t r) {
  switch (r % 20) {
    case 0: return api::kNoShow;
    case 1: return api::kCancelled;
    case 2: return api::kDeclined;
    default: return api::kCompleted;
  }
}

// Out of 10 remainders, one is cancelled, three are pending and six are confirmed.
const char* coming_status(std::uint64_t r) {
  switch (r % 10) {
    case 0: return api::kCancelled;
    case 1: case 2: case 3: return api::kPending;
    default: return api::kConfirmed;
  }
}

// One visit with a single prescription, linked to the booking it was written from.
void write_record(store::RecordRepository& records, const store::Appointment& a, const std::string& pet_id,
                  std::int64_t n) {
  const auto& c = kCases[static_cast<std::size_t>(n) % kCases.size()];
  store::RecordHead head;
  head.own.id = history_id("5ec00000", n);
  head.own.title = c.title;
  // Needs a completed booking: completed_at is dereferenced without a check, and the caller tests
  // it first.
  head.own.visit_date = *a.completed_at;
  head.provider_id = kScaleClinicId;
  head.pet_id = pet_id;
  head.record_type = c.type;
  head.vet_name = "Lê Minh Khoa";
  // The head goes in first because add_visit below attaches to its id. The three ids share the
  // number n and differ only in prefix.
  records.create_record(head, head.own.visit_date);

  store::Visit visit;
  visit.notes.id = history_id("5ec0a000", n);
  visit.notes.visit_date = head.own.visit_date;
  visit.notes.title = c.title;
  visit.notes.appointment_id = a.id;
  visit.notes.assessment = c.assessment;
  visit.notes.plan = "Tái khám sau 7 ngày nếu chưa cải thiện.";
  store::MedicationLine line;
  line.id = history_id("5ec0b000", n);
  line.name = c.medication;
  line.dosage = "1 viên";
  line.times_of_day = {"08:00", "20:00"};
  line.quantity = 10;
  line.unit_price = 12000;
  visit.medications.push_back(line);
  records.add_visit(head.own.id, visit, head.own.visit_date);
}

}  // namespace

void seed_scale_history(store::Database& db, std::int64_t now) {
  // Has to come before offered_services, which reads back the services set up here.
  seed_clinic_services(db, kScaleClinicId);
  const auto pets = pets_of_clinic(db);
  const auto offered = offered_services(db);
  // Both lists must have entries from here on; an empty offered would make the remainders below
  // divide by zero.
  if (pets.empty() || offered.empty()) return;

  store::AppointmentRepository appointments(db);
  store::RecordRepository records(db);
  // The day number on the clinic's own calendar, not in UTC.
  const std::int64_t today = (now + api::kClinicUtcOffsetSeconds) / kDay;
  // 1095 days back, 14 ahead and today itself make 1110, so r % days runs from 0 to 1109 and the
  // day from today - 1095 to today + 14.
  const std::int64_t days = kScaleHistoryDaysBack + kScaleHistoryDaysAhead + 1;
  // n numbers bookings across all pets, and written numbers only the records, so record ids have
  // no gaps.
  std::int64_t n = 0, written = 0;
  for (std::size_t p = 0; p < pets.size(); ++p) {
    // Four bookings per pet on average, between one and seven.
    const int count = 1 + static_cast<int>(mix(p + 1) % 7);
    for (int k = 0; k < count; ++k, ++n) {
      // The offset exceeds the pet positions scrambled above for any clinic of up to five million
      // pets, so bookings draw their own numbers.
      const auto r = mix(static_cast<std::uint64_t>(n) + 0x51ed27ULL);
      const std::int64_t day = today - kScaleHistoryDaysBack + static_cast<std::int64_t>(r % days);
      const int slot = kFirstSlotMinute + static_cast<int>((r >> 16) % kSlots) * 30;
      // Goes from clinic time back to UTC. With an offset of 25200 seconds, the 07:30 slot is
      // 27000 - 25200 = 1800 seconds after midnight UTC, or 00:30.
      const std::int64_t at = day * kDay + slot * 60 - api::kClinicUtcOffsetSeconds;
      const bool by_owner = (r >> 24) % 2 == 0;

      store::Appointment a;
      a.id = history_id("a9950000", n);
      a.provider_id = kScaleClinicId;
      a.requested_at = store::iso_from_unix(at);
      a.created_at = store::iso_from_unix(at - static_cast<std::int64_t>(1 + (r >> 28) % 10) * kDay);
      a.booked_by = by_owner ? "OWNER_APP" : "CLINIC";
      // A visit counts as past one hour after its start. Completion is set 40 minutes after the
      // start, so it never lies in the future.
      a.status = at + 3600 < now ? past_status(r >> 32) : coming_status(r >> 32);
      // Cancelled and no-show bookings also count as confirmed earlier; only pending and declined
      // ones have no confirmation time.
      if (a.status != std::string(api::kPending) && a.status != std::string(api::kDeclined)) {
        a.confirmed_at = a.requested_at;
      }
      if (a.status == std::string(api::kCompleted)) {
        a.completed_at = store::iso_from_unix(at + 40 * 60);
        a.assigned_staff_id = kDemoOwnerId;
        if ((r >> 40) % 5 == 0) {
          // Amount and reason test the same bit, so a surcharge never carries the discount's text.
          a.price_adjustment_amount = (r >> 44) % 2 == 0 ? 50000 : -30000;
          a.price_adjustment_reason = (r >> 44) % 2 == 0 ? "Phụ thu do cân nặng vượt mức" : "Giảm giá khách quen";
        }
      }
      if (by_owner) {
        if (const char* note = kOwnerNotes[(r >> 48) % kOwnerNotes.size()]) a.customer_note = note;
        // Assessed for each owner booking, including those left without a note.
        auto risk = api::assess_owner_note(a.customer_note);
        a.ai_risk_level = risk.level;
        a.ai_summary = risk.summary;
      }
      a.services.push_back(offered[(r >> 52) % offered.size()]);
      // Three places further on in the list, so the second service differs from the first unless
      // the list has just one or three entries.
      if ((r >> 56) % 4 == 0) a.services.push_back(offered[((r >> 52) + 3) % offered.size()]);
      // Stored before its record is written, since the record's visit refers to a.id.
      appointments.create(a, pets[p].customer_id, pets[p].pet_id);
      // A record for one completed visit in three.
      if (a.completed_at && (r >> 60) % 3 == 0) write_record(records, a, pets[p].pet_id, written++);
    }
  }
}

}  // namespace ternova::service::seed
