/*
 * Fills the demo clinic's calendar without any random numbers. It loads the pets and active
 * services, walks the days around today, derives each appointment's time, status, notes and
 * services from the day offset, the position k within the day and a running counter n, and stores
 * it. Since n runs on across days, a change to one day's count shifts the rows of all later days.
 */
#include "seed/appointments.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "api/appointment_rules.h"
#include "seed/demo.h"
#include "store/appointments.h"
#include "store/services.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

constexpr const char* kVetUserId = "5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2002";
constexpr std::int64_t kDay = 86400;

// Owners' notes, from the alarming to the routine, so every risk level appears.
constexpr std::array<const char*, 10> kOwnerNotes{
    "Bé khó thở từ tối qua, thở gấp khi nằm.",
    "Bé bỏ ăn hai ngày nay, hơi lừ đừ.",
    "Tiêm phòng mũi nhắc lại theo sổ tiêm.",
    "Bé bị tiêu chảy từ hôm qua, vẫn uống nước.",
    "Muốn tắm và cắt tỉa lông cho bé trước Tết.",
    "Nghi ngộ độc sau khi ăn phải bả chuột, bé co giật.",
    "Ngứa nhiều ở tai, gãi liên tục cả đêm.",
    nullptr,
    "Khám sức khỏe định kỳ, bé vẫn ăn uống bình thường.",
    "Bé nôn sau khi ăn, sốt nhẹ.",
};

constexpr std::array<const char*, 5> kClinicNotes{
    "Khách gọi điện đặt lịch.", nullptr, "Khách vãng lai, đến trực tiếp.", "Tái khám sau điều trị viêm da.", nullptr};

struct Adjustment {
  std::int64_t amount;
  const char* reason;
};
constexpr std::array kAdjustments{
    Adjustment{50000, "Phụ thu do cân nặng vượt mức"},
    Adjustment{-30000, "Giảm giá khách quen"},
    Adjustment{100000, "Phụ thu xử lý vết thương phát sinh"},
    Adjustment{-15000, "Giảm 10% dịch vụ theo chương trình tháng"},
};

// Pads n to the twelve digits of a UUID's last group, so 7 ends in 000000000007 and each n has its
// own id.
std::string seeded_id(int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "a9900000-0000-4000-8000-%012d", n);
  return buffer;
}

// Opening minutes of the demo clinic's days: weekdays 08:00–18:00 with lunch 12:00–13:30,
// Saturday 08:00–17:00 with lunch 12:00–13:00, Sunday closed.
std::vector<int> slots_of(int weekday) {
  std::vector<int> slots;
  if (weekday == 7) return slots;
  int close = weekday == 6 ? 17 * 60 : 18 * 60;
  int lunch_end = weekday == 6 ? 13 * 60 : 13 * 60 + 30;
  // The last slot starts half an hour before closing: a weekday gives 8 slots in the morning and 9
  // from 13:30 to 17:30, a Saturday 8 and 8.
  for (int m = 8 * 60; m < close; m += 30) {
    if (m < 12 * 60 || m >= lunch_end) slots.push_back(m);
  }
  return slots;
}

struct PetOfClinic {
  std::string pet_id, customer_id;
};

}  // namespace

