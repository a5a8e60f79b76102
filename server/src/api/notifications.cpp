// Groups `notification` and `deviceToken`: the signed-in user's bell in the current clinic, and
// the browsers they registered for push.
#include "api/notifications.h"

#include <array>

#include "api/body.h"
#include "api/clinic_rules.h"

namespace ternova::service::api {

namespace {

constexpr std::size_t kMaxToken = 1000;
constexpr std::size_t kMaxId = 100;

Json notification_json(const store::Notification& n) {
  return {{"id", n.id},
          {"type", n.fields.type},
          {"title", n.fields.title},
          {"content", n.fields.content},
          {"createdAt", n.created_at},
          {"read", n.read},
          {"targetId", optional_json(n.fields.target_id)},
          {"redirectLink", optional_json(n.fields.redirect_link)}};
}

std::string token_member(const Body& body) {
  return body.member("token", "Mã thiết bị").required_text(kMaxToken);
}

const std::array<std::string_view, 3> kPlatforms{"WEB", "ANDROID", "IOS"};

std::string platform_member(const Body& body) {
  return body.member("platform", "Nền tảng").one_of(kPlatforms).value_or("WEB");
}

}  // namespace

void notify_clinic(Context& c, const std::string& provider_id, const store::NewNotification& n,
                   const std::optional<std::string>& except_user) {
  store::notify_clinic(c.db, provider_id, n, except_user);
  c.publish("/topic/notifications-provider." + provider_id,
            Json{{"type", n.type},
                 {"title", n.title},
                 {"content", n.content},
                 {"targetId", optional_json(n.target_id)},
                 {"redirectLink", optional_json(n.redirect_link)}}
                .dump());
}

void register_notification_routes(http::Router& router, Context& context) {
  Context* c = &context;
  const std::string base = "/api/v1/notifications";

  router.add(Verb::get, base, [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto unread = r.query.find("unreadOnly");
    bool unread_only = unread != r.query.end() && unread->second == "true";
    Json list = Json::array();
    for (const auto& n :
         store::NotificationRepository(c->db).list(scope.user_id, scope.provider_id, unread_only)) {
      list.push_back(notification_json(n));
    }
    return Response::json(list);
  });

  router.add(Verb::get, base + "/unread-count", [c](Request& r) {
    auto scope = c->require_clinic(r);
    return Response::json({{"count", store::NotificationRepository(c->db).unread_count(
                                         scope.user_id, scope.provider_id)}});
  });

  router.add(
      Verb::patch, base + "/read-all",
      [c](Request& r) {
        auto scope = c->require_clinic(r);
        store::NotificationRepository(c->db).mark_all_read(scope.user_id, scope.provider_id);
        return Response::json({{"count", 0}});
      },
      http::BodyRule::none());

  router.add(
      Verb::patch, base + "/{id}/read",
      [c](Request& r) {
        auto scope = c->require_clinic(r);
        auto id = r.param("id");
        check_length(id, "Mã thông báo", kMaxId);
        if (!store::NotificationRepository(c->db).mark_read(scope.user_id, scope.provider_id, id)) {
          throw ApiError(404, "Không tìm thấy thông báo.");
        }
        return Response::json({{"id", id}, {"read", true}});
      },
      http::BodyRule::none());

  router.add(Verb::post, "/api/v1/device-tokens", [c](Request& r) {
    auto user = c->require_user(r);
    auto body = Body::of(r);
    store::NotificationRepository(c->db).register_device(user, token_member(body),
                                                         platform_member(body));
    return Response::json({{"registered", true}}, 201);
  });

  router.add(Verb::post, "/api/v1/device-tokens/unregister", [c](Request& r) {
    auto user = c->require_user(r);
    store::NotificationRepository(c->db).unregister_device(user, token_member(Body::of(r)));
    return Response::json({{"registered", false}});
  });
}

}  // namespace ternova::service::api
