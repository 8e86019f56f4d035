// The component library's 8-bit string: a reference-counted, copy-on-write text.
//
// Copies share one buffer, so handing a string around (a line's text to its tree node,
// a file name to its entry) costs a counter increment and no allocation.  The buffer
// always ends in a NUL, so c_str() never allocates either.  Its header is 8 bytes (the
// count and the length); a text longer than the length Length() can give raises
// std::length_error.
#pragma once

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

class AnsiString {
 public:
  AnsiString() noexcept = default;
  AnsiString(const char* text);  // NOLINT: implicit like the platform's; null gives ""
  AnsiString(const char* text, std::size_t length);
  AnsiString(std::string_view text);                                           // NOLINT
  AnsiString(const std::string& text) : AnsiString(std::string_view(text)) {}  // NOLINT
  AnsiString(const AnsiString& other) noexcept;
  AnsiString(AnsiString&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  AnsiString& operator=(const AnsiString& other) noexcept;
  AnsiString& operator=(AnsiString&& other) noexcept;
  ~AnsiString() { Release(); }

  const char* c_str() const noexcept { return rep_ ? rep_->chars : ""; }
  const char* data() const noexcept { return c_str(); }
  int Length() const noexcept { return rep_ ? static_cast<int>(rep_->length) : 0; }
  bool IsEmpty() const noexcept { return rep_ == nullptr; }
  std::string_view view() const noexcept { return {c_str(), static_cast<std::size_t>(Length())}; }
  std::string str() const { return std::string(view()); }

  AnsiString& operator+=(std::string_view tail);
  AnsiString& operator+=(const AnsiString& tail) { return *this += tail.view(); }
  AnsiString& operator+=(const char* tail) { return *this += std::string_view(tail ? tail : ""); }
  friend AnsiString operator+(const AnsiString& a, std::string_view b);
  friend AnsiString operator+(const AnsiString& a, const AnsiString& b) { return a + b.view(); }
  friend AnsiString operator+(const AnsiString& a, const char* b) {
    return a + std::string_view(b ? b : "");
  }

  friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const AnsiString& a, const char* b) noexcept {
    return a.view() == std::string_view(b ? b : "");
  }
  friend bool operator==(const AnsiString& a, std::string_view b) noexcept { return a.view() == b; }
  friend auto operator<=>(const AnsiString& a, const AnsiString& b) noexcept {
    return a.view() <=> b.view();
  }

  // True when both share one buffer (or both are empty): lets tests show that a copy
  // did not allocate.
  bool SharesBufferWith(const AnsiString& other) const noexcept { return rep_ == other.rep_; }

 private:
  struct Rep {
    std::atomic<int> refs;
    int length;
    char chars[1];  // length + 1 characters, the last a NUL
  };
  static Rep* Allocate(std::size_t length);
  void Assign(std::string_view text);
  void Release() noexcept;

  Rep* rep_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const AnsiString& s);
