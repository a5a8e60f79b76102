// The first demo clinic's care guides: a hand-written published article, a published article
// of the day and a writer's draft still waiting for review.
#pragma once

#include <string>

#include "store/database.h"

namespace ternova::service::seed {

void seed_care_guides(store::Database& db, const std::string& provider_id, const std::string& author_id);

}  // namespace ternova::service::seed
