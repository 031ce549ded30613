// Failures travel as values: a Result holds either the value or the user-facing message.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace pelto {

// A user-facing failure message.
struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.message; }
  Error take_error() { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace pelto

// Unwraps a Result inside a function that itself returns a Result (or an Error), passing a failure up.
#define PELTO_TRY(expr)                                       \
  ({                                                          \
    auto&& pelto_try_r_ = (expr);                             \
    if (!pelto_try_r_.ok()) return pelto_try_r_.take_error(); \
    std::move(pelto_try_r_).value();                          \
  })

// Passes up the failure of a Result<void> (or any Result whose value is not needed).
#define PELTO_CHECK(expr)                                     \
  do {                                                        \
    auto&& pelto_check_r_ = (expr);                           \
    if (!pelto_check_r_.ok()) return pelto_check_r_.take_error(); \
  } while (0)
