// The clipboard, one for the whole process (the IDE program and the package share it).
#pragma once

#include "vcl/AnsiString.h"
#include "vcl/System.h"

class TClipboard : public TObject {
 public:
  void SetAsText(const AnsiString& text) {
    text_ = text;
    hasText_ = true;
  }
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
};

// Made on first use.
TClipboard* Clipboard();
