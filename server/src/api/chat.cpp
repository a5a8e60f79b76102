// Group `chat`: the clinic's conversations with its customers, one per customer. Staff read and
// answer threads here; customers write from the owners' app (stood in for under /dev/owner/).
// Every new message is published on /topic/chat-provider.{providerId}.
#include "api/chat.h"

#include <algorithm>

#include "api/clinic_rules.h"
#include "api/notifications.h"
#include "api/paging.h"
#include "auth/crypto.h"
#include "store/customers.h"
#include "store/time.h"

namespace ternova::service::api {

namespace {

constexpr std::int64_t kDefaultThreadPage = 100;
constexpr std::int64_t kMaxThreadPage = 500;
const char* const kCustomerNotFound = "Không tìm thấy khách hàng.";

// The list's preview of a message, as the messages screen writes it for live messages.
std::string preview(const store::ChatMessage& m) {
  if (m.recalled) return "Tin nhắn đã thu hồi";
  if (m.content && !m.content->empty()) return *m.content;
  if (m.image_url) return "[Hình ảnh]";
  return {};
}

Json conversation_json(const Context& c, const store::Conversation& conversation) {
  return {{"customerId", conversation.customer_id},
          {"customerName", conversation.customer_name},
          {"customerPhone", optional_json(conversation.customer_phone)},
          {"customerAvatarUrl", c.url(conversation.customer_avatar_url)},
          {"lastMessage", preview(conversation.last)},
          {"lastSenderType", conversation.last.sender_type},
          {"lastMessageAt", conversation.last.created_at},
          {"unreadCount", conversation.unread_count},
          {"customerOnline", conversation.customer_online}};
}

// The customer, when the clinic holds their record.
store::Customer clinic_customer(Context& c, const ClinicScope& scope, const std::string& customer_id) {
  auto customer = store::CustomerRepository(c.db).find(scope.provider_id, customer_id);
  if (!customer) throw ApiError(404, kCustomerNotFound);
  return *customer;
}

// A walk-in record has no app behind it yet: a message to it would reach nobody.
void require_app_account(const store::Customer& customer) {
  if (customer.status == "UNCLAIMED") {
    throw ApiError(409, "Khách hàng chưa có tài khoản app nên chưa nhận được tin nhắn.");
  }
}

store::ChatMessage staff_message(const ClinicScope& scope, const std::string& customer_id) {
  store::ChatMessage m;
  m.provider_id = scope.provider_id;
  m.customer_id = customer_id;
  m.sender_type = store::kProviderSender;
  m.sender_user_id = scope.user_id;
  return m;
}

constexpr const char* kChatNotification = "CHAT";

// "Tin nhắn mới" for the clinic's staff, opening the conversation with that customer.
void notify_customer_message(Context& c, const store::ChatMessage& message) {
  auto customer = store::CustomerRepository(c.db).find(message.provider_id, message.customer_id);
  const std::string who = customer ? customer->full_name : "Khách hàng";
  notify_clinic(c, message.provider_id,
                {kChatNotification, "Tin nhắn mới", who + ": " + (message.content ? *message.content : "[Hình ảnh]"),
                 message.customer_id, "/messages?customerId=" + message.customer_id});
}

}  // namespace

std::optional<std::string> message_content(const Body& body) {
  return body.member("content", "Tin nhắn").text(kMaxMessageLength, TextKind::kTrimmed);
}

std::optional<std::string> message_image_url(const Body& body) {
  auto member = body.member("imageUrl", "Địa chỉ ảnh");
  auto url = member.text(kMaxImageUrlLength);
  if (!url) return std::nullopt;
  bool own_picture = url->size() > 1 && (*url)[0] == '/' && (*url)[1] != '/';
  if (!own_picture && url->rfind("https://", 0) != 0) {
    member.refuse("phải là ảnh tải lên dịch vụ hoặc địa chỉ https");
  }
  return url;
}

store::ChatMessage post_chat_message(Context& c, store::ChatMessage message) {
  if (!message.content && !message.image_url) {
    throw ApiError(400, "Tin nhắn cần có nội dung (content) hoặc ảnh (imageUrl).");
  }
  if (message.message_type.empty() || message.message_type == store::kTextMessage) {
    message.message_type = message.content ? store::kTextMessage : store::kImageMessage;
  }
  message.id = crypto::random_uuid();
  message.created_at = store::iso_now();
  store::ChatRepository(c.db).add(message);
  // Staff's notifications first: a bell that reloads on the live message must find them.
  if (message.sender_type == store::kCustomerSender) notify_customer_message(c, message);
  c.publish("/topic/chat-provider." + message.provider_id, chat_message_json(c, message).dump());
  return message;
}

Json chat_message_json(const Context& c, const store::ChatMessage& m) {
  return {{"id", m.id},
          {"customerId", m.customer_id},
          {"senderType", m.sender_type},
          {"messageType", m.message_type},
          {"refId", optional_json(m.ref_id)},
          {"content", optional_json(m.content)},
          {"imageUrl", c.url(m.image_url)},
          {"recalled", m.recalled},
          {"createdAt", m.created_at}};
}

void publish_presence(Context& c, const std::string& customer_id, bool online) {
  store::ChatRepository(c.db).set_presence(customer_id, online, store::iso_now());
  c.publish("/topic/presence." + customer_id, Json{{"userId", customer_id}, {"online", online}}.dump());
}

void register_chat_routes(http::Router& router, Context& context) {
  Context* c = &context;

  router.add(Verb::get, "/api/v1/chat/conversations", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json list = Json::array();
    for (const auto& conversation : store::ChatRepository(c->db).conversations(scope.provider_id)) {
      list.push_back(conversation_json(*c, conversation));
    }
    return Response::json(list);
  });

