// Errors are values: a function returns its value or an error text.
// Exceptions never cross a module boundary or the top of a thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace base {

struct Error {
  std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error e) : error_(std::move(e.text)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

  const std::string& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

// A result with no value: success, or an error text.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : failed_(true), error_(std::move(e.text)) {}
  static Status success() { return Status(); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

}  // namespace base
