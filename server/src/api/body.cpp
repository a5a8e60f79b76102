/*
 * Turns a request's JSON text into typed values, or throws an ApiError with status 400. Body holds
 * the parsed tree in a shared pointer; each Member and nested Body made from it carries that
 * pointer, so the raw pointers into the tree stay valid. Each step down extends the path, which
 * gives refusals names such as "services[2].quantity". The readers first treat absent and null as
 * nothing, then check the type, then the limits.
 */
#include "api/body.h"

#include <cmath>
#include <cstdio>

#include "api/clinic_rules.h"
#include "store/time.h"
#include "text.h"

namespace ternova::service::api {

namespace {

// A bound as the refusal writes it, the Vietnamese way: "1.000.000", "0,5".
std::string number_text(double value) {
  // Doubles hold whole numbers exactly up to 2^53, just above 9e15, so the cast loses nothing:
  // 1000000 becomes "1.000.000". Other values go through %g, where 0.5 gives "0.5" and then "0,5".
  if (std::trunc(value) == value && std::abs(value) < 9e15) {
    return text::grouped_digits(static_cast<std::int64_t>(value));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  std::string out = buffer;
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

Json parsed_body(const Request& request) {
  // With exceptions off, malformed JSON comes back as a discarded value, which becomes a 400
  // instead of a parser exception.
  auto value = Json::parse(request.body(), nullptr, false);
  if (value.is_discarded()) throw ApiError(400, "Dữ liệu gửi lên không hợp lệ.");
  return value;
}

}  // namespace

void Member::refuse(std::string_view problem) const {
  // A sentence set by refused_as replaces the whole message, label and path included.
  if (!fixed_.empty()) throw ApiError(400, fixed_);
  std::string message = label_;
  message += ' ';
  message += problem;
  message += " (trường \"" + path_ + "\").";
  throw ApiError(400, message);
}

std::optional<std::string> Member::text(std::size_t cap, TextKind kind) const {
  if (!present()) return std::nullopt;
  if (!value_->is_string()) refuse("phải là chuỗi ký tự");
  auto value = value_->get<std::string>();
  if (kind != TextKind::kAsTyped) value = text::trimmed(value);
  // Length is counted after trimming, so blanks around a trimmed text don't use up the cap. A
  // kAsTyped text is counted whole, so a blank one over the cap is refused before it can count as
  // absent.
  if (text::utf8_length(value) > cap) refuse("quá dài, tối đa " + std::to_string(cap) + " ký tự");
  if (kind == TextKind::kLine && has_control_character(value)) refuse("chứa ký tự không hợp lệ");
  if (text::trim(value).empty()) return std::nullopt;
  return value;
}

std::string Member::required_text(std::size_t cap, std::string_view missing, TextKind kind) const {
  auto value = text(cap, kind);
  if (value) return *value;
  if (!missing.empty()) throw ApiError(400, std::string(missing));
  refuse("là bắt buộc");
}

std::optional<std::int64_t> Member::instant() const {
  auto value = text(kMaxIdLength);
  if (!value) return std::nullopt;
  auto seconds = store::parse_iso_instant(*value);
  if (!seconds) refuse("không hợp lệ");
  return seconds;
}

std::optional<bool> Member::boolean() const {
  if (!present()) return std::nullopt;
  if (!value_->is_boolean()) refuse("phải là true hoặc false");
  return value_->get<bool>();
}

std::optional<double> Member::number(double min, double max, bool above_min) const {
  if (!present()) return std::nullopt;
  if (!value_->is_number()) refuse("phải là số");
  auto value = value_->get<double>();
  // The negated comparisons make NaN count as too low. With min 0, the value 0 passes unless
  // above_min is set; 0.5 passes either way.
  bool low = above_min ? !(value > min) : !(value >= min);
  if (!std::isfinite(value) || low || value > max) {
    refuse((above_min ? "phải lớn hơn " + number_text(min) + " và không quá "
                      : "phải từ " + number_text(min) + " đến ") +
           number_text(max));
  }
  return value;
}

std::optional<std::int64_t> Member::integer(std::int64_t min, std::int64_t max) const {
  if (!present()) return std::nullopt;
  // A value that is not a number becomes NAN, so wrong type, fraction and range end in the same
  // refusal: 4.0 is read as 4, while 4.5 and "4" are refused.
  auto value = value_->is_number() ? value_->get<double>() : NAN;
  if (!std::isfinite(value) || std::trunc(value) != value || value < static_cast<double>(min) ||
      value > static_cast<double>(max)) {
    refuse("phải là số nguyên từ " + text::grouped_digits(min) + " đến " + text::grouped_digits(max));
  }
  return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> Member::money(std::int64_t max) const {
  if (!present()) return std::nullopt;
  auto value = value_->is_number() ? value_->get<double>() : NAN;
  if (!std::isfinite(value) || std::trunc(value) != value || value < 0 || value > static_cast<double>(max)) {
    refuse("phải là số đồng nguyên, không âm, không quá " + money_text(max));
  }
  return static_cast<std::int64_t>(value);
}

std::optional<Body> Member::object() const {
  if (!present()) return std::nullopt;
  if (!value_->is_object()) refuse("phải là đối tượng");
  return Body(root_, value_, path_ + ".");
}

Body Member::required_object() const {
  auto body = object();
  if (!body) refuse("phải là đối tượng");
  return *body;
}

const Json* Member::list_items(std::size_t cap) const {
  if (!present()) return nullptr;
  if (!value_->is_array()) refuse("phải là danh sách");
  if (value_->size() > cap) refuse("có quá " + std::to_string(cap) + " mục");
  return value_;
}

Member Member::element(const Json& items, std::size_t index) const {
  return Member(root_, &items[index], path_ + "[" + std::to_string(index) + "]", label_);
}

Body Body::of(const Request& request) {
  auto root = std::make_shared<const Json>(parsed_body(request));
  if (!root->is_object()) throw ApiError(400, "Dữ liệu gửi lên không hợp lệ.");
  return Body(root, root.get(), "");
}

Body Body::optional_of(const Request& request) {
  if (request.body().find_first_not_of(" \t\r\n") == std::string::npos) {
    auto root = std::make_shared<const Json>(Json::object());
    return Body(root, root.get(), "");
  }
  return of(request);
}

Member Body::whole(const Request& request, std::string label) {
  auto root = std::make_shared<const Json>(parsed_body(request));
  // The path starts empty, so elements of a top-level list are named "[0]", "[1]" and so on.
  return Member(root, root.get(), "", std::move(label));
}

Member Body::member(std::string_view key, std::string label) const {
  auto it = object_->find(key);
  // An unknown key still yields a Member, with a null pointer and its full path, so the reader
  // called on it decides whether absence is an error.
  return Member(root_, it == object_->end() ? nullptr : &*it, prefix_ + std::string(key), std::move(label));
}

std::vector<std::string> Body::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : object_->items()) out.push_back(key);
  return out;
}

}  // namespace ternova::service::api
