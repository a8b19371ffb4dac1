// Holder of an icon's information: the icon flag, the hot spot and the mask
// and colour bitmaps, which the holder owns and lets go of when cleared or
// destroyed.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/Icon.h"

class QonZIconInfo {
public:
  // Filled from the icon when one is given, else empty.
  explicit QonZIconInfo(const plat::Icon* icon = nullptr) { Set(icon); }
  ~QonZIconInfo() { Clear(); }
  QonZIconInfo(const QonZIconInfo&) = delete;
  QonZIconInfo& operator=(const QonZIconInfo&) = delete;

  // Lets go of the held bitmaps, clears the record and, for an icon, fills
  // it with fresh copies of the icon's information.
  void Set(const plat::Icon* icon);
  // Lets go of the bitmaps and clears the record.
  void Clear();

  bool IsIcon() const { return info_.isIcon; }
  int32_t GetHotX() const { return info_.hotX; }
  int32_t GetHotY() const { return info_.hotY; }
  const plat::Bitmap* GetMask() const { return info_.mask.get(); }
  const plat::Bitmap* GetColour() const { return info_.colour.get(); }
  const plat::IconInfo& GetInfo() const { return info_; }

private:
  plat::IconInfo info_{false, 0, 0, nullptr, nullptr};
};
