// Development-only routes (with --dev-identity) that run a reminder pass now and tell how the
// latest one went, for demos and the benchmark.
#pragma once

#include "http/router.h"
#include "reminders/dispatcher.h"

namespace ternova::service::dev {

void register_reminder_pass_routes(http::Router& router, reminders::Dispatcher& dispatcher);

}  // namespace ternova::service::dev
