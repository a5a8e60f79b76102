// The first demo clinic's reminders: every type and state, sent and unsent, approved and not,
// with their send logs; and older completed visits that make the visit history propose more.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

// Needs the demo customers and appointments first.
void seed_reminders(store::Database& db, std::int64_t now);

}  // namespace ternova::service::seed
