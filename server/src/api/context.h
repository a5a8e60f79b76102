// What every API group needs: the store, token checks, clinic scope, uploads and the broker.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/access_tokens.h"
#include "auth/jwt.h"
#include "auth/refresh_tokens.h"
#include "http/message.h"
#include "http/router.h"
#include "mail/message.h"
#include "store/database.h"
#include "store/files.h"

namespace ternova::service::api {

using http::ApiError;
using http::Json;
using http::Request;
using http::Response;
using Verb = boost::beast::http::verb;

// The body rule of the routes that take one image (avatars, logos).
inline const http::BodyRule kImageUpload = http::BodyRule::upload(10 * 1024 * 1024);
inline constexpr std::int64_t kUploadQuotaBytes = 50LL * 1024 * 1024;

// The clinic a request acts on, with the caller's role there.
struct ClinicScope {
  std::string user_id;
  std::string provider_id;
  std::string staff_role;
};

struct Context {
  store::Database& db;
  store::FileStore& files;
  auth::AccessTokens& access_tokens;
  const auth::RefreshTokens& refresh_tokens;
  jwt::IdTokenVerifier& id_tokens;
  // Where the service is reached from outside; makes stored /files/… paths absolute.
  std::string public_url;
  // Sends a JSON body to a broker topic (thread-safe).
  std::function<void(std::string_view destination, std::string body)> publish;
  // Sends an e-mail; true when a mail server accepted it (thread-safe, never throws).
  std::function<bool(mail::Message message)> send_mail;
  // Called once a user's membership of a clinic has ended, for whatever reason: the live
  // channel ends their subscriptions to that clinic's topics before any later publish
  // (thread-safe).
  std::function<void(const std::string& user_id)> membership_ended;

  // The signed-in user's id; 401 for a missing, invalid or expired access token.
  std::string require_user(const Request& request) const;
  // require_user plus X-Provider-Id naming a clinic the user belongs to (else 403).
  ClinicScope require_clinic(const Request& request) const;
  // A stored URL as clients read it: paths below /files/ become absolute.
  Json url(const std::optional<std::string>& stored) const;
  // Bytes of uploaded files each user may keep.
  std::int64_t upload_quota_bytes = kUploadQuotaBytes;
  // The care-guide writer's plan of daily articles (see api/care_guide_templates.h); without
  // one, asking for the article of the day is refused.
  std::optional<std::filesystem::path> daily_guide_plan;

  // The one file part of a multipart upload, checked by its leading bytes to be an image,
  // stored under `category` and counted against the uploader's quota (413 beyond it); returns
  // its /files/… path.
  std::string save_image_upload(const Request& request, std::string_view category,
                                const std::string& user_id) const;
  // Removes a stored upload that a new one replaced or that was deleted, and then stops counting
  // it; outside URLs and none are left alone.
  void discard_upload(const std::optional<std::string>& replaced) const;
};

// An optional value as clients read it: null when absent.
template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Registration functions, one per API group (src/api/<group>.cpp).
void register_health_routes(http::Router& router, Context& context);
void register_auth_routes(http::Router& router, Context& context);
void register_provider_routes(http::Router& router, Context& context);
void register_service_routes(http::Router& router, Context& context);
void register_staff_routes(http::Router& router, Context& context);
void register_customer_routes(http::Router& router, Context& context);
void register_appointment_routes(http::Router& router, Context& context);
void register_inventory_routes(http::Router& router, Context& context);
void register_record_routes(http::Router& router, Context& context);
void register_notification_routes(http::Router& router, Context& context);
void register_care_guide_routes(http::Router& router, Context& context);
void register_reminder_routes(http::Router& router, Context& context);
void register_chat_routes(http::Router& router, Context& context);
void register_review_routes(http::Router& router, Context& context);
void register_report_routes(http::Router& router, Context& context);
void register_search_routes(http::Router& router, Context& context);

inline void register_api_routes(http::Router& router, Context& context) {
  register_health_routes(router, context);
  register_auth_routes(router, context);
  register_provider_routes(router, context);
  register_service_routes(router, context);
  register_staff_routes(router, context);
  register_customer_routes(router, context);
  register_appointment_routes(router, context);
  register_inventory_routes(router, context);
  register_record_routes(router, context);
  register_notification_routes(router, context);
  register_care_guide_routes(router, context);
  register_reminder_routes(router, context);
  register_chat_routes(router, context);
  register_review_routes(router, context);
  register_report_routes(router, context);
  register_search_routes(router, context);
}

}  // namespace ternova::service::api
