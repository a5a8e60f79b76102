// Maps method and path patterns ("/api/v1/auth/staff-invites/{token}") to handlers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/message.h"

namespace ternova::service::http {

using Handler = std::function<Response(Request&)>;

class Router {
 public:
  void add(beast_http::verb method, std::string pattern, Handler handler);
  // nullopt when no pattern matches the path; 405 when one matches but not for this method.
  // ApiError and any other exception from a handler become JSON error answers here.
  std::optional<Response> dispatch(Request& request) const;

 private:
  struct Route {
    beast_http::verb method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace ternova::service::http
