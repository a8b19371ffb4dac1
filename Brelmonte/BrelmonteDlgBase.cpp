// Keys, saved rectangle and minimum size of the tool dialogs.
#include "Brelmonte/BrelmonteDlgBase.h"

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CDlgControlProductVer10Base.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"

// Gives a tool dialog its route for assigned keys, a remembered rectangle and a lower size limit.
// OnInitDialog reads the rectangle and tag stored under the slot, and the destroy message writes
// them back through SaveRect, so the slot has to be set before the dialog opens. Key messages
// reach ForwardKey from PreTranslateMessage or from WindowProc, and only while a control is
// linked.
BrelmonteDlgBase::BrelmonteDlgBase(uint32_t templateId, plat::Window* parent)
    : m_templateId(templateId), m_parent(parent) {}

BrelmonteDlgBase::~BrelmonteDlgBase() = default;

QonZRect* BrelmonteDlgBase::GetSavedRect(QonZRect* out, bool refresh) {
  if (refresh && IsAlive()) {
    const plat::Rect r = GetWindowRect();
    m_rect = QonZRect(r.left, r.top, r.right, r.bottom);
  }
  *out = m_rect;
  return out;
}

void BrelmonteDlgBase::SaveRect() {
  QonZRect r;
  GetSavedRect(&r, true);
  // Without a slot, m_rect has still been refreshed above; only the settings stay untouched.
  if (m_slot < 0) return;
  const QonGGlobal* g = GetQonGGlobal();
  if (!g) return;
  QonGEnvironment copy;
  copy.Assign(g->environment);
  const int32_t need = m_slot + 1;
  // Both lists are rebuilt to one length when either is too short: slot 2 needs 3 entries. Old
  // entries are kept, and the gaps get an origin of -1, -1 with an empty size and tag 0.
  if (copy.DialogRect.GetCount() < need || copy.DialogTag.GetCount() < need) {
    const int32_t n = need > QonGEnvironment::kDialogCount ? need : QonGEnvironment::kDialogCount;
    QonZBuffer<QonZRect> rects(n, true);
    QonZBuffer<int32_t> tags(n, true);
    for (int32_t i = 0; i < n; ++i) {
      *rects.At(i) = i < copy.DialogRect.GetCount() ? *copy.DialogRect.At(i) : QonZRect(-1, -1, 0, 0);
      *tags.At(i) = i < copy.DialogTag.GetCount() ? *copy.DialogTag.At(i) : 0;
    }
    copy.DialogRect = rects;
    copy.DialogTag = tags;
  }
  *copy.DialogRect.At(m_slot) = r;
  *copy.DialogTag.At(m_slot) = m_tag;
  SetGlobalEnvironment(copy);
}

void BrelmonteDlgBase::CorrectSizing(int32_t edge, const plat::Rect& current, int32_t minWidth, int32_t minHeight,
                                     plat::Rect* p) {
  // A dragged left or top edge goes back to its current place, while a right or bottom edge stops
  // at the minimum. With a minimum width of 100 and a window from 200 to 320, dragging the left
  // edge to 250 puts it back at 200; dragging the right edge to 250 gives 300.
  const bool narrow = p->right - p->left <= minWidth, low = p->bottom - p->top <= minHeight;
  switch (edge) {
    case kEdgeLeft:
    case kEdgeTop:
    case kEdgeTopLeft:
      if (narrow) p->left = current.left;
      if (low) p->top = current.top;
      break;
    case kEdgeRight:
    case kEdgeBottom:
    case kEdgeBottomRight:
      if (narrow) p->right = p->left + minWidth;
      if (low) p->bottom = p->top + minHeight;
      break;
    case kEdgeTopRight:
      if (narrow) p->right = p->left + minWidth;
      if (low) p->top = current.top;
      break;
    case kEdgeBottomLeft:
      if (narrow) p->left = current.left;
      if (low) p->bottom = p->top + minHeight;
      break;
    default: break;
  }
}

// Callers check m_control first. An assigned key counts as handled even when the control has no
// owner to run it.
bool BrelmonteDlgBase::ForwardKey(plat::WParam key, plat::LParam data) {
  const int32_t index = KeyToAssignIndex(uint32_t(key), int64_t(data));
  if (index == -1) return false;
  if (BrelmonteMain* owner = m_control->GetOwner()) owner->ExecuteKeyFunction(index);
  return true;
}

bool BrelmonteDlgBase::PreTranslateMessage(plat::Message& m) {
  if ((m.message == plat::kWmKeyDown || m.message == plat::kWmSysKeyDown) && m_control) {
    const uint32_t k = uint32_t(m.wParam);
    const bool reserved = k == plat::kVkLeft || k == plat::kVkUp || k == plat::kVkRight || k == plat::kVkDown ||
                          k == plat::kVkInsert || k == plat::kVkDelete;
    if (!(m_reserveArrows && reserved) && ForwardKey(m.wParam, m.lParam)) return true;
  }
  return QonNResizeDialog::PreTranslateMessage(m);
}

plat::LResult BrelmonteDlgBase::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmKeyDown:
    case plat::kWmSysKeyDown:
      if (m_control && ForwardKey(w, l)) return 0;
      break;
    case plat::kWmDestroy:
      // Must happen while the window still exists, because GetSavedRect reads the position only
      // from a live window.
      SaveRect();
      break;
    case kWmSizing: {
      auto* proposed = reinterpret_cast<plat::Rect*>(l);
      if (proposed) CorrectSizing(int32_t(w), GetWindowRect(), m_minWidth, m_minHeight, proposed);
      const plat::LResult r = QonNResizeDialog::WindowProc(message, w, l);
      InvalidateRect(nullptr, false);
      return r;
    }
    default: break;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}

bool BrelmonteDlgBase::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  if (m_slot != -1) {
    if (const QonGGlobal* g = GetQonGGlobal()) {
      const QonGEnvironment& env = g->environment;
      // A slot beyond the stored list keeps the member's default; SaveRect lengthens the list
      // later.
      if (m_slot < env.DialogRect.GetCount()) m_rect = *env.DialogRect.At(m_slot);
      if (m_slot < env.DialogTag.GetCount()) m_tag = *env.DialogTag.At(m_slot);
    }
  }
  return true;
}
