// Demo medical records of the first clinic: cases followed over one to three visits, with
// medications, suggested purchases and the pets' weights, dated in the weeks before today.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace ternova::service::seed {

// Same rows on every run; dates are relative to `now` (Unix seconds). Needs the demo pets.
void seed_records(store::Database& db, std::int64_t now);

}  // namespace ternova::service::seed
