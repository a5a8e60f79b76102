// Group `provider/services`: the catalogue as the clinic sees it, configuring templates, custom
// services, the on/off switch and removal. Everybody reads; only the owner changes.
#include <array>
#include <cmath>
#include <limits>

#include "api/body.h"
#include "api/clinic_rules.h"
#include "store/services.h"

namespace ternova::service::api {

namespace {

// One week, 10080 minutes: the longest duration settings_from accepts.
constexpr std::int64_t kMaxDurationMinutes = 7 * 24 * 60;

const std::array<std::string_view, 8> kCategories{"CHECKUP",  "VACCINE",    "GROOMING",  "BOARDING",
                                                  "LAB_TEST", "HOME_VISIT", "TRANSPORT", "OTHER"};
// The type decides how the price is read in settings_from: CONTACT skips it, the other two require
// it.
const std::array<std::string_view, 3> kPriceTypes{"FIXED", "FROM", "CONTACT"};
const char* const kPriceRule = "Vui lòng nhập giá hợp lệ (số đồng nguyên, lớn hơn 0).";

// A catalogue entry the clinic has not configured has no settings: configured is false and price,
// type, duration, commission and switch are null. An entry counts as custom when it carries a
// provider id.
Json service_json(const store::ClinicService& s) {
  const auto& settings = s.settings;
  return {{"serviceId", s.entry.id},
          {"providerServiceId", optional_json(s.provider_service_id)},
          {"name", s.entry.name},
          {"description", optional_json(s.entry.description)},
          {"category", s.entry.category},
          {"configured", settings.has_value()},
          {"custom", s.entry.provider_id.has_value()},
          {"price", settings ? Json(settings->price) : Json(nullptr)},
          {"priceType", settings ? Json(settings->price_type) : Json(nullptr)},
          {"durationMinutes", settings ? Json(settings->duration_minutes) : Json(nullptr)},
          {"commissionRate", settings ? Json(settings->commission_rate) : Json(nullptr)},
          {"isActive", settings ? Json(settings->is_active) : Json(nullptr)}};
}

// The price, price type, duration, commission and switch both the configure and the custom
// forms send, checked the way the screens check them.
store::ServiceSettings settings_from(const Body& body) {
  store::ServiceSettings s;
  // Read before the price, because the type decides whether a price is needed at all. A missing
  // type means FIXED.
  s.price_type = body.member("priceType", "Kiểu giá").one_of(kPriceTypes).value_or("FIXED");
  auto price = body.member("price", "Giá dịch vụ");
  // A price sent along with CONTACT is ignored and 0 is stored.
  if (s.price_type == "CONTACT") {
    s.price = 0;
  } else {
    // Read as a double so that a fraction can be told from a whole amount: 150000 equals its floor
    // and passes, 150000.5 does not and is refused. The wide upper bound leaves the real limit to
    // the check below, which has its own message.
    auto dong = price.refused_as(kPriceRule).number(0, std::numeric_limits<double>::max(), true);
    if (!dong || *dong != std::floor(*dong)) throw ApiError(400, kPriceRule);
    // Must stay ahead of the cast: converting a double beyond the range of int64 is undefined.
    if (*dong > static_cast<double>(kMaxUnitPrice)) price.refuse("không được vượt quá " + money_text(kMaxUnitPrice));
    s.price = static_cast<std::int64_t>(*dong);
  }
  auto duration = body.member("durationMinutes", "Thời lượng")
                      .refused_as("Vui lòng nhập thời lượng hợp lệ (số phút nguyên, lớn hơn 0).")
                      .integer(1, kMaxDurationMinutes);
  // A missing duration gets the same message as an unreadable one; there is no default.
  if (!duration) throw ApiError(400, "Vui lòng nhập thời lượng hợp lệ (số phút nguyên, lớn hơn 0).");
  s.duration_minutes = *duration;
  // The rate is a fraction although the message speaks of percent: 0.15 stands for 15%. A missing
  // rate means 0.
  s.commission_rate =
      body.member("commissionRate", "Hoa hồng").refused_as("Hoa hồng phải trong khoảng 0-100%.").number(0, 1).value_or(0);
  // When the member is missing, the default of ServiceSettings stays.
  if (auto active = body.member("isActive", "Trạng thái hoạt động").boolean()) s.is_active = *active;
  return s;
}

// Fills in what the clinic may write about its own service. The ids are not read from the body:
// the routes pass the clinic's id, and on update the service's id, to the store separately.
store::CatalogueEntry custom_entry_from(const Body& body) {
  store::CatalogueEntry entry;
  entry.name = body.member("name", "Tên dịch vụ").required_text(kMaxServiceNameLength, "Vui lòng nhập tên dịch vụ.");
  entry.description = body.member("description", "Mô tả").text(kMaxDescriptionLength, TextKind::kTrimmed);
  entry.category = body.member("category", "Nhóm dịch vụ").one_of(kCategories).value_or("OTHER");
  return entry;
}

// Reads the service back through the clinic's list after a write, so the answer has the same shape
// as an item of GET and shows what was stored. A 404 from here does not undo the write that came
// before it.
Response answer(store::ServiceRepository& services, const ClinicScope& scope, const std::string& service_id,
                unsigned status = 200) {
  for (const auto& s : services.list_for(scope.provider_id)) {
    if (s.entry.id == service_id) return Response::json(service_json(s), status);
  }
  throw ApiError(404, "Không tìm thấy dịch vụ.");
}

}  // namespace

void register_service_routes(http::Router& router, Context& context) {
  Context* c = &context;
  router.add(Verb::get, "/api/v1/provider/services", [c](Request& r) {
    auto scope = c->require_clinic(r);
    Json list = Json::array();
    for (const auto& s : store::ServiceRepository(c->db).list_for(scope.provider_id)) list.push_back(service_json(s));
    return Response::json(list);
  });

  router.add(Verb::put, "/api/v1/provider/services", [c](Request& r) {
    auto scope = c->require_clinic(r);
    // Comes before the body is parsed, so a member who is not the owner is turned away whatever
    // was sent.
    require_owner(scope);
    auto body = Body::of(r);
    auto service_id = body.member("serviceId", "Dịch vụ").required_id("Vui lòng chọn dịch vụ.");
    auto settings = settings_from(body);
    store::ServiceRepository services(c->db);
    // Checked before the upsert, so an id the clinic cannot use ends in 404 with no configuration
    // written.
    if (!services.usable_entry(scope.provider_id, service_id)) throw ApiError(404, "Không tìm thấy dịch vụ.");
    services.upsert_configuration(scope.provider_id, service_id, settings);
    return answer(services, scope, service_id);
  });

  router.add(Verb::patch, "/api/v1/provider/services/{id}/status", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto active_member = Body::of(r).member("isActive", "Trạng thái hoạt động");
    auto active = active_member.boolean();
    // Here the switch is required, while in settings_from it may be missing. The code below
    // dereferences active and so relies on refuse not returning.
    if (!active) active_member.refuse("phải là true hoặc false");
    store::ServiceRepository services(c->db);
    if (!services.set_active(scope.provider_id, r.param("id"), *active)) {
      throw ApiError(404, "Không tìm thấy cấu hình dịch vụ.");
    }
    return Response::no_content();
  });

