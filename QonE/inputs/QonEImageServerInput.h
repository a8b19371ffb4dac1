// The input protocol of the pipeline's source nodes: make a fresh node of the
// same kind, open and close a file by path, attach and detach a storage that
// is already open, open an image embedded in a file (Exif thumbnail, maker
// preview), and wrap a result in a rotate-and-mirror node so that it shows
// upright.
//
// Nodes that come back to the caller travel in reference holders; the
// caller owns its holder. An empty holder means "no node", not an error.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/server/QonEImageServer.h"

class QonYPathSpecA;
class QonZStorage;

class QonEImageServerInput : public QonEImageServer {
public:
  QonEImageServerInput() = default;
  ~QonEImageServerInput() override = default;

  // A new, unopened node of the same class; the caller owns it.
  virtual QonEImageServerInput* CreateNew() = 0;
  // Opens the path (own pixel format, option 1); on success the embedded
  // image OpenEmbedded finds goes into out and the file is closed again.
  // Always 0: no image is an empty holder.
  virtual int16_t OpenEmbeddedFromPath(QonZObjRef* out, const char* path, uint32_t flags, int32_t targetSize);
  // An empty holder here. 0.
  virtual int16_t OpenEmbedded(QonZObjRef* out, uint32_t flags, int32_t targetSize);
  // Open with the path object's full text, the format and option 1.
  virtual int16_t OpenPathSpec(const QonYPathSpecA& path, int32_t pixelFormat);
  // Pixel format -2 asks for the input's own format.
  virtual int16_t Open(const char* path, int32_t pixelFormat, int32_t option) = 0;
  virtual int16_t Close() = 0;
  // ApplyOrientation over the result of OpenEmbeddedFromPath.
  virtual int16_t OpenEmbeddedFromPathOriented(QonZObjRef* out, const char* path, uint32_t flags,
                                               int32_t targetSize, bool useSourceOrientation, int32_t orientation);
  // out = the source turned upright: the orientation (composed after the
  // one in the source's information record when useSourceOrientation is
  // set) applied by a new rotate-and-mirror node connected to the source;
  // code 1 hands out the source itself. -1 (out untouched) without a source
  // node or when the composed code is not one of 1..8; else 0.
  virtual int16_t ApplyOrientation(QonZObjRef* out, const QonZObjRef& source, bool useSourceOrientation,
                                   int32_t orientation);
  // Not supported here: -1.
  virtual int16_t Attach(QonZStorage* storage, int32_t pixelFormat);
  virtual int16_t Detach();
  virtual QonZStorage* GetStorage();
};
