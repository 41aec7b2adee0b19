#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io_error_code.h"

namespace digitrun {

// Base of every failure that ends a run. Carries the message shown in the
// failure report and the code address at which the failure was raised.
class Exception {
 public:
  Exception(std::string message, std::uintptr_t raisedAt)
      : message_(std::move(message)), raisedAt_(raisedAt) {}
  virtual ~Exception() = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  [[nodiscard]] virtual std::string_view ClassName() const = 0;
  [[nodiscard]] const std::string& Message() const { return message_; }
  [[nodiscard]] std::uintptr_t RaisedAt() const { return raisedAt_; }

 private:
  std::string message_;
  std::uintptr_t raisedAt_;
};

// A failed file operation.
class EInOutError final : public Exception {
 public:
  EInOutError(IoErrorCode code, std::uintptr_t raisedAt);
  [[nodiscard]] std::string_view ClassName() const override { return "EInOutError"; }
  [[nodiscard]] IoErrorCode Code() const { return code_; }

 private:
  IoErrorCode code_;
};

// Memory ran out.
class EOutOfMemory final : public Exception {
 public:
  // Also what the report says when not even this object can be made.
  static constexpr std::string_view kClassName = "EOutOfMemory";
  static constexpr std::string_view kMessage = "Out of memory";

  explicit EOutOfMemory(std::uintptr_t raisedAt) : Exception(std::string(kMessage), raisedAt) {}
  [[nodiscard]] std::string_view ClassName() const override { return kClassName; }
};

// The message that a failed file operation's code is reported with.
std::string InOutErrorMessage(IoErrorCode code);

}  // namespace digitrun
