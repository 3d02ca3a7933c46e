// Errors are values: a function returns its value or an error. The error is
// a text (Error) unless a caller needs more of it, such as the system's error
// number (IoError in descriptors.h).
// Exceptions never cross a module boundary or the top of a thread.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace base {

struct Error {
  std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

namespace detail {
// What a result keeps of its error: the text of an Error, anything else whole.
template <class E>
using KeptError = std::conditional_t<std::is_same_v<E, Error>, std::string, E>;

template <class E>
KeptError<E> keep_error(E e) {
  if constexpr (std::is_same_v<E, Error>) {
    return std::move(e.text);
  } else {
    return e;
  }
}
}  // namespace detail

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(E e) : error_(detail::keep_error(std::move(e))) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

  const detail::KeptError<E>& error() const { return error_; }

 private:
  std::optional<T> value_;
  detail::KeptError<E> error_{};
};

// A result with no value: success, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E e) : failed_(true), error_(detail::keep_error(std::move(e))) {}
  static Result success() { return Result(); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const detail::KeptError<E>& error() const { return error_; }

 private:
  bool failed_ = false;
  detail::KeptError<E> error_{};
};

using Status = Result<void>;

}  // namespace base
