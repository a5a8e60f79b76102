// The service's route table against api/openapi.yaml: a served route the document lacks, or a
// documented route the service does not serve, fails here. (Answers are checked against the
// document after all tests have run: contract/check.mjs over what test_client recorded.)
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "test_client.h"

namespace ternova::service::testing {
namespace {

// "METHOD /path" of every route the document says the route table serves.
std::set<std::string> documented_routes() {
  std::string command = std::string("node ") + TERNOVA_SOURCE_DIR + "/server/tests/contract/check.mjs operations";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> routes;
  if (!pipe) return routes;
  char line[512];
  while (fgets(line, sizeof line, pipe.get())) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) routes.insert(text);
  }
  return routes;
}

TEST(Contract, DocumentListsExactlyTheServedRoutes) {
  // Development sign-in on: the development routes are served and must be documented too.
  TestService service;
  std::set<std::string> served;
  for (const auto& entry : service.service().router().entries()) {
    served.insert(std::string(boost::beast::http::to_string(entry.method)) + " " + entry.pattern);
  }
  auto documented = documented_routes();
  ASSERT_FALSE(documented.empty()) << "api/openapi.yaml could not be read (is node and portal/node_modules there?)";
  for (const auto& route : served) {
    EXPECT_TRUE(documented.count(route)) << route << " is served but api/openapi.yaml does not document it";
  }
  for (const auto& route : documented) {
    EXPECT_TRUE(served.count(route)) << route << " is documented in api/openapi.yaml but not served";
  }
}

}  // namespace
}  // namespace ternova::service::testing
