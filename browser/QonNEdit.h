// An edit that refuses chosen characters: typed, pasted or set, a text
// that would hold one of them never stays. The file-name edits refuse the
// characters names cannot hold (kQonNFileNameRefusedChars).
//
// It works on Unicode code points (the window layer's text is UTF-8): a
// refused character is a code point of the refused list, a multibyte
// character passes whole, Delete removes the whole character at the
// caret. Enter and Escape go to OnEnterKey and OnEscapeKey and are
// consumed; Ctrl+A selects all, Ctrl+C copies, Ctrl+X cuts, Ctrl+V pastes
// only a clipboard text that is not empty and holds no refused character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/QonNResizer.h"

// Backslash, slash, colon, comma, semicolon, asterisk, question mark,
// double quote, less-than, greater-than, vertical bar.
inline constexpr char kQonNFileNameRefusedChars[] = "\\/:,;*?\"<>|";

class QonNEdit : public plat::Edit, public QonNResizer {
public:
  QonNEdit() : QonNResizer(this) {}
  ~QonNEdit() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;

  // UTF-8; empty refuses nothing.
  void SetRefusedChars(std::string_view chars);
  const std::u32string& RefusedChars() const { return refused_; }
  bool IsRefused(char32_t c) const;
  // Whether a UTF-8 text holds no refused character.
  bool TextAccepted(std::string_view utf8) const;

  bool PreTranslateMessage(plat::Message& m) override;
  bool OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) override;

  virtual void OnEnterKey() {}
  virtual void OnEscapeKey() {}

protected:
  // The window text and selection become the last good ones.
  void Remember();
  // False (and the last good text back) when the text holds a refused
  // character.
  bool CheckText();
  // The clipboard's text may be pasted.
  bool ClipboardAccepted() const;

  std::u32string refused_;
  std::string lastGoodText_;
  int32_t lastSelStart_ = 0;
  int32_t lastSelEnd_ = 0;
  bool surrogatePending_ = false;
  bool restoring_ = false;
};
