// Demo conversations of the first clinic: threads with app customers holding booking and
// reminder cards, pictures, a withdrawn message, unread messages and a few customers online.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

// Same rows on every run; times are relative to `now` (Unix seconds). Needs the customers and
// appointments seeded first.
void seed_chat(store::Database& db, std::int64_t now);

}  // namespace ternova::service::seed