  router.add(Verb::delete_, "/api/v1/provider/services/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    // A false result means nothing was removed, so repeating a removal that succeeded answers 404.
    if (!store::ServiceRepository(c->db).remove_configuration(scope.provider_id, r.param("id"))) {
      throw ApiError(404, "Không tìm thấy cấu hình dịch vụ.");
    }
    return Response::no_content();
  });

  router.add(Verb::post, "/api/v1/provider/services/custom", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto body = Body::of(r);
    auto entry = custom_entry_from(body);
    // Both parts of the body are checked before the store is called, so a bad price or duration
    // leaves no half-made service.
    auto settings = settings_from(body);
    store::ServiceRepository services(c->db);
    // The service is created while the arguments are evaluated; the id it returns is the one
    // answer then looks up.
    return answer(services, scope, services.create_custom(scope.provider_id, entry, settings), 201);
  });

  router.add(Verb::put, "/api/v1/provider/services/custom/{serviceId}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto body = Body::of(r);
    auto entry = custom_entry_from(body);
    auto settings = settings_from(body);
    store::ServiceRepository services(c->db);
    // Entry and settings go to the store in one call, and a false result becomes a 404 before
    // anything is read back.
    if (!services.update_custom(scope.provider_id, r.param("serviceId"), entry, settings)) {
      throw ApiError(404, "Không tìm thấy dịch vụ riêng của phòng khám.");
    }
    return answer(services, scope, r.param("serviceId"));
  });
}

}  // namespace ternova::service::api
