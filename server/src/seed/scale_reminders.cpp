// One reminder per pet of the scale clinic, due from four months back to eight months ahead,
// as a clinic has them on the day it starts sending reminders by itself: most of the past ones
// done, some sent a week before they fell due, one in twenty overdue and never sent.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "api/appointment_rules.h"
#include "seed/scale.h"
#include "store/reminders.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

constexpr std::int64_t kDay = 86400;
// With the 0 to 364 days added below, due dates run from 120 days ago to 244 days ahead.
constexpr std::int64_t kFirstDueDay = -120;

// Zero scrambles to zero, so the caller passes the pet's position plus one.
std::uint64_t mix(std::uint64_t n) {
  n ^= n >> 31;
  n *= 0x9e3779b97f4a7c15ULL;
  n ^= n >> 29;
  return n;
}

struct Kind {
  const char* type;
  const char* title;
};
// Drawn evenly by position; VACCINE holds two of the six places and so comes up twice as often as
// any other type.
constexpr std::array kKinds{Kind{"VACCINE", "Tiêm vaccine nhắc lại hằng năm"}, Kind{"DEWORM", "Tẩy giun định kỳ"},
                            Kind{"CHECKUP", "Khám sức khỏe định kỳ"}, Kind{"GROOMING", "Tắm và cắt tỉa lông"},
                            Kind{"VACCINE", "Tiêm phòng dại"}, Kind{"OTHER", "Tái khám sau điều trị"}};

// PUSH is in each list. A multiple of 10 is also one of 5, so ZALO never appears without SMS: r =
// 9 gives PUSH and EMAIL, r = 10 gives PUSH, SMS and ZALO, and r = 30 gives all four.
std::string channels_of(std::uint64_t r) {
  std::vector<std::string> channels{"PUSH"};
  if (r % 3 == 0) channels.emplace_back("EMAIL");
  if (r % 5 == 0) channels.emplace_back("SMS");
  if (r % 10 == 0) channels.emplace_back("ZALO");
  return store::json_list(channels);
}

// A reminder and its log are built from the same number and differ only in prefix.
std::string reminder_id(const char* prefix, std::int64_t n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s-5ca1-4000-8000-%012lld", prefix, static_cast<long long>(n));
  return buffer;
}

}  // namespace

void seed_scale_reminders(store::Database& db, std::int64_t now) {
  std::vector<std::string> pets;
  db.query("SELECT p.id FROM pets p JOIN customers c ON c.id = p.customer_id WHERE c.provider_id = ? ORDER BY p.id",
           {std::string(kScaleClinicId)}, [&](const store::Row& row) { pets.push_back(row.text(0)); });
  const auto iso = [](std::int64_t seconds) { return store::iso_from_unix(seconds); };
  for (std::size_t i = 0; i < pets.size(); ++i) {
    const auto r = mix(i + 1);
    const auto& kind = kKinds[r % kKinds.size()];
    const std::int64_t due = now + (kFirstDueDay + static_cast<std::int64_t>((r >> 8) % 365)) * kDay;
    // Made 30 to 329 days before the due date but never later than now. One due in 200 days with a
    // lead of 30 would be created in 170 days, so it is dated now instead.
    const std::int64_t created = std::min(now, due - static_cast<std::int64_t>(30 + (r >> 20) % 300) * kDay);
    // A number from 0 to 19 that is read differently for past and coming reminders.
    const auto fate = (r >> 32) % 20;
    std::string status = "ACTIVE";
    store::Value done_at = nullptr, sent_at = nullptr, approved_at = nullptr;
    // Among those past due, 0 to 15 are done, 16 to 18 stay ACTIVE with a notice sent, and 19
    // stays ACTIVE with none. Among those at least kDueSoonDays away, 0 and 1 are approved.
    // Anything due sooner than that is left untouched.
    if (due < now && fate < 16) {
      status = "DONE";
      // Done a day after it fell due, or now if that day has not passed yet.
      done_at = iso(std::min(now, due + kDay));
    } else if (due < now && fate < 19) {
      sent_at = iso(due - store::kDueSoonDays * kDay);
    } else if (due >= now + store::kDueSoonDays * kDay && fate < 2) {
      approved_at = iso(created + kDay);
    }
    const auto id = reminder_id("5e4d0000", static_cast<std::int64_t>(i));
    // Written directly because the row needs its own id, past dates and final status at once.
    // sent_at is bound twice, for the first notice and the latest send, since at most one was
    // made.
    db.execute(
        "INSERT INTO reminders (id, provider_id, pet_id, type, title, due_date, channels, status, "
        "sent_notification_at, last_send_at, owner_approved_at, created_at, updated_at, done_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, std::string(kScaleClinicId), pets[i], kind.type, kind.title, iso(due), channels_of(r >> 40), status,
         sent_at, sent_at, approved_at, iso(created), iso(created), done_at});
    // A log row exists exactly where a send time was set above, so the two tables agree.
    if (!std::holds_alternative<std::nullptr_t>(sent_at)) {
      db.execute(
          "INSERT INTO reminder_send_logs (id, reminder_id, channel, status, status_label, source_label, sent_at, "
          "content, source) VALUES (?, ?, 'PUSH', 'SENT', 'Đã gửi', 'Tự động (7 ngày trước hạn)', ?, ?, 'AUTO')",
          {reminder_id("5e4d1000", static_cast<std::int64_t>(i)), id, sent_at, std::string(kind.title) + "."});
    }
  }
  // The seeded visits were written without completing them through the service.
  store::ReminderRepository(db, api::kClinicUtcOffsetSeconds).settle_clinic(kScaleClinicId);
}

}  // namespace ternova::service::seed
