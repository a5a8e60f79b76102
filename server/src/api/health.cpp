#include "api/context.h"

namespace ternova::service::api {

void register_health_routes(http::Router& router, Context&) {
  router.add(Verb::get, "/api/v1/health", [](Request&) { return Response::json({{"status", "ok"}}); });
}

}  // namespace ternova::service::api
