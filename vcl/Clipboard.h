// The clipboard, one for the whole process (the IDE program and the package share it).
#pragma once

#include <optional>
#include <string>

#include "vcl/AnsiString.h"
#include "vcl/System.h"

// What the clipboard raises when it cannot be opened.
class EClipboardException : public Exception {
 public:
  using Exception::Exception;
};

class TClipboard : public TObject {
 public:
  void SetAsText(const AnsiString& text) {
    if (failure_) throw EClipboardException(*failure_);
    text_ = text;
    hasText_ = true;
  }
  // While a message is set, SetAsText raises EClipboardException with it and keeps the
  // text it had, as when another program holds the clipboard open; nullopt ends that.
  void SetFailure(std::optional<std::string> message) { failure_ = std::move(message); }
  AnsiString GetAsText() const { return text_; }
  AnsiString AsText() const { return text_; }
  bool HasText() const { return hasText_; }
  void Clear() {
    text_ = AnsiString();
    hasText_ = false;
  }

 private:
  AnsiString text_;
  bool hasText_ = false;
  std::optional<std::string> failure_;
};

// Made on first use.
TClipboard* Clipboard();
