// Group `provider`: the clinic profile the caller works in.
#include "api/body.h"
#include "api/clinic_rules.h"
#include "store/providers.h"

namespace ternova::service::api {

namespace {

constexpr std::size_t kMaxTimeLength = 8;  // "HH:MM:SS"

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
std::optional<std::string> profile_text(const Body& body, const char* key, const char* label) {
  return body.member(key, label).text(kMaxProfileLineLength);
}

store::Provider profile_from(const Body& body, std::string id) {
  store::Provider p;
  p.id = std::move(id);
  p.name = body.member("name", "Tên phòng khám").required_text(kMaxClinicNameLength, "Vui lòng nhập tên phòng khám.");
  p.email = profile_text(body, "email", "Email");
  if (p.email && !valid_email(*p.email)) throw ApiError(400, "Email không đúng định dạng.");
  p.phone = profile_text(body, "phone", "Số điện thoại");
  if (p.phone && !valid_phone(*p.phone)) throw ApiError(400, "Số điện thoại không đúng định dạng.");
  p.tax_code = profile_text(body, "taxCode", "Mã số thuế");
  p.address = profile_text(body, "address", "Địa chỉ");
  p.province = profile_text(body, "province", "Tỉnh / Thành phố");
  p.district = profile_text(body, "district", "Quận / Huyện");
  p.latitude = body.member("latitude", "Vĩ độ").number(-90, 90);
  p.longitude = body.member("longitude", "Kinh độ").number(-180, 180);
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

std::optional<std::string> day_time(const Body& day, const char* key, const char* what, const std::string& weekday) {
  auto member = day.member(key, weekday + ": " + what);
  auto value = member.text(kMaxTimeLength);
  if (!value) return std::nullopt;
  if (!minutes_of(*value)) member.refuse("phải có dạng HH:MM");
  return value->substr(0, 5);
}

// The whole week, one entry per weekday; open days follow the same rules as the editor.
std::vector<store::WorkingDay> week_from(const Request& request) {
  const char* const kSevenDays = "Giờ làm việc phải gồm đúng 7 ngày, từ Thứ Hai đến Chủ Nhật.";
  const char* const kEachDayOnce = "Mỗi ngày trong tuần (dayOfWeek 1 đến 7) phải xuất hiện đúng một lần.";
  auto entries = Body::whole(request, "Giờ làm việc").refused_as(kSevenDays).list(7, [](const Member& entry) {
    return entry.required_object();
  });
  if (!entries || entries->size() != 7) throw ApiError(400, kSevenDays);
  static const char* const kLabels[] = {"Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy", "Chủ Nhật"};
  std::vector<store::WorkingDay> week(7);
  std::vector<bool> seen(7, false);
  for (const auto& entry : *entries) {
    auto number = entry.member("dayOfWeek", "Ngày trong tuần").refused_as(kEachDayOnce).integer(1, 7);
    if (!number || seen[*number - 1]) throw ApiError(400, kEachDayOnce);
    auto index = static_cast<std::size_t>(*number - 1);
    seen[index] = true;
    std::string label = kLabels[index];
    store::WorkingDay day;
    day.day_of_week = static_cast<int>(*number);
    day.is_closed = entry.member("isClosed", label + ": nghỉ").boolean().value_or(false);
    day.open_time = day_time(entry, "openTime", "giờ mở cửa", label);
    day.close_time = day_time(entry, "closeTime", "giờ đóng cửa", label);
    day.lunch_start = day_time(entry, "lunchStart", "giờ bắt đầu nghỉ trưa", label);
    day.lunch_end = day_time(entry, "lunchEnd", "giờ kết thúc nghỉ trưa", label);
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
    providers.update_profile(profile_from(Body::of(r), scope.provider_id));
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
