/*
 * Judges a reminder against a given moment: whether a send is refused and when its cooldown ends.
 * Both public functions take the cooldown from one helper, so the refusal text and the next send
 * time cannot disagree.
 */
#include "api/reminder_rules.h"

#include "store/time.h"

namespace ternova::service::api {

namespace {

// The end of the cooldown after the latest send, while it is still ahead of `now`.
std::optional<std::int64_t> cooldown_end(const store::Reminder& reminder, std::int64_t now) {
  if (!reminder.sent_notification_at) return std::nullopt;
  auto sent = store::parse_iso_instant(*reminder.sent_notification_at);
  // At exactly 24 hours the cooldown is over; a send time that cannot be parsed starts none.
  if (!sent || *sent + kResendCooldownHours * 3600 <= now) return std::nullopt;
  return *sent + kResendCooldownHours * 3600;
}

}  // namespace

std::optional<std::string> send_refusal(const store::Reminder& reminder, std::int64_t now) {
  if (reminder.status == "DONE") return "Nhắc lịch đã hoàn thành — không cần gửi nữa";
  if (reminder.status == "CANCELLED") return "Nhắc lịch đã huỷ — không thể gửi";
  if (reminder.owner_approved) return "Chủ nuôi đã duyệt — không cần gửi lại";
  if (auto end = cooldown_end(reminder, now)) {
    // Rounds up to whole hours: 3601 seconds left give 7200 / 3600 = 2, and one second gives 1.
    return "Chờ thêm " + std::to_string((*end - now + 3599) / 3600) + " giờ để gửi lại";
  }
  return std::nullopt;
}

std::optional<std::int64_t> next_send_at(const store::Reminder& reminder, std::int64_t now) {
  if (reminder.status != "ACTIVE" || reminder.owner_approved) return std::nullopt;
  return cooldown_end(reminder, now);
}

}  // namespace ternova::service::api
