// The route that sends a reminder now: it needs the service's sender, so the service registers it
// beside the group's other routes (register_reminder_routes).
#pragma once

#include "api/context.h"
#include "reminders/sender.h"

namespace ternova::service::api {

void register_reminder_send_route(http::Router& router, Context& context, reminders::ReminderSender& sender);

}  // namespace ternova::service::api
