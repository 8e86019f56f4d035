// What the live core throws when it cannot do what it was asked: the message names the
// program or the object, the call that failed and the system's reason.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tracer {

class LiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "what: <the system's text for err>".
std::string SystemErrorText(std::string_view what, int err);

}  // namespace tracer
