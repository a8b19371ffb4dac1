// The process-wide choosers.
#include "codecs/formats/access/QonBGlobalAccess.h"

#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

// Keeps one reader, one writer and one device chooser for the whole process. InitGlobalAccess
// installs all three on its first call, and the setters can replace each one at any time; a getter
// answers null until its chooser is set. Choosers passed in are not owned.
QonBGIORAccess* g_reader = nullptr;
QonBGIOWAccess* g_writer = nullptr;
QonBMDeviceAccess* g_device = nullptr;
bool g_installed = false;

}  // namespace

// Built on the first call; later calls return the same object.
QonBGIORAccess* GetDefaultReaderAccess() {
  static QonBGIORAccess chooser;
  return &chooser;
}
QonBGIOWAccess* GetDefaultWriterAccess() {
  static QonBGIOWAccess chooser;
  return &chooser;
}
QonBMDeviceAccess* GetDefaultDeviceAccess() {
  static QonBMDeviceAccess chooser;
  return &chooser;
}

void SetGlobalReaderAccess(QonBGIORAccess* chooser) {
  // Only the default is rescanned, on each call with null. A caller's chooser is taken as it is
  // and must outlive its use here.
  if (chooser == nullptr) {
    chooser = GetDefaultReaderAccess();
    chooser->Rescan();
  }
  g_reader = chooser;
}

void SetGlobalWriterAccess(QonBGIOWAccess* chooser) {
  if (chooser == nullptr) {
    chooser = GetDefaultWriterAccess();
    chooser->Rescan();
  }
  g_writer = chooser;
}

int16_t SetGlobalDeviceAccess(QonBMDeviceAccess* chooser) {
  if (chooser == nullptr) {
    chooser = GetDefaultDeviceAccess();
    chooser->Rescan();
  }
  g_device = chooser;
  return 0;
}

int16_t InitGlobalAccess(QonBGIORAccess* reader, QonBGIOWAccess* writer, QonBMDeviceAccess* device) {
  // Later calls answer 0 and ignore their arguments; from then on only the setters change a
  // chooser.
  if (g_installed) return 0;
  SetGlobalDeviceAccess(device);
  SetGlobalReaderAccess(reader);
  SetGlobalWriterAccess(writer);
  g_installed = true;
  return 0;
}

QonBGIORAccess* GetGlobalReaderAccess() { return g_reader; }
QonBGIOWAccess* GetGlobalWriterAccess() { return g_writer; }
QonBMDeviceAccess* GetGlobalDeviceAccess() { return g_device; }
