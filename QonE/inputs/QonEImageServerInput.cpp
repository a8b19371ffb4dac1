// Input protocol of the source nodes.
#include "QonE/inputs/QonEImageServerInput.h"

#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/server/QonEImageInfo.h"

// Gives source nodes default ways to fetch an embedded image and show it upright.
// OpenEmbeddedFromPathOriented runs OpenEmbeddedFromPath, which calls OpenEmbedded between Open
// and Close, and passes the result to ApplyOrientation. That method combines the orientation codes
// and, unless they come to 1, connects a rotate-and-mirror node to the image. The storage calls at
// the end only refuse.
int16_t QonEImageServerInput::OpenEmbeddedFromPath(QonZObjRef* out, const char* path, uint32_t flags,
                                                   int32_t targetSize) {
  if (out == nullptr) return 0;
  if (Open(path, -2, 1) == 0) {
    OpenEmbedded(out, flags, targetSize);
    Close();
  }
  return 0;
}

int16_t QonEImageServerInput::OpenEmbedded(QonZObjRef* out, uint32_t, int32_t) {
  if (out) out->SetLocked(nullptr);
  return 0;
}

int16_t QonEImageServerInput::OpenPathSpec(const QonYPathSpecA& path, int32_t pixelFormat) {
  return Open(path.GetFullPathText(), pixelFormat, 1);
}

int16_t QonEImageServerInput::OpenEmbeddedFromPathOriented(QonZObjRef* out, const char* path, uint32_t flags,
                                                           int32_t targetSize, bool useSourceOrientation,
                                                           int32_t orientation) {
  QonZObjRef result;
  // The status is not checked: without an image the holder stays empty, and ApplyOrientation
  // answers that with kFail.
  OpenEmbeddedFromPath(&result, path, flags, targetSize);
  return ApplyOrientation(out, result, useSourceOrientation, orientation);
}

int16_t QonEImageServerInput::ApplyOrientation(QonZObjRef* out, const QonZObjRef& source, bool useSourceOrientation,
                                               int32_t orientation) {
  if (out == nullptr) return kFail;
  QonEImageServer* node = dynamic_cast<QonEImageServer*>(source.object);
  if (node == nullptr) return kFail;
  int32_t code = 1;
  if (useSourceOrientation) {
    if (const QonEImageInfo* info = node->GetImageInfo()) code = info->GetOrientation();
  }
  // Codes 6 and 8 (90 and -90 degrees) cancel to 1, while 6 and 6 add up to 180 degrees, code 3.
  code = ComposeExifOrientation(code, orientation);
  // A code outside 1..8 cannot be applied; a rotate node given one would
  // keep its automatic mode and turn by the source's record instead.
  if (code < 1 || code > 8) return kFail;
  if (code == 1) {
    if (out != &source) out->Assign(source);
    return 0;
  }
  QonEImageServerFilterRotateMirror* turn = new (std::nothrow) QonEImageServerFilterRotateMirror();
  if (turn == nullptr) return kFail;
  QonZObjRef holder(turn);
  // Set before connecting, because an explicit code ends automatic mode. Connected first, the node
  // would take up the orientation of the source's record, which code may already include.
  turn->SetOrientationCode(code);
  if (turn->Connect(source) != 0) return kFail;
  // out may be the same holder as source, so it is overwritten only after Connect has used source.
  out->Assign(holder);
  return 0;
}

int16_t QonEImageServerInput::Attach(QonZStorage*, int32_t) { return kFail; }
int16_t QonEImageServerInput::Detach() { return kFail; }
QonZStorage* QonEImageServerInput::GetStorage() { return nullptr; }
