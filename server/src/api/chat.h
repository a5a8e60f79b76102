// What the chat routes share with the owner's-app stand-in (src/dev/): reading a message body,
// storing a message and announcing messages and presence on the live topics.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "api/body.h"
#include "api/context.h"
#include "store/chat.h"

namespace ternova::service::api {

inline constexpr std::size_t kMaxMessageLength = 2000;
inline constexpr std::size_t kMaxImageUrlLength = 1000;

// The trimmed `content` of a message body, capped; nothing when absent or blank.
std::optional<std::string> message_content(const Body& body);
// The `imageUrl` of a message body: a picture of this service (a path from "/") or an https
// address, capped; nothing when absent or blank. Anything else (javascript:, data:…) is refused.
std::optional<std::string> message_image_url(const Body& body);

// Stores the message under a new id and the current time, publishes it on the clinic's chat
// topic and returns it as stored. A message with neither text nor picture is refused.
store::ChatMessage post_chat_message(Context& context, store::ChatMessage message);
Json chat_message_json(const Context& context, const store::ChatMessage& message);

// Records whether the customer has the owners' app open and tells the clinic's screens.
void publish_presence(Context& context, const std::string& customer_id, bool online);

}  // namespace ternova::service::api