  // Page 0 holds the newest messages; each page is oldest first. Reading the thread marks the
  // customer's messages read by the clinic, and the reader's notifications of them read too.
  router.add(Verb::get, "/api/v1/chat/conversations/{customerId}/messages", [c](Request& r) {
    auto scope = c->require_clinic(r);
    const auto& customer_id = r.param("customerId");
    if (store::CustomerRepository(c->db).clinic_of(customer_id) != scope.provider_id) {
      throw ApiError(404, kCustomerNotFound);
    }
    auto [page, size] = paging(r, kMaxThreadPage, kDefaultThreadPage);
    store::ChatRepository chat(c->db);
    auto thread = chat.thread(customer_id, page, size);
    chat.mark_read(customer_id, store::iso_now());
    store::NotificationRepository(c->db).mark_target_read(scope.user_id, scope.provider_id, kChatNotification,
                                                          customer_id);
    Json list = Json::array();
    for (const auto& m : thread) list.push_back(chat_message_json(*c, m));
    return Response::json(list);
  });

  router.add(Verb::post, "/api/v1/chat/conversations/{customerId}/messages", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto body = Body::of(r);
    auto customer = clinic_customer(*c, scope, r.param("customerId"));
    require_app_account(customer);
    auto message = staff_message(scope, customer.id);
    message.content = message_content(body);
    message.image_url = message_image_url(body);
    return Response::json(chat_message_json(*c, post_chat_message(*c, std::move(message))), 201);
  });

  // A picture sent by the clinic: stored like every upload (checked to be an image, counted in
  // the sender's quota) and sent as a message of its own.
  router.add(Verb::post, "/api/v1/chat/conversations/{customerId}/images", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto customer = clinic_customer(*c, scope, r.param("customerId"));
    require_app_account(customer);
    auto message = staff_message(scope, customer.id);
    message.image_url = c->save_image_upload(r, "chat", scope.user_id);
    return Response::json(chat_message_json(*c, post_chat_message(*c, std::move(message))), 201);
  }, kImageUpload);
}

}  // namespace ternova::service::api
