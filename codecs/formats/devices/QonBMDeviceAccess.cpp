// The device chooser.
#include "codecs/formats/devices/QonBMDeviceAccess.h"

#include <new>

// Makes a new file-system device for index 0, to which both searches lead without looking at the
// path; the caller owns the result and releases it through DeleteObject.
QonBDLL* QonBMDeviceAccess::CreateObject(int32_t index) {
  if (index != 0) return nullptr;
  return new (std::nothrow) QonBMDevice_MSDOS;
}

int32_t QonBMDeviceAccess::DeleteObject(QonBDLL* device) {
  delete device;
  return 0;
}

QonBMDevice* QonBMDeviceAccess::FindByFileName(const char* text) {
  QonBSplitPath path(text);
  return FindByPath(&path);
}

QonBMDevice* QonBMDeviceAccess::FindByPath(const QonBSplitPath*) {
  return static_cast<QonBMDevice*>(CreateObject(0));
}
