// Group `provider`: the clinic profile the caller works in.
#include "api/context.h"
#include "store/providers.h"

namespace ternova::service::api {

namespace {

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
Json optional_json(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json provider_json(Context& context, const store::Provider& p) {
  Json schedule = Json::array();
  std::optional<std::string> earliest, latest;
  for (const auto& day : p.working_hours) {
    schedule.push_back({{"dayOfWeek", day.day_of_week},
                        {"isClosed", day.is_closed},
                        {"openTime", optional_json(day.open_time)},
                        {"closeTime", optional_json(day.close_time)},
                        {"lunchStart", optional_json(day.lunch_start)},
                        {"lunchEnd", optional_json(day.lunch_end)}});
    // The overall daily range spans every open day, for the calendar's visible hours.
    if (day.is_closed) continue;
    if (day.open_time && (!earliest || *day.open_time < *earliest)) earliest = day.open_time;
    if (day.close_time && (!latest || *day.close_time > *latest)) latest = day.close_time;
  }
  return {{"id", p.id},
          {"name", p.name},
          {"email", optional_json(p.email)},
          {"phone", optional_json(p.phone)},
          {"taxCode", optional_json(p.tax_code)},
          {"address", optional_json(p.address)},
          {"province", optional_json(p.province)},
          {"district", optional_json(p.district)},
          {"latitude", optional_json(p.latitude)},
          {"longitude", optional_json(p.longitude)},
          {"logoUrl", context.url(p.logo_url)},
          {"isVerified", p.is_verified},
          {"providerType", p.provider_type},
          {"workingHoursSchedule", schedule},
          {"workingHoursStart", optional_json(earliest)},
          {"workingHoursEnd", optional_json(latest)}};
}

}  // namespace

void register_provider_routes(http::Router& router, Context& context) {
  Context* c = &context;
  router.add(Verb::get, "/api/v1/provider", [c](Request& r) {
    auto scope = c->require_clinic(r);
    auto provider = store::ProviderRepository(c->db).find(scope.provider_id);
    if (!provider) throw ApiError(404, "Không tìm thấy phòng khám.");
    return Response::json(provider_json(*c, *provider));
  });
}

}  // namespace ternova::service::api
