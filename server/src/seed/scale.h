// The large generated clinic (`--seed scale`): the demo data plus one more clinic, owned by the
// demo owner, with 100,000 customers, 250,000 pets, about 1,000,000 bookings over three years,
// the records written from a third of the completed ones, and a reminder per pet. The same rows
// on every run (times are relative to the day of seeding). Each aggregate has its own function
// below, all inside the same transaction.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

inline constexpr const char* kScaleClinicId = "0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f0a";
inline constexpr int kScaleCustomers = 100'000;
inline constexpr int kScaleHistoryDaysBack = 3 * 365;
inline constexpr int kScaleHistoryDaysAhead = 14;

// Seeds the demo data when the database is empty, then the scale clinic with `customers`
// customers and two and a half times as many pets, unless it already exists; true when it seeded.
bool seed_scale(store::Database& db, int customers = kScaleCustomers);

// The clinic itself, its working hours and its owner.
void seed_scale_clinic(store::Database& db);
// Customers (every fourth an unclaimed walk-in) with two or three pets each.
void seed_scale_customers(store::Database& db, int customers, std::int64_t now);
// One reminder per pet, due dates spread over a year around now (see scale_reminders.cpp).
void seed_scale_reminders(store::Database& db, std::int64_t now);
// The clinic's services and about four bookings per pet, from three years back to two weeks
// ahead in every status, with a record for a third of the completed visits.
void seed_scale_history(store::Database& db, std::int64_t now);

}  // namespace ternova::service::seed
