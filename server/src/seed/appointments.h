// The demo clinic's appointment book: from 30 days back to 14 days ahead, every status, owners'
// requests with notes and risk levels, clinic bookings, price adjustments and a full agenda today.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

inline constexpr int kAppointmentDaysBack = 30;
inline constexpr int kAppointmentDaysAhead = 14;
inline constexpr int kTodaysAppointments = 14;

// The same rows for the same clinic day of `now` (Unix seconds); needs the demo customers and
// services first.
void seed_appointments(store::Database& db, std::int64_t now);

}  // namespace ternova::service::seed
