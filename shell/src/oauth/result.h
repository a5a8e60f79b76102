#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ternova::shell::oauth {

/// A failure as the text the page will show.
struct Failure {
  std::string text;
};

/// Either a value or the failure text that replaced it.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Failure>(state_).text; }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace ternova::shell::oauth
