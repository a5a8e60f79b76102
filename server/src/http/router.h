// Maps method and path patterns ("/api/v1/auth/staff-invites/{token}") to handlers, each with
// the body it takes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/message.h"

namespace ternova::service::http {

using Handler = std::function<Response(Request&)>;

enum class BodyKind { none, json, form, upload };

// The body a route takes, fixed when it is registered, so that the server knows from the
// header alone how much it may read, of which type, and whether the caller must be known
// first.
struct BodyRule {
  static constexpr std::size_t kJsonLimit = 1024 * 1024;

  BodyKind kind = BodyKind::none;
  std::size_t limit = 0;
  // Sign-in and the like: the body may be read before the caller is known.
  bool anyone = false;

  static BodyRule none() { return {}; }
  static BodyRule json() { return {BodyKind::json, kJsonLimit, false}; }
  static BodyRule public_json() { return {BodyKind::json, kJsonLimit, true}; }
  static BodyRule public_form(std::size_t limit) { return {BodyKind::form, limit, true}; }
  static BodyRule upload(std::size_t limit) { return {BodyKind::upload, limit, false}; }
};

// Why a body is refused before it is read: the 415 for a content type the route does not take,
// else nullopt.
std::optional<Response> wrong_content_type(const BodyRule& rule, std::string_view content_type);
// The 413 message for a body over the rule's limit.
std::string too_large_message(const BodyRule& rule);

class Router {
 public:
  // Without a rule, GET, HEAD and DELETE take no body and the other methods take JSON from a
  // signed-in caller.
  void add(beast_http::verb method, std::string pattern, Handler handler,
           std::optional<BodyRule> body = std::nullopt);
  // The body rule of the route this request goes to; nullptr when none does.
  const BodyRule* body_rule(const Request& request) const;
  // nullopt when no pattern matches the path; 405 when one matches but not for this method.
  // ApiError and any other exception from a handler become JSON error answers here.
  std::optional<Response> dispatch(Request& request) const;

  struct Entry {
    beast_http::verb method;
    std::string pattern;
  };
  // Every registered method and pattern in registration order: what the API document must list.
  std::vector<Entry> entries() const;

 private:
  struct Route {
    beast_http::verb method;
    std::vector<std::string> segments;
    Handler handler;
    BodyRule body;
  };
  std::vector<Route> routes_;
};

}  // namespace ternova::service::http
