// Group `provider`: the clinic profile the caller works in.
#include <cmath>

#include "api/clinic_rules.h"
#include "store/providers.h"

namespace ternova::service::api {

namespace {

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

// An optional profile text: trimmed, empty means "not given".
std::optional<std::string> profile_text(const Json& body, const char* key, const char* label) {
  auto value = trimmed(text_member(body, key));
  check_name(value, label, kMaxProfileLineLength);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<double> coordinate(const Json& body, const char* key, double limit, const char* message) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number() || !std::isfinite(it->get<double>()) || std::abs(it->get<double>()) > limit) {
    throw ApiError(400, message);
  }
  return it->get<double>();
}

store::Provider profile_from(const Json& body, std::string id) {
  store::Provider p;
  p.id = std::move(id);
  p.name = trimmed(text_member(body, "name"));
  if (p.name.empty()) throw ApiError(400, "Vui lòng nhập tên phòng khám.");
  check_name(p.name, "Tên phòng khám", kMaxClinicNameLength);
  p.email = profile_text(body, "email", "Email");
  if (p.email && !valid_email(*p.email)) throw ApiError(400, "Email không đúng định dạng.");
  p.phone = profile_text(body, "phone", "Số điện thoại");
  if (p.phone && !valid_phone(*p.phone)) throw ApiError(400, "Số điện thoại không đúng định dạng.");
  p.tax_code = profile_text(body, "taxCode", "Mã số thuế");
  p.address = profile_text(body, "address", "Địa chỉ");
  p.province = profile_text(body, "province", "Tỉnh / Thành phố");
  p.district = profile_text(body, "district", "Quận / Huyện");
  p.latitude = coordinate(body, "latitude", 90, "Vĩ độ phải là số từ -90 đến 90.");
  p.longitude = coordinate(body, "longitude", 180, "Kinh độ phải là số từ -180 đến 180.");
  return p;
}

// "HH:MM" or "HH:MM:SS" as minutes since midnight; stored back as "HH:MM".
std::optional<int> minutes_of(const std::string& text) {
  if ((text.size() != 5 && text.size() != 8) || text[2] != ':' || (text.size() == 8 && text[5] != ':')) return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  int hours = (text[0] - '0') * 10 + (text[1] - '0');
  int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

std::optional<std::string> day_time(const Json& day, const char* key, const std::string& label) {
  auto value = text_member(day, key);
  if (value.empty()) return std::nullopt;
  if (!minutes_of(value)) throw ApiError(400, label + ": giờ \"" + value + "\" không hợp lệ (định dạng HH:MM).");
  return value.substr(0, 5);
}

// The whole week, one entry per weekday; open days follow the same rules as the editor.
std::vector<store::WorkingDay> week_from(const Request& request) {
  auto body = Json::parse(request.body(), nullptr, false);
  if (!body.is_array() || body.size() != 7) {
    throw ApiError(400, "Giờ làm việc phải gồm đúng 7 ngày, từ Thứ Hai đến Chủ Nhật.");
  }
  static const char* const kLabels[] = {"Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy", "Chủ Nhật"};
  std::vector<store::WorkingDay> week(7);
  std::vector<bool> seen(7, false);
  for (const auto& entry : body) {
    auto d = entry.is_object() ? entry.find("dayOfWeek") : entry.end();
    int index = d != entry.end() && d->is_number_integer() ? d->get<int>() - 1 : -1;
    if (!entry.is_object() || index < 0 || index > 6 || seen[index]) {
      throw ApiError(400, "Mỗi ngày trong tuần (dayOfWeek 1 đến 7) phải xuất hiện đúng một lần.");
    }
    seen[index] = true;
    std::string label = kLabels[index];
    store::WorkingDay day;
    day.day_of_week = index + 1;
    auto closed = entry.find("isClosed");
    day.is_closed = closed != entry.end() && closed->is_boolean() && closed->get<bool>();
    day.open_time = day_time(entry, "openTime", label);
    day.close_time = day_time(entry, "closeTime", label);
    day.lunch_start = day_time(entry, "lunchStart", label);
    day.lunch_end = day_time(entry, "lunchEnd", label);
    if (!day.is_closed) {
      // -1 for a missing time, which is allowed and checks nothing.
      int open = day.open_time ? minutes_of(*day.open_time).value_or(-1) : -1;
      int close = day.close_time ? minutes_of(*day.close_time).value_or(-1) : -1;
      bool hours_known = open >= 0 && close >= 0;
      if (hours_known && close <= open) throw ApiError(400, label + ": giờ đóng cửa phải sau giờ mở cửa.");
      if (day.lunch_start.has_value() != day.lunch_end.has_value()) {
        throw ApiError(400, label + ": cần cả giờ bắt đầu và giờ kết thúc nghỉ trưa.");
      }
      if (day.lunch_start) {
        int start = minutes_of(*day.lunch_start).value_or(0), end = minutes_of(*day.lunch_end).value_or(0);
        if (end <= start) throw ApiError(400, label + ": giờ kết thúc nghỉ trưa phải sau giờ bắt đầu.");
        if (hours_known && (start < open || end > close)) {
          throw ApiError(400, label + ": giờ nghỉ trưa phải nằm trong khung giờ làm việc.");
        }
      }
    }
    week[index] = day;
  }
  return week;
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

  router.add(Verb::patch, "/api/v1/provider", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    store::ProviderRepository providers(c->db);
    providers.update_profile(profile_from(r.json(), scope.provider_id));
    return Response::json(provider_json(*c, *providers.find(scope.provider_id)));
  });

  router.add(Verb::put, "/api/v1/provider/working-hours", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    store::ProviderRepository providers(c->db);
    providers.replace_working_hours(scope.provider_id, week_from(r));
    return Response::json(provider_json(*c, *providers.find(scope.provider_id)));
  });

  router.add(Verb::post, "/api/v1/provider/logo", [c](Request& r) {
    auto scope = c->require_clinic(r);
    require_owner(scope);
    auto path = c->save_image_upload(r, "logos", scope.user_id);
    store::ProviderRepository providers(c->db);
    auto replaced = c->db.transaction([&] {
      auto before = providers.find(scope.provider_id)->logo_url;
      providers.update_logo(scope.provider_id, path);
      return before;
    });
    c->discard_upload(replaced);
    return Response::json(provider_json(*c, *providers.find(scope.provider_id)));
  }, kImageUpload);
}

}  // namespace ternova::service::api
