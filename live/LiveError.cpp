/*
 * Builds error messages from a description and strerror's text for an errno.
 */
#include "live/LiveError.h"

#include <cstring>

namespace live {

std::string SystemErrorText(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  text += std::strerror(err);
  return text;
}

}  // namespace live
