// Installs the makers of the image-file reader and writer adapters in the
// engine start-up, which then registers one master of each in the tile store's
// host.
#include "browser/QonNImageFileIOInstall.h"

#include <new>

#include "QonE/engine/QonEEngineStartup.h"
#include "browser/QonNImageFileIORead.h"
#include "browser/QonNImageFileIOWrite.h"

namespace {

QonZImageFileIORead* MakeReader(QonBMDeviceAccess* devices, QonBGIORAccess* readers, int32_t master) {
  if (!devices || !readers) return nullptr;
  return new (std::nothrow) QonNImageFileIORead(devices, readers, uint8_t(master != 0));
}

QonZImageFileIOWrite* MakeWriter(QonBMDeviceAccess* devices, QonBGIOWAccess* writers, int32_t master) {
  if (!devices || !writers) return nullptr;
  return new (std::nothrow) QonNImageFileIOWrite(devices, writers, uint8_t(master != 0));
}

}  // namespace

void QonNInstallImageFileAdapters() {
  const QonEFileAdapterFactory factory{&MakeReader, &MakeWriter};
  SetEngineFileAdapterFactory(&factory);
}
