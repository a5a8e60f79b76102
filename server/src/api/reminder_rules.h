// When staff may send a reminder by hand, free of HTTP and SQL. The reminder answers carry the
// verdict (`canSend`, `sendBlockedReason`, `nextSendAt`), so screens show it instead of working
// it out again; the sender and its dispatcher pass apply the same rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/reminders.h"

namespace ternova::service::api {

// A reminder is sent again at the earliest this long after its latest send.
inline constexpr std::int64_t kResendCooldownHours = 24;

// Why a send may not go out at `now` (Unix seconds), the first reason that stops it, in the
// words staff read on the send button; nothing when it may.
std::optional<std::string> send_refusal(const store::Reminder& reminder, std::int64_t now);

// When the resend cooldown that alone stops a send ends; nothing when no cooldown runs, or
// when another reason stops the send for good.
std::optional<std::int64_t> next_send_at(const store::Reminder& reminder, std::int64_t now);

}  // namespace ternova::service::api
