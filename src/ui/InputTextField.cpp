/*
 * Edits UTF-8 text by character index: positions are converted to byte offsets just before the
 * string is cut. Each edit leaves caret and anchor equal, and reports to the owner through
 * Changed.
 */
#include "ui/InputTextField.h"

#include <algorithm>

#include "ui/GTextInput.h"

namespace ui {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; the other bytes start a character.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

int CountChars(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

// Byte offset of the character index (clamped to the end).
size_t ByteOf(const std::string& s, int index) {
  // For "aéb" and index 2, the second byte of é is skipped and the result is byte 3.
  size_t i = 0;
  for (int n = 0; i < s.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(s[i]))) continue;
    if (n++ == index) return i;
  }
  return s.size();
}

std::string FirstChars(const std::string& s, int count) { return s.substr(0, ByteOf(s, std::max(0, count))); }

}  // namespace

int InputTextField::length() const { return CountChars(text_); }

void InputTextField::setText(const std::string& text) {
  text_ = text;
  caret_ = anchor_ = length();
}

void InputTextField::setCaretPosition(int position) { caret_ = anchor_ = std::clamp(position, 0, length()); }

void InputTextField::SetSelection(int start, int len) {
  int n = length();
  anchor_ = std::clamp(start, 0, n);
  // The lower bound anchor_ keeps the caret from landing before a clamped start.
  caret_ = len < 0 ? n : std::clamp(start + len, anchor_, n);
}

void InputTextField::ReplaceText(const std::string& value) {
  std::string before = text_;
  text_ = maxLength > 0 ? FirstChars(value, maxLength) : value;
  caret_ = anchor_ = length();
  Changed(before);
}

void InputTextField::ReplaceSelection(const std::string& value) {
  std::string before = text_;
  int b = selectionBegin(), e = selectionEnd();
  std::string head = text_.substr(0, ByteOf(text_, b));
  std::string tail = text_.substr(ByteOf(text_, e));
  std::string insert = value;
  // With a limit of 5 and 2 characters on each side, one fits; a negative remainder inserts
  // nothing, yet the selection still goes.
  if (maxLength > 0) insert = FirstChars(value, maxLength - CountChars(head) - CountChars(tail));
  text_ = head + insert + tail;
  caret_ = anchor_ = b + CountChars(insert);
  Changed(before);
}

void InputTextField::Changed(const std::string& before) {
  if (text_ == before || !owner_) return;
  EventContext ctx;
  owner_->DispatchEvent(EventType::Changed, ctx);
}

}  // namespace ui
