// The appointment book's rules, free of HTTP and SQL: which status changes are allowed, whether
// the clinic is open at a booking time, and the automatic risk level of an owner's request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/providers.h"

namespace ternova::service::api {

inline constexpr const char* kPending = "PENDING";
inline constexpr const char* kConfirmed = "CONFIRMED";
inline constexpr const char* kCompleted = "COMPLETED";
inline constexpr const char* kCancelled = "CANCELLED";
inline constexpr const char* kDeclined = "DECLINED";
inline constexpr const char* kNoShow = "NO_SHOW";

bool known_appointment_status(std::string_view status);
// The status as the screens name it ("Chờ xác nhận" for PENDING); an unknown one as it is.
std::string appointment_status_label(const std::string& status);

enum class AppointmentAction { kConfirm, kDecline, kCancel, kComplete, kNoShow, kEdit };

// Nothing when `action` may be taken on an appointment in `status`; otherwise the Vietnamese
// sentence telling staff why not ("Không thể xác nhận lịch hẹn đã huỷ.").
std::optional<std::string> transition_refusal(std::string_view status, AppointmentAction action);

// The clinic keeps Vietnam's wall clock (UTC+7, no daylight saving) whatever the machine's zone.
inline constexpr std::int64_t kClinicUtcOffsetSeconds = 7 * 3600;

// The message for a booking time the clinic cannot take, checked like the booking popups do:
// a time before `now` (the day or the hour is past), then the open-at rule of the schedule
// (closed day, lunch break, outside the opening hours). Nothing when the time is fine.
std::optional<std::string> booking_time_problem(std::int64_t at, std::int64_t now,
                                                const std::vector<store::WorkingDay>& schedule);

// The automatic assessment of an owner's request from the note the owner wrote.
struct RiskAssessment {
  std::string level;  // "RED", "YELLOW" or "GREEN" (low)
  std::string summary;
};
RiskAssessment assess_owner_note(const std::optional<std::string>& note);

// The species as staff and owners read it ("Chó" for DOG); a species staff typed is shown as typed.
std::string species_label(const std::string& species);

// What a receipt charges for supplies used: quantity (in thousandths of the unit) times the price
// of one unit, rounded to the đồng. Nothing when the figure would pass what a receipt can hold.
std::optional<std::int64_t> supply_charge(std::int64_t quantity_milli, std::int64_t unit_price);

}  // namespace ternova::service::api
