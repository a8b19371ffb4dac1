// Icon information holder.
#include "QonBasicLibs/core/ui/QonZIconInfo.h"

void QonZIconInfo::Clear() {
  info_.mask.reset();
  info_.colour.reset();
  info_.isIcon = false;
  info_.hotX = 0;
  info_.hotY = 0;
}

void QonZIconInfo::Set(const plat::Icon* icon) {
  Clear();
  if (icon) info_ = icon->GetInfo();
}
