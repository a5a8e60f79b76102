// The demo clinic's reviews: owners rating some of its completed appointments.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

// Needs the demo appointments in place.
void seed_reviews(store::Database& db, std::int64_t now);

}  // namespace ternova::service::seed
