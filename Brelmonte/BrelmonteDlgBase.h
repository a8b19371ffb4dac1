// The base of the small modeless tool dialogs beside the main window: keys
// assigned to functions still run while the dialog has the focus (through
// the develop panel's control link to the controller), the window
// rectangle is remembered in the settings' dialog-rectangle list under a
// slot, and sizing never makes the dialog smaller than its minimum.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "browser/QonNResizer.h"

class BrelmonteControl;

class BrelmonteDlgBase : public QonNResizeDialog {
public:
  // The sizing message: wParam the edge dragged, lParam the proposed
  // window rectangle (screen coordinates), corrected in place.
  static constexpr uint32_t kWmSizing = 0x0214;
  enum : int32_t {
    kEdgeLeft = 1,
    kEdgeRight = 2,
    kEdgeTop = 3,
    kEdgeTopLeft = 4,
    kEdgeTopRight = 5,
    kEdgeBottom = 6,
    kEdgeBottomLeft = 7,
    kEdgeBottomRight = 8
  };

  BrelmonteDlgBase(uint32_t templateId, plat::Window* parent);
  ~BrelmonteDlgBase() override;

  // The stored rectangle, first taken from the window when refresh is set
  // and there is a window.
  QonZRect* GetSavedRect(QonZRect* out, bool refresh);
  // Takes the window's rectangle; with a slot, writes it and the tag into
  // a copy of the global settings and publishes the copy.
  void SaveRect();
  // The proposed rectangle corrected to the minimum size on the edge
  // dragged (current: the window's rectangle now).
  static void CorrectSizing(int32_t edge, const plat::Rect& current, int32_t minWidth, int32_t minHeight,
                            plat::Rect* proposed);

  uint32_t TemplateId() const { return m_templateId; }
  plat::Window* ParentWindow() const { return m_parent; }

  BrelmonteControl* m_control = nullptr;
  int32_t m_unused = 0;
  // Non-zero: the arrow keys, Insert and Delete stay with the controls.
  int32_t m_reserveArrows = 0;
  QonZRect m_rect;
  int32_t m_one = 1;
  int32_t m_slot = -1;
  int32_t m_tag = 0;
  int32_t m_minWidth = 100;
  int32_t m_minHeight = 100;

protected:
  bool PreTranslateMessage(plat::Message& m) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  bool OnInitDialog() override;

private:
  // The key's assignment index passed to the controller: true when it was
  // one.
  bool ForwardKey(plat::WParam key, plat::LParam data);

  uint32_t m_templateId;
  plat::Window* m_parent;
};
