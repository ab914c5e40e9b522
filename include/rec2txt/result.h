#pragma once

#include <utility>
#include <variant>

#include "rec2txt/error.h"

namespace rec2txt {

// A value, or the Status of the failure that left none.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : content_(std::move(value)) {}  // NOLINT: a value converts implicitly
    Result(Status failed) : content_(failed) {}      // NOLINT: so does a failure

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(content_); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    [[nodiscard]] T& value() & { return std::get<T>(content_); }
    [[nodiscard]] const T& value() const& { return std::get<T>(content_); }
    [[nodiscard]] T&& value() && { return std::get<T>(std::move(content_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Error::none when ok().
    [[nodiscard]] Status status() const { return ok() ? Status{} : std::get<Status>(content_); }

  private:
    std::variant<T, Status> content_;
};

}  // namespace rec2txt
