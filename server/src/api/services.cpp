// Group `provider/services`: the catalogue as the clinic sees it, configuring templates, custom
// services, the on/off switch and removal. Everybody reads; only the owner changes.
#include <cmath>

#include "api/clinic_rules.h"
#include "store/services.h"

namespace ternova::service::api {

namespace {

constexpr std::int64_t kMaxDurationMinutes = 7 * 24 * 60;

bool known_category(const std::string& c) {
  return c == "CHECKUP" || c == "VACCINE" || c == "GROOMING" || c == "BOARDING" || c == "LAB_TEST" ||
         c == "HOME_VISIT" || c == "TRANSPORT" || c == "OTHER";
}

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
store::ServiceSettings settings_from(const Json& body) {
  store::ServiceSettings s;
  s.price_type = text_member(body, "priceType");
  if (s.price_type.empty()) s.price_type = "FIXED";
  if (s.price_type != "FIXED" && s.price_type != "FROM" && s.price_type != "CONTACT") {
    throw ApiError(400, "Kiểu giá không hợp lệ.");
  }
  auto price = number_member(body, "price").value_or(0);
  if (s.price_type == "CONTACT") {
    price = 0;
  } else if (!(price > 0) || price != std::floor(price)) {
    throw ApiError(400, "Vui lòng nhập giá hợp lệ (số đồng nguyên, lớn hơn 0).");
  } else if (price > static_cast<double>(kMaxUnitPrice)) {
    throw ApiError(400, "Giá dịch vụ không được vượt quá " + money_text(kMaxUnitPrice) + ".");
  }
  s.price = static_cast<std::int64_t>(price);
  auto duration = number_member(body, "durationMinutes");
  if (!duration || !(*duration > 0) || *duration > kMaxDurationMinutes || *duration != std::floor(*duration)) {
    throw ApiError(400, "Vui lòng nhập thời lượng hợp lệ (số phút nguyên, lớn hơn 0).");
  }
  s.duration_minutes = static_cast<std::int64_t>(*duration);
  s.commission_rate = number_member(body, "commissionRate").value_or(0);
  if (!(s.commission_rate >= 0 && s.commission_rate <= 1)) {
    throw ApiError(400, "Hoa hồng phải trong khoảng 0-100%.");
  }
  auto active = body.find("isActive");
  if (active != body.end() && !active->is_null()) {
    if (!active->is_boolean()) throw ApiError(400, "Trường \"isActive\" phải là true hoặc false.");
    s.is_active = active->get<bool>();
  }
  return s;
}

store::CatalogueEntry custom_entry_from(const Json& body) {
  store::CatalogueEntry entry;
  entry.name = trimmed(text_member(body, "name"));
  if (entry.name.empty()) throw ApiError(400, "Vui lòng nhập tên dịch vụ.");
  check_name(entry.name, "Tên dịch vụ", kMaxServiceNameLength);
  auto description = trimmed(text_member(body, "description"));
  check_length(description, "Mô tả", kMaxDescriptionLength);
  if (!description.empty()) entry.description = description;
  entry.category = text_member(body, "category");
  if (entry.category.empty()) entry.category = "OTHER";
  if (!known_category(entry.category)) throw ApiError(400, "Nhóm dịch vụ không hợp lệ.");
  return entry;
}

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
    require_owner(scope);
    auto body = r.json();
    auto service_id = text_member(body, "serviceId");
    if (service_id.empty()) throw ApiError(400, "Vui lòng chọn dịch vụ.");
    auto settings = settings_from(body);
    store::ServiceRepository services(c->db);
    if (!services.usable_entry(scope.provider_id, service_id)) throw ApiError(404, "Không tìm thấy dịch vụ.");
    services.upsert_configuration(scope.provider_id, service_id, settings);
    return answer(services, scope, service_id);
  });

  router.add(Verb::patch, "/api/v1/provider/services/{id}/status", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto body = r.json();
    auto active = body.find("isActive");
    if (active == body.end() || !active->is_boolean()) throw ApiError(400, "Trường \"isActive\" phải là true hoặc false.");
    store::ServiceRepository services(c->db);
    if (!services.set_active(scope.provider_id, r.param("id"), active->get<bool>())) {
      throw ApiError(404, "Không tìm thấy cấu hình dịch vụ.");
    }
    return Response::no_content();
  });

  router.add(Verb::delete_, "/api/v1/provider/services/{id}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    if (!store::ServiceRepository(c->db).remove_configuration(scope.provider_id, r.param("id"))) {
      throw ApiError(404, "Không tìm thấy cấu hình dịch vụ.");
    }
    return Response::no_content();
  });

  router.add(Verb::post, "/api/v1/provider/services/custom", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto body = r.json();
    auto entry = custom_entry_from(body);
    auto settings = settings_from(body);
    store::ServiceRepository services(c->db);
    return answer(services, scope, services.create_custom(scope.provider_id, entry, settings), 201);
  });

  router.add(Verb::put, "/api/v1/provider/services/custom/{serviceId}", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto body = r.json();
    auto entry = custom_entry_from(body);
    auto settings = settings_from(body);
    store::ServiceRepository services(c->db);
    if (!services.update_custom(scope.provider_id, r.param("serviceId"), entry, settings)) {
      throw ApiError(404, "Không tìm thấy dịch vụ riêng của phòng khám.");
    }
    return answer(services, scope, r.param("serviceId"));
  });
}

}  // namespace ternova::service::api
