// Windows that keep their place inside their parent: the QonNResizer
// mix-in and its ready classes over the window layer's dialog, edit,
// slider, combo box, static and button.
//
// A resizer remembers its window's rectangle in the parent's client
// coordinates together with the parent's client size at that moment, and
// moves or stretches the window when the parent changes size, by anchor
// rules (low byte horizontal, high byte vertical):
//   0x00 fixed, 0x01 move with the right (bottom) edge, 0x02 stretch,
//   0x04 centre (placed from the geometry stored last, which it leaves
//   alone), 0xFF custom (OnCustomHorzAnchor / OnCustomVertAnchor; when
//   that answers false, stretch); any other value is fixed.
// No minimum is enforced: a stretched width or height may fall to zero or
// below and is kept so, so growing back restores it; the move hands the
// window layer 0 for it.
//
// Attached resizers form one group per parent window; the groups are
// chained newest first, and in a group the latest attached member stands
// first. Every live resizer is in a registry in construction order.
// The mix-in also scales a dialog and its children by factors and sets
// fonts on a window and its children.
//
// A class derives from its window class first and QonNResizer second;
// its constructor hands the mix-in the window. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/Dialog.h"
#include "ui/Edit.h"
#include "ui/Font.h"
#include "ui/MessageQueue.h"
#include "ui/Static.h"
#include "ui/TrackBar.h"
#include "ui/Window.h"

// The screen's horizontal resolution in dots per inch: 96 until the shell
// measures the display at start-up and sets it.
int32_t ScreenDpiX();
void SetScreenDpiX(int32_t dpi);

class QonNResizer {
public:
  explicit QonNResizer(plat::Window* window);
  // Leaves the registry and its group and lets its font go. Virtual, so a
  // window deleted through the mix-in runs its own destructor.
  virtual ~QonNResizer();
  QonNResizer(const QonNResizer&) = delete;
  QonNResizer& operator=(const QonNResizer&) = delete;

  // --- virtual operations -------------------------------------------------------------
  // Stores x, y (unless kSwpNoMove) and cx, cy (unless kSwpNoSize) and moves
  // the window; false without a window. Code that moves a resizable window
  // by hand calls this so that the stored geometry follows.
  virtual bool SetWindowPos(plat::WindowHandle insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                            uint32_t flags);
  // The anchor always; the parent when given. With a window and a parent:
  // links into the parent's group (once), measures the rectangle and the
  // parent's client size, sets the default font when asked and it is set.
  // Answers the attached flag.
  virtual bool Attach(uint16_t anchor, plat::Window* parent, bool applyDefaultFont);
  // After every move the resizer itself makes.
  virtual void OnAfterMove() {}
  // Rule 0xFF: true when it placed the window itself.
  virtual bool OnCustomHorzAnchor(int32_t /*cx*/, int32_t /*cy*/) { return false; }
  virtual bool OnCustomVertAnchor(int32_t /*cx*/, int32_t /*cy*/) { return false; }
  // Multiplies the stored parent size and rectangle (truncating), moves the
  // window there (shown meanwhile, hidden again when it was) and answers
  // the new parent size.
  virtual plat::Size Scale(double xFactor, double yFactor);

  // --- instance operations ------------------------------------------------------------
  void Link();
  void Unlink();
  // The anchor rules for a new parent client size, then the move.
  void FollowParent(int32_t cx, int32_t cy);
  // Fonts: a description plays the part of a LOGFONT. Each needs the
  // window; a font that cannot be made leaves the window's font alone.
  void SetFont(const plat::FontDescription* font, bool redraw, bool children);
  void SetFontByName(std::string_view face, int32_t height, int32_t charSet, bool redraw, bool children);
  // font->height in tenths of a point (at 96 dots per inch).
  void SetPointFont(const plat::FontDescription* font, bool redraw, bool children);
  // pointSize10 at 96 dots per inch: on another screen resolution it is
  // scaled by 96 / ScreenDpiX, so that text keeps its pixel size.
  void SetPointFontByName(std::string_view face, int32_t pointSize10, int32_t charSet, bool redraw, bool children);
  void SendFontTo(plat::Window* child, bool redraw);
  void SetText(std::string_view text);
  // Scale by the window's current geometry: nothing at all for factors of
  // exactly 1.0; the client size scaled (truncating), then the children
  // when asked.
  void ScaleWindow(double xFactor, double yFactor, bool children);
  // Each direct child's rectangle scaled with rounding; hidden ones stay
  // hidden.
  void ScaleChildWindows(double xFactor, double yFactor);

