// The one-line edit a browser window lays over one of its cells to change
// a short text in place. While editing it holds the mouse capture, so any
// click ends the edit first: a click outside commits and is passed on to
// the owner at the same screen point; Enter commits, Escape cancels. The
// owner hears of the outcome through the browser's notification message,
// always sent: code 9 with the new text (a UTF-8 pointer valid during the
// call) after a commit or 0 after a cancel, then code 56 once the owner
// has the focus.
//
// Two modes. File names (the default): a shortcut's ".lnk" is hidden while
// editing and put back on commit, and a changed extension is asked about
// (No keeps the edit open and sends nothing). Comments: the text is taken
// as it stands, nothing is hidden and nothing asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/Edit.h"
#include "ui/Font.h"

class QonNEditWnd : public plat::Edit {
public:
  enum Mode : int32_t { kFileNameMode = 0, kCommentMode = 1 };
  static constexpr int32_t kEditHeight = 14;
  static constexpr int32_t kDefaultLimit = 255;

  QonNEditWnd();
  ~QonNEditWnd() override;

  // Hidden child of owner at rect, holding text (cut to 255 characters),
  // all of it selected.
  bool Create(const plat::Rect& rect, const std::string& text, plat::Window* owner, int32_t id);
  void SetMode(Mode mode) { mode_ = mode; }
  Mode GetMode() const { return mode_; }

  // Shows the edit over rect (14 pixels high) with the text selected,
  // takes the focus and the mouse capture.
  void BeginEdit(const plat::Rect& rect, const std::string& text);
  // 1 when committed and closed, 0 when it stays open.
  int32_t EndEdit();
  void CancelEdit();
  void CancelIfEditing();
  void ReleaseMouseCapture();
  bool IsEditing() const { return editing_; }
  bool IsShortcut() const { return shortcut_; }
  // The text given to BeginEdit as shown, then after a commit the new text.
  const std::string& StoredText() const { return text_; }
  const plat::Rect& EditRect() const { return rect_; }

  bool PreTranslateMessage(plat::Message& m) override;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Hide();
  void Tell(int32_t code, plat::LParam data);
  // A press inside edits on; outside it ends the edit and hands the press to
  // the owner at the same screen point.
  void OnLButtonDown(plat::WParam flags, plat::LParam point);
  void OnRButtonDown(plat::WParam flags, plat::LParam point);
  void OnButtonDown(uint32_t message, plat::WParam flags, plat::LParam point);

  plat::Rect rect_;
  std::string text_;
  plat::Window* owner_ = nullptr;
  plat::WindowHandle ownerHandle_;
  std::shared_ptr<plat::Font> font_;
  bool editing_ = false;
  bool shortcut_ = false;
  plat::WindowHandle previousCapture_;
  Mode mode_ = kFileNameMode;
};

// The extension of a path's file-name part without its dot: "" when the
// name has no dot or ends with one.
std::string QonNExtensionOf(const std::string& path);
