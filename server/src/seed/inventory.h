// The first demo clinic's stock: medicines, vaccines, food and consumables received in batches
// from a few suppliers, some running low and some close to their expiry.
#pragma once

#include <cstdint>
#include <string>

#include "store/database.h"

namespace ternova::service::seed {

void seed_inventory(store::Database& db, const std::string& provider_id, std::int64_t now);
// The demo stock plus a chain's longer list of generated items, each received in three batches.
void seed_scale_inventory(store::Database& db, const std::string& provider_id, std::int64_t now);

}  // namespace ternova::service::seed
