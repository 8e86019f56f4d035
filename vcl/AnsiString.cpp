/*
 * Manages the shared buffers behind AnsiString: one allocation holds the count, the length and the
 * characters. Copying raises the count, and the last Release frees the memory. Appending builds a
 * new buffer, so other holders keep their text. Empty text is always a null rep_, which IsEmpty
 * relies on.
 */
#include "vcl/AnsiString.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

AnsiString::Rep* AnsiString::Allocate(std::size_t length) {
  static_assert(offsetof(Rep, chars) == 8, "a text's header must stay small: every line has one");
  // Checked before the cast to int below, which could not hold a larger length.
  if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("AnsiString: a text of " + std::to_string(length) +
                            " characters is longer than a string can hold");
  // Header, characters and closing NUL: "abc" takes 8 + 3 + 1 = 12 bytes.
  void* memory = std::malloc(offsetof(Rep, chars) + length + 1);
  if (memory == nullptr) throw std::bad_alloc();
  Rep* rep = static_cast<Rep*>(memory);
  // malloc gives raw memory, so the atomic is constructed in place; the count of 1 belongs to the
  // caller.
  new (&rep->refs) std::atomic<int>(1);
  rep->length = static_cast<int>(length);
  rep->chars[length] = '\0';
  return rep;
}

void AnsiString::Assign(std::string_view text) {
  // Does not release an earlier buffer, so it suits only a string still under construction.
  if (text.empty()) return;
  rep_ = Allocate(text.size());
  std::memcpy(rep_->chars, text.data(), text.size());
}

AnsiString::AnsiString(const char* text) {
  Assign(text ? std::string_view(text) : std::string_view());
}
AnsiString::AnsiString(const char* text, std::size_t length) {
  Assign(std::string_view(text, text ? length : 0));
}
AnsiString::AnsiString(std::string_view text) {
  Assign(text);
}

AnsiString::AnsiString(const AnsiString& other) noexcept : rep_(other.rep_) {
  if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

AnsiString& AnsiString::operator=(const AnsiString& other) noexcept {
  if (other.rep_) other.rep_->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  rep_ = other.rep_;
  return *this;
}

AnsiString& AnsiString::operator=(AnsiString&& other) noexcept {
  // Moving a string onto itself would otherwise release its own text.
  if (this != &other) {
    Release();
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

void AnsiString::Release() noexcept {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
  if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    rep_->refs.~atomic();
    std::free(rep_);
  }
  rep_ = nullptr;
}

AnsiString& AnsiString::operator+=(std::string_view tail) {
  if (tail.empty()) return *this;
  // tail may point into our own buffer, so build the new one before letting go.
  Rep* joined = Allocate(static_cast<std::size_t>(Length()) + tail.size());
  std::memcpy(joined->chars, c_str(), static_cast<std::size_t>(Length()));
  std::memcpy(joined->chars + Length(), tail.data(), tail.size());
  // From here tail may dangle. Had Allocate thrown, the string would still be unchanged.
  Release();
  rep_ = joined;
  return *this;
}

AnsiString operator+(const AnsiString& a, std::string_view b) {
  AnsiString result(a);
  // With an empty b the result goes on sharing a's buffer.
  result += b;
  return result;
}

std::ostream& operator<<(std::ostream& out, const AnsiString& s) {
  return out << s.view();
}
