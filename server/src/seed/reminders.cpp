/*
 * Turns two fixed tables into rows for the first demo clinic: reminders with their send logs, and
 * completed visits from months ago. seed_reminders reads the clinic's pets in id order and hands
 * them out by position, the reminders taking the front of the list and the visits the places after
 * it. A reminder is created through the repository, then gets its approval and logs, and last an
 * UPDATE that sets its dates and status. Times are counted from the now passed in, so the data
 * looks equally fresh whenever it is seeded.
 */
#include "seed/reminders.h"

#include <cstdio>
#include <string>
#include <vector>

#include "api/appointment_rules.h"
#include "seed/demo.h"
#include "store/appointments.h"
#include "store/reminders.h"
#include "store/time.h"

namespace ternova::service::seed {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

constexpr const char* kAuto = "Tự động (7 ngày trước hạn)";
constexpr const char* kManual = "Nhân viên gửi thủ công";

// One send attempt. status is the code that decides whether message text is stored; status_label
// is the wording kept with it, such as the reason a channel was skipped.
struct Log {
  const char* channel;
  const char* status;
  const char* status_label;
  const char* source;
  std::int64_t hours_ago;
};

struct DemoReminder {
  const char* type;
  const char* title;
  const char* note;
  std::vector<std::string> channels;
  // Negative when already past due: -3 puts the due date three days before now.
  std::int64_t due_in_days;
  std::int64_t created_days_ago;
  const char* status;
  // Left 0 in ACTIVE entries, where the date worked out from it is not stored.
  std::int64_t closed_days_ago;  // when it was done or cancelled
  bool approved;
  // Oldest first, because the last entry supplies the reminder's last send time, whatever its
  // status.
  std::vector<Log> logs;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// In the CHECKUP entry due in 5 days, logs 48 hours old fall 7 days before the due date, which is
// what the kAuto label says.
const std::vector<DemoReminder>& demo_reminders() {
  static const std::vector<DemoReminder> list{
      {"VACCINE", "Tiêm vaccine dại mũi nhắc lại", "Khách hẹn đưa bé đến buổi sáng.", {"PUSH", "EMAIL"}, 3, 10,
       "ACTIVE", 0, false, {}},
      {"CHECKUP", "Khám định kỳ 6 tháng", nullptr, {"PUSH", "SMS"}, 5, 12, "ACTIVE", 0, false,
       {{"PUSH", "SENT", "Đã gửi", kAuto, 48}, {"SMS", "SENT", "Đã gửi", kAuto, 48}}},
      {"DEWORM", "Tẩy giun định kỳ", nullptr, {"PUSH", "ZALO"}, -3, 20, "ACTIVE", 0, false,
       {{"PUSH", "SENT", "Đã gửi", kAuto, 200},
        {"ZALO", "SKIPPED", "Khách chưa liên kết Zalo", kAuto, 200},
        {"PUSH", "SENT", "Đã gửi", kManual, 6}}},
      {"GROOMING", "Tắm và cắt tỉa lông", nullptr, {"PUSH"}, 20, 2, "ACTIVE", 0, true, {}},
      {"MEDICINE", "Uống thuốc kháng sinh buổi tối", "Liều 1 viên sau ăn.", {"PUSH", "SMS"}, 1, 3, "ACTIVE", 0, true,
       {{"PUSH", "SENT", "Đã gửi", kAuto, 24}, {"SMS", "CAPPED", "Vượt hạn mức SMS tháng này", kAuto, 24}}},
      {"FEEDING", "Chuyển sang thức ăn hạt cho mèo trưởng thành", nullptr, {"PUSH"}, 2, 1, "ACTIVE", 0, false, {}},
      {"OTHER", "Tái khám vết thương sau phẫu thuật", nullptr, {"PUSH", "EMAIL", "SMS", "ZALO"}, 14, 5, "ACTIVE", 0,
       false, {}},
      {"OTHER", "Kiểm tra lại răng miệng", nullptr, {"PUSH", "EMAIL"}, -10, 25, "ACTIVE", 0, false,
       {{"PUSH", "SENT", "Đã gửi", kAuto, 17 * 24},
        {"EMAIL", "FAILED", "Máy chủ thư từ chối địa chỉ", kAuto, 17 * 24}}},
      {"VACCINE", "Tiêm vaccine 7 bệnh mũi 2", nullptr, {"PUSH", "EMAIL"}, -8, 40, "DONE", 8, true,
       {{"PUSH", "SENT", "Đã gửi", kAuto, 15 * 24}, {"EMAIL", "SENT", "Đã gửi", kAuto, 15 * 24}}},
      {"CHECKUP", "Khám sức khoẻ tổng quát", nullptr, {"PUSH"}, -2, 30, "DONE", 1, false,
       {{"PUSH", "SENT", "Đã gửi", kAuto, 9 * 24}}},
      {"DEWORM", "Tẩy giun cho mèo con", nullptr, {"PUSH", "SMS"}, -15, 45, "CANCELLED", 16, false,
       {{"PUSH", "SENT", "Đã gửi", kAuto, 22 * 24}, {"SMS", "SKIPPED", "Khách chưa có số điện thoại", kAuto, 22 * 24}}},
      {"VACCINE", "Tiêm phòng dại hằng năm", "Khách đã tiêm ở nơi khác.", {"PUSH"}, 10, 9, "CANCELLED", 2, false, {}},
  };
  return list;
}

// Gives the same UUID-shaped id for the same number on each run: prefix 5e4d1000 and n = 21 make
// 5e4d1000-0000-4000-8000-000000000021. That is 36 characters for an eight-character prefix, well
// within the buffer.
std::string seeded_id(const char* prefix, int n) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s-0000-4000-8000-%012d", prefix, n);
  return buffer;
}

// Visits long enough ago that the next one of their kind falls due about now: due soon, due
// today and overdue by a few weeks.
struct PastVisit {
  const char* service;
  const char* category;
  std::int64_t days_ago;
};
// The ages sit on both sides of round intervals: 350 and 395 days around a year, 175 and 200
// around half a year, 88 and 100 around 90 days.
constexpr PastVisit kPastVisits[] = {
    {"Tiêm phòng dại", "VACCINE", 350}, {"Tẩy giun định kỳ", "OTHER", 100}, {"Khám tổng quát", "CHECKUP", 175},
    {"Tiêm phòng dại", "VACCINE", 395}, {"Tẩy giun định kỳ", "OTHER", 88},  {"Khám tổng quát", "CHECKUP", 200},
};

}  // namespace

