// The large generated clinic (`--seed scale`): the demo data plus one more clinic, owned by the
// demo owner, with 100,000 customers and 250,000 pets. The same rows on every run. Each aggregate
// has its own function below, so the data of later screens (appointments, records, stock) is
// added beside them and inside the same transaction.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

inline constexpr const char* kScaleClinicId = "0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f0a";
inline constexpr int kScaleCustomers = 100'000;

// Seeds the demo data when the database is empty, then the scale clinic with `customers`
// customers and two and a half times as many pets, unless it already exists; true when it seeded.
bool seed_scale(store::Database& db, int customers = kScaleCustomers);

// The clinic itself, its working hours and its owner.
void seed_scale_clinic(store::Database& db);
// Customers (every fourth an unclaimed walk-in) with two or three pets each.
void seed_scale_customers(store::Database& db, int customers, std::int64_t now);

}  // namespace ternova::service::seed
