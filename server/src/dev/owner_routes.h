// Development-only routes standing in for the owners' mobile app (registered only with
// --dev-identity), so bookings and the live channel can be shown and tested without it.
#pragma once

#include "api/context.h"

namespace ternova::service::dev {

void register_owner_routes(http::Router& router, api::Context& context);

}  // namespace ternova::service::dev