void seed_reminders(store::Database& db, std::int64_t now) {
  struct PetOfClinic {
    std::string pet_id, customer_id;
  };
  std::vector<PetOfClinic> pets;
  db.query("SELECT p.id, p.customer_id FROM pets p JOIN customers c ON c.id = p.customer_id "
           "WHERE c.provider_id = ? ORDER BY p.id",
           {std::string(kFirstClinicId)}, [&](const store::Row& row) { pets.push_back({row.text(0), row.text(1)}); });
  const auto& list = demo_reminders();
  // One pet is needed per reminder and per past visit, 12 + 6 = 18 with the tables as they stand.
  // With fewer, nothing is written, and the indexing below relies on that.
  if (pets.size() < list.size() + std::size(kPastVisits)) return;

  store::ReminderRepository repo(db, api::kClinicUtcOffsetSeconds);
  int n = 0;
  for (const auto& d : list) {
    const auto& pet = pets[static_cast<std::size_t>(n)];
    store::NewReminder reminder{pet.pet_id, d.type, d.title,
                                store::iso_from_unix(now + d.due_in_days * kDay), d.channels,
                                d.note ? std::optional<std::string>(d.note) : std::nullopt};
    auto id = repo.create(kFirstClinicId, reminder, kDemoOwnerId);
    // Skipping leaves n unchanged, so the next entry takes this same pet and log number range.
    if (!id) continue;
    if (d.approved) repo.approve(kFirstClinicId, *id);
    std::optional<std::string> last_sent;
    int k = 0;
    for (const auto& log : d.logs) {
      auto sent_at = store::iso_from_unix(now - log.hours_ago * kHour);
      last_sent = sent_at;
      std::optional<std::string> content;
      // Attempts that were skipped, capped or failed keep no text.
      if (std::string(log.status) == "SENT") content = std::string(d.title) + ". Bé đến hạn theo lịch của phòng khám.";
      // Ten log numbers are set aside per reminder: the second log of the third one is 2 * 10 + 1
      // = 21, and an eleventh log would run into the next range. The source test compares
      // pointers, so table entries must name kAuto itself rather than repeat its text.
      repo.add_log(*id, {seeded_id("5e4d1000", n * 10 + k++), log.channel, log.status, log.status_label, log.source,
                         sent_at, content, log.source == kAuto ? store::kAutoSource : store::kManualSource});
    }
    // Back-date the reminder to when the clinic made it and, for the closed ones, closed it.
    const auto closed = store::iso_from_unix(now - d.closed_days_ago * kDay);
    const std::string status = d.status;
    // Runs after create, approve and add_log so that these dates and this status are the ones that
    // remain. At most one of done_at and cancelled_at is set; an ACTIVE entry gets null in both.
    db.execute("UPDATE reminders SET created_at = ?, updated_at = ?, sent_notification_at = ?, last_send_at = ?, "
               "status = ?, done_at = ?, cancelled_at = ? WHERE id = ?",
               {store::iso_from_unix(now - d.created_days_ago * kDay), store::iso_from_unix(now),
                store::optional(last_sent), store::optional(last_sent), status, status == "DONE" ? store::Value(closed) : store::Value(nullptr),
                status == "CANCELLED" ? store::Value(closed) : store::Value(nullptr), *id});
    ++n;
  }

  store::AppointmentRepository appointments(db);
  int v = 0;
  for (const auto& visit : kPastVisits) {
    // Starts behind the places reserved for reminders even if some were not created, so a visit
    // never lands on a pet used above. v moves on only after this lookup, when the id is made.
    const auto& pet = pets[list.size() + static_cast<std::size_t>(v)];
    const std::int64_t at = now - visit.days_ago * kDay;
    store::Appointment a;
    a.id = seeded_id("5e4d2000", v++);
    a.provider_id = kFirstClinicId;
    a.status = api::kCompleted;
    a.requested_at = store::iso_from_unix(at);
    a.confirmed_at = a.requested_at;
    // The visit ends 40 minutes after its start and was booked three days before it.
    a.completed_at = store::iso_from_unix(at + 40 * 60);
    a.created_at = store::iso_from_unix(at - 3 * kDay);
    a.services.push_back({std::nullopt, visit.service, 150000, std::string(visit.category)});
    appointments.create(a, pet.customer_id, pet.pet_id);
  }
}

}  // namespace ternova::service::seed
