// Reading a JSON request body into the typed request a route works with. Every refusal answers
// 400 naming the field twice: by the label staff read on the form ("Số lượng") and by where the
// client put it in the body ("services[2].quantity"), as in
//   Số lượng phải lớn hơn 0 và không quá 1.000.000 (trường "services[2].quantity").
// Where the product fixes the text of a refusal ("Vui lòng nhập tiêu đề"), the route passes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/context.h"

namespace ternova::service::api {

// Ids are opaque texts of the service's own making; this is far above any of them.
inline constexpr std::size_t kMaxIdLength = 100;

// How a text member is taken.
enum class TextKind {
  kLine,     // trimmed, one line: control characters refused
  kTrimmed,  // trimmed, line breaks and tabs kept
  kAsTyped,  // kept exactly (notes staff indent); blank counts as absent
};

class Body;

// One value of a body: where the client put it and what staff call it. Absent and null are the
// same to every reader; the `required_` readers refuse them.
class Member {
 public:
  Member(std::shared_ptr<const Json> root, const Json* value, std::string path, std::string label)
      : root_(std::move(root)), value_(value), path_(std::move(path)), label_(std::move(label)) {}

  // Present and not null.
  bool present() const { return value_ && !value_->is_null(); }
  const std::string& path() const { return path_; }
  const std::string& label() const { return label_; }

  // "<label> <problem> (trường "<path>")."; the fixed text instead when one is given.
  [[noreturn]] void refuse(std::string_view problem) const;
  // The same member, every refusal of it answered with `text`: where the product fixes the
  // sentence ("Vui lòng nhập cân nặng hợp lệ").
  Member refused_as(std::string text) const {
    Member out = *this;
    out.fixed_ = std::move(text);
    return out;
  }

  // A text of at most `cap` characters; nothing when absent or blank.
  std::optional<std::string> text(std::size_t cap, TextKind kind = TextKind::kLine) const;
  // `missing` is the refusal when absent or blank; "<label> là bắt buộc" when empty.
  std::string required_text(std::size_t cap, std::string_view missing = {}, TextKind kind = TextKind::kLine) const;
  std::optional<std::string> id() const { return text(kMaxIdLength); }
  std::string required_id(std::string_view missing = {}) const { return required_text(kMaxIdLength, missing); }
  // One of `values` (an enumeration's codes); nothing when absent or empty.
  template <typename Values>
  std::optional<std::string> one_of(const Values& values) const {
    auto value = text(kMaxIdLength);
    if (value && std::find(std::begin(values), std::end(values), *value) == std::end(values)) {
      refuse("không hợp lệ");
    }
    return value;
  }
  // An ISO 8601 instant, as Unix seconds.
  std::optional<std::int64_t> instant() const;
  std::optional<bool> boolean() const;
  // A finite number within [min, max]; above `min` when `above_min`.
  std::optional<double> number(double min, double max, bool above_min = false) const;
  // A whole number within [min, max] (4.0 is 4).
  std::optional<std::int64_t> integer(std::int64_t min, std::int64_t max) const;
  // Whole đồng from 0 to `max`.
  std::optional<std::int64_t> money(std::int64_t max) const;
  // A nested object; nothing when absent.
  std::optional<Body> object() const;
  // A nested object that must be there (a list's element).
  Body required_object() const;
  // At most `cap` elements, each read by `read(Member)` with the path "<path>[i]"; nothing when
  // absent.
  template <typename Read>
  auto list(std::size_t cap, Read&& read) const
      -> std::optional<std::vector<decltype(read(std::declval<const Member&>()))>> {
    const Json* items = list_items(cap);
    if (!items) return std::nullopt;
    std::vector<decltype(read(std::declval<const Member&>()))> out;
    out.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) out.push_back(read(element(*items, i)));
    return out;
  }

 private:
  const Json* list_items(std::size_t cap) const;
  Member element(const Json& items, std::size_t index) const;

  std::shared_ptr<const Json> root_;  // keeps `value_` alive
  const Json* value_;
  std::string path_;
  std::string label_;
  std::string fixed_;
};

// A JSON object of the body: the request's own, or one nested in it.
class Body {
 public:
  // The request's body, which must be a JSON object (400 otherwise).
  static Body of(const Request& request);
  // The same, an empty body reading as {} (actions whose body may be left out).
  static Body optional_of(const Request& request);
  // The whole body when it is not an object (a list), labelled `label`.
  static Member whole(const Request& request, std::string label);
  // An object already parsed, its members named below `prefix` ("medications[2].").
  Body(std::shared_ptr<const Json> root, const Json* object, std::string prefix)
      : root_(std::move(root)), object_(object), prefix_(std::move(prefix)) {}

  Member member(std::string_view key, std::string label) const;
  // Present, even as null: what a partial change (PATCH) sets or clears.
  bool has(std::string_view key) const { return object_->contains(key); }
  // The member names the client sent.
  std::vector<std::string> keys() const;

 private:
  std::shared_ptr<const Json> root_;
  const Json* object_;
  std::string prefix_;
};

}  // namespace ternova::service::api
