// What the clinic's staff are told about: a line in each member's bell, announced at once on the
// clinic's notifications topic so the screens open now hear of it without asking.
#pragma once

#include <optional>
#include <string>

#include "api/context.h"
#include "store/notifications.h"

namespace ternova::service::api {

// Gives every member of the clinic the notification (except `except_user`, who caused it) and
// publishes it on /topic/notifications-provider.{providerId} with the fields the bell lists.
void notify_clinic(Context& context, const std::string& provider_id, const store::NewNotification& notification,
                   const std::optional<std::string>& except_user = std::nullopt);

}  // namespace ternova::service::api