  // --- static operations --------------------------------------------------------------
  // Attaches every registered resizer without a parent whose window exists
  // and is a child of parent's window.
  static void DispatchToChildren(uint16_t anchor, plat::Window* parent, bool applyDefaultFont);
  // The parent's WM_SIZE: its group follows, then each member is redrawn.
  static void OnParentSize(plat::Window* parent, int32_t cx, int32_t cy);
  // Scales every member of the parent's group; the size the last one
  // scaled answered, (0, 0) without a group or parent.
  static plat::Size ScaleChildren(plat::Window* parent, double xFactor, double yFactor, bool hideParent);
  static void DetachChildren(plat::Window* parent);
  // The control id of the first member of the parent's group whose window
  // rectangle (parent client coordinates) holds the point; 0 for none.
  static int32_t ChildIdFromPoint(plat::Window* parent, int32_t x, int32_t y);
  // Height 13, weight 400, character set 128, face "ＭＳ Ｐゴシック".
  static void InitLogFont(plat::FontDescription* font);
  static void SetDefaultFont(std::string_view face, int32_t height, int32_t charSet);
  // Null clears the default font.
  static void SetDefaultLogFont(const plat::FontDescription* font);
  static bool HasDefaultFont();
  // The registry in construction order (tests).
  static int32_t RegisteredCount();
  static QonNResizer* RegisteredAt(int32_t index);

  // --- state --------------------------------------------------------------------------
  plat::Window* GetResizerWindow() const { return window_; }
  plat::Window* GetResizerParent() const { return parent_; }
  uint16_t GetAnchor() const { return anchor_; }
  bool IsAttached() const { return attached_; }
  // The stored rectangle (parent client coordinates) and parent size.
  int32_t StoredLeft() const { return left_; }
  int32_t StoredTop() const { return top_; }
  int32_t StoredWidth() const { return width_; }
  int32_t StoredHeight() const { return height_; }
  int32_t StoredParentWidth() const { return parentWidth_; }
  int32_t StoredParentHeight() const { return parentHeight_; }
  void SetExtraPlacementFlags(uint32_t flags) { extraPlacementFlags_ = flags; }
  const std::shared_ptr<plat::Font>& GetResizerFont() const { return font_; }
  // Neighbours in the group and in the chain of groups.
  QonNResizer* NextInGroup() const { return nextInGroup_; }
  QonNResizer* NextGroup() const { return nextGroup_; }
  static QonNResizer* FirstGroup();

protected:
  // The move of the stored rectangle (width and height at least 0).
  void MoveToStored();
  // Scale's steps: the stored values multiplied (the height only when
  // asked), then move() with the window shown, OnAfterMove, and the window
  // hidden again when it was.
  plat::Size ScaleStored(double xFactor, double yFactor, bool scaleHeight, const std::function<void()>& move);
  bool HasWindow() const { return window_ && window_->IsAlive(); }

  plat::Window* window_;
  plat::Window* parent_ = nullptr;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t parentWidth_ = 0;
  int32_t parentHeight_ = 0;
  uint32_t extraPlacementFlags_ = 0;
  bool attached_ = false;
  uint16_t anchor_ = 0;
  QonNResizer* prevInGroup_ = nullptr;
  QonNResizer* nextInGroup_ = nullptr;
  QonNResizer* nextGroup_ = nullptr;
  QonNResizer* prevGroup_ = nullptr;
  std::shared_ptr<plat::Font> font_;

private:
  void SetFontObject(std::shared_ptr<plat::Font> font, bool redraw, bool children);
};

// Forwards a left press in the control to its parent as the parent's own
// press (the point in the parent's client coordinates, posted).
void QonNForwardLeftClick(plat::Window& control, const plat::Message& m);

class QonNResizeDialog : public plat::Dialog, public QonNResizer {
public:
  QonNResizeDialog() : QonNResizer(this) {}
  ~QonNResizeDialog() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;
};

class QonNResizeEdit : public plat::Edit, public QonNResizer {
public:
  QonNResizeEdit() : QonNResizer(this) {}
  ~QonNResizeEdit() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;
  bool PreTranslateMessage(plat::Message& m) override;
  int32_t reserved = 0;  // never read by the class
};

class QonNResizeSlider : public plat::TrackBar, public QonNResizer {
public:
  QonNResizeSlider() : QonNResizer(this) {}
  ~QonNResizeSlider() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;
  bool PreTranslateMessage(plat::Message& m) override;
};

class QonNResizeComboBox : public plat::ComboBox, public QonNResizer {
public:
  QonNResizeComboBox() : QonNResizer(this) {}
  ~QonNResizeComboBox() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;
  // As the base, but the stored height (the combo's own) stays, and the
  // list's item height is put back after the move.
  plat::Size Scale(double xFactor, double yFactor) override;
};

class QonNResizeStatic : public plat::Static, public QonNResizer {
public:
  QonNResizeStatic() : QonNResizer(this) {}
  ~QonNResizeStatic() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;
  bool PreTranslateMessage(plat::Message& m) override;
};

class QonNResizeButton : public plat::Button, public QonNResizer {
public:
  QonNResizeButton() : QonNResizer(this) {}
  ~QonNResizeButton() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;
  // Tab, the arrows and Delete go to the parent window's pre-translation;
  // everything else is not taken.
  bool PreTranslateMessage(plat::Message& m) override;
};
