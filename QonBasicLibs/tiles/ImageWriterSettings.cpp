// Writer settings for the image saver.
#include "QonBasicLibs/tiles/ImageWriterSettings.h"

#include <new>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"

namespace {
QonXImageWriterSettingsFactory g_defaultFactory;
}  // namespace

// Set to a constant address, so it is already valid while the constructors of other static objects
// run.
QonXImageWriterSettingsFactory* g_ImageWriterSettingsFactory = &g_defaultFactory;

QonZImageFileIOLayerInfo* QonXImageWriterSettingsFactory::Create() {
  return new (std::nothrow) QonZImageFileIOLayerInfo;
}

void QonXImageWriterSettingsFactory::Release(QonZImageFileIOLayerInfo* settings) { delete settings; }

int16_t QonXImageWriterSettingsFactory::SetInteger(QonZImageFileIOLayerInfo* settings, int32_t id, int32_t value) {
  // Tested here because SetBlock is called through the pointer. The block receives the four bytes
  // of value in the machine's own byte order.
  if (!settings) return -10001;
  return settings->SetBlock(id, &value, static_cast<int32_t>(sizeof value));
}
