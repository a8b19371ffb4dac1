// The panels' resource images, loaded once at start-up from the
// installation's "res" folder: the common resource layer (the slider strips
// and other named images) and the increment, decrement, menu-button and
// mark images.
#pragma once

#include <cstdint>
#include <string>

#include "Brelmonte/TccbResMgr.h"

class QonYPathSpecA;

class CBrelResMgr : public TccbResMgr {
public:
  static constexpr int16_t kNotInstalled = -10005;

  CBrelResMgr() = default;
  ~CBrelResMgr() override;

  // "res/cmnres.qlf" below the folder as the common layer, then
  // "res/btninc.qlf", "res/btndec.qlf", "res/btnmenu.qlf" and
  // "res/mark.qlf", each only after the one before loaded. 0, or
  // kNotInstalled when a file is missing or unreadable (what loaded before
  // stays).
  int16_t LoadResources(const std::string& installFolder);
  // The same below the folder the path names (its full text).
  int16_t LoadResources(const QonYPathSpecA& installFolder);
  // "INCBUTTON", "DECBUTTON", "MENUBUTTON", "MARKIMAGE" exactly (case
  // matters); null for any other name. The manager keeps ownership.
  QonZLayer* GetResourceLayer(const QonZStringEx2& kind) override;
  // The common layer and the four images.
  void ReleaseResourceLayer() override;
  void FreeImages();

  QonZLayer* m_incImage = nullptr;
  QonZLayer* m_decImage = nullptr;
  QonZLayer* m_menuImage = nullptr;
  QonZLayer* m_markImage = nullptr;
};
