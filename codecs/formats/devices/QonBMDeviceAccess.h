// The device chooser: loads no libraries and serves one class, the
// file-system device, for every path.
#pragma once

#include "codecs/formats/access/QonBDLLAccess.h"
#include "codecs/formats/devices/QonBMDevice.h"

class QonBMDeviceAccess : public QonBDLLAccess {
public:
  int16_t Rescan() override { return 0; }
  int32_t GetClassCount() override { return 1; }
  // Index 0: a new QonBMDevice_MSDOS; any other index null.
  QonBDLL* CreateObject(int32_t index) override;
  // Deletes the device (null is ignored); 0.
  int32_t DeleteObject(QonBDLL* device) override;

  virtual QonBMDevice* Create(int32_t index) { return static_cast<QonBMDevice*>(CreateObject(index)); }
  virtual QonBMDevice* FindByFileName(const char* text);
  virtual QonBMDevice* FindByPath(const QonBSplitPath* path);
  virtual int32_t DeleteDevice(QonBMDevice* device) { return DeleteObject(device); }
  virtual int16_t ResetSearch() { return 0; }
};
