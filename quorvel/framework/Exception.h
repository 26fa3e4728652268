#pragma once
// The exception hierarchy. Thrown by value, caught by reference.
#include <exception>
#include <string>

namespace quorvel {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Raised by the dataset framework and everything database-related below it.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A text that does not convert to the wanted type ("'%s' is not a valid integer value").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The silent exception: it ends a handler without any message being shown.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// A list index out of range, an invalid argument to a framework container and the like.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// Formats like the classic Format for the %s and %d cases the system uses.
std::string Format(const char* pattern, std::initializer_list<std::string> args);

}  // namespace quorvel
