/*
 * Puts system error numbers into words.
 */
#include "tracer/LiveError.h"

#include <cstring>

namespace tracer {

std::string SystemErrorText(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  // Copied at once, as strerror may reuse its buffer.
  text += std::strerror(err);
  return text;
}

}  // namespace tracer
