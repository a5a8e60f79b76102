// Demo pet owners and pets: about sixty customers of the first clinic (some still unclaimed
// walk-ins) with about ninety pets, and a few customers of the second clinic.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

inline constexpr int kFirstClinicCustomers = 60;
inline constexpr int kSecondClinicCustomers = 4;

// Same rows on every run; dates are relative to `now` (Unix seconds).
void seed_customers(store::Database& db, std::int64_t now);

}  // namespace ternova::service::seed