void seed_appointments(store::Database& db, std::int64_t now) {
  // The clinic's newest customer has not been to the clinic yet.
  std::vector<PetOfClinic> pets;
  // The fixed order by id matters, as pets are picked by index. A clinic with a single customer
  // yields no pets, and nothing is seeded.
  db.query("SELECT p.id, p.customer_id FROM pets p JOIN customers c ON c.id = p.customer_id "
           "WHERE c.provider_id = ?1 AND c.id <> (SELECT id FROM customers WHERE provider_id = ?1 "
           "ORDER BY created_at DESC, rowid DESC LIMIT 1) ORDER BY p.id",
           {std::string(kFirstClinicId)}, [&](const store::Row& row) { pets.push_back({row.text(0), row.text(1)}); });
  std::vector<store::BookedService> offered;
  for (const auto& s : store::ServiceRepository(db).list_for(kFirstClinicId)) {
    if (s.settings && s.settings->is_active) {
      offered.push_back({s.provider_service_id, s.entry.name, s.settings->price, s.entry.category});
    }
  }
  // Both sizes serve as divisors below, so zero must not get past this point.
  if (pets.empty() || offered.empty()) return;

  store::AppointmentRepository repo(db);
  // Days since 1970 on the clinic's clock, not in UTC.
  const std::int64_t today = (now + api::kClinicUtcOffsetSeconds) / kDay;
  int n = 0;
  for (int offset = -kAppointmentDaysBack; offset <= kAppointmentDaysAhead; ++offset) {
    const std::int64_t day = today + offset;
    // Day 0 was a Thursday: (0 + 3) % 7 + 1 is 4, with Monday as 1 and Sunday as 7.
    const int weekday = static_cast<int>((day + 3) % 7) + 1;
    auto slots = slots_of(weekday);
    if (slots.empty()) continue;
    // Other days get 3 to 6 appointments: offset -30 makes 10 * 7 % 4 = 2, so 5. The 40 keeps the
    // sum from going negative; reaching back more than 40 days would break both this remainder and
    // the slot index below.
    const int count = offset == 0 ? kTodaysAppointments : 3 + (offset + 40) * 7 % 4;
    for (int k = 0; k < count; ++k, ++n) {
      // Today's agenda fills the day evenly, a few side by side; other days are spread.
      int slot = offset == 0 ? slots[static_cast<std::size_t>(k) * slots.size() / static_cast<std::size_t>(count)]
                             : slots[static_cast<std::size_t>(k * 5 + offset + 40) % slots.size()];
      // The day and slot are on the clinic's clock; taking the offset off gives the UTC instant.
      const std::int64_t at = day * kDay + slot * 60 - api::kClinicUtcOffsetSeconds;
      const auto& pet = pets[static_cast<std::size_t>(n * 7) % pets.size()];
      const bool by_owner = n % 3 != 0;

      store::Appointment a;
      a.id = seeded_id(n);
      a.provider_id = kFirstClinicId;
      a.requested_at = store::iso_from_unix(at);
      // Two to six days before the visit or before `now`, whichever is earlier, so no booking is
      // dated in the future.
      a.created_at = store::iso_from_unix(std::min(at, now) - (2 + n % 5) * kDay);
      a.booked_by = by_owner ? "OWNER_APP" : "CLINIC";
      // Today's early visits are over whatever the hour of seeding, so the same day seeds the same rows.
      if (offset < 0 || (offset == 0 && slot < 10 * 60)) {
        // The first match wins: n = 31 fits both the no-show and the cancelled test and becomes a
        // no-show.
        a.status = n % 7 == 3 ? api::kNoShow : n % 13 == 5 ? api::kCancelled : n % 11 == 7 ? api::kDeclined
                                                                                           : api::kCompleted;
      } else {
        // k reaches 9 only today, since other days have at most six appointments.
        a.status = by_owner && k % 2 == 0 ? api::kPending : k % 10 == 9 ? api::kCancelled : api::kConfirmed;
      }
      if (a.status != api::kPending && a.status != api::kDeclined) a.confirmed_at = a.requested_at;
      if (a.status == api::kCompleted) a.completed_at = store::iso_from_unix(at + 40 * 60);
      if (a.status == api::kCompleted && n % 4 == 1) {
        // Here n is 1, 5, 9, 13 and so on, so n % 4 would pick the same entry each time; n / 4
        // steps through all four.
        const auto& adjustment = kAdjustments[static_cast<std::size_t>(n / 4) % kAdjustments.size()];
        a.price_adjustment_amount = adjustment.amount;
        a.price_adjustment_reason = adjustment.reason;
      }
      if (by_owner) {
        if (const char* note = kOwnerNotes[static_cast<std::size_t>(n) % kOwnerNotes.size()]) a.customer_note = note;
        // The note may be unset here; the assessment is still made and stored.
        auto risk = api::assess_owner_note(a.customer_note);
        a.ai_risk_level = risk.level;
        a.ai_summary = risk.summary;
        a.record_requested = n % 5 == 2;
        if (n % 6 != 5) a.commitment_accepted_at = a.created_at;
        if (n % 4 == 0) a.attachments.push_back({seeded_id(n) + "-1", "/login-pets.png", "image"});
      } else if (const char* note = kClinicNotes[static_cast<std::size_t>(n) % kClinicNotes.size()]) {
        a.provider_note = note;
      }
      if (a.status != api::kPending && n % 3 != 2) a.assigned_staff_id = kVetUserId;
      a.services.push_back(offered[static_cast<std::size_t>(n) % offered.size()]);
      if (n % 4 == 3) a.services.push_back(offered[static_cast<std::size_t>(n + 3) % offered.size()]);
      repo.create(a, pet.customer_id, pet.pet_id);
    }
  }
}

}  // namespace ternova::service::seed
