// Shared pieces of the file record's sources: the entry and exit trace of
// its operations, the typed views of its holders, and the services of the
// develop library's front and the engine's front that the record calls.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/core/QonZObjRef.h"

class QonBRawReadParam;
class QonERawInfo;
class QonGDevelopParam;
class QonGDevelopParamAppendix;
class QonZTiffExif;

namespace qonfd {

// Records "<text> Enterd." on construction and "<text> Exit." at the end.
class TraceScope {
public:
  TraceScope(const char* text, const char* file, int32_t line) : text_(text), file_(file), line_(line) {
    QonYDebugLog::Instance().Trace(text_, " Enterd.", file_, line_);
  }
  ~TraceScope() { QonYDebugLog::Instance().Trace(text_, " Exit.", file_, line_); }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

private:
  const char* text_;
  const char* file_;
  int32_t line_;
};

template <class T>
T* Held(const QonZObjRef& h) {
  return static_cast<T*>(h.object);
}

// --- services of the fronts ----------------------------------------------------------

// Reads the parameter file of the image into set, or (when defaultsUsed is
// given) fills set with the defaults for the camera when there is none;
// *defaultsUsed tells which. 0 or a failure status.
int16_t LoadDevelopParamFile(QonGDevelopParam* set, const QonYPathSpecA& image, const QonGDevelopParamAppendix* appendix,
                             const QonERawInfo* info, uint8_t* defaultsUsed);
// The default set for the camera into set; 0 or a failure status.
int16_t GetDefaultDevelopParam(QonGDevelopParam* set, const QonGDevelopParamAppendix* appendix,
                               const QonERawInfo* info);
// The profile file of colour space 0 (sRGB) or 1 (Adobe RGB); false when
// none is known.
bool GetColorSpaceProfilePath(int32_t space, QonYPathSpecA* out);
// The Exif object class for a detailed kind code; null when none.
QonZTiffExif* CreateMakerTiffExif(int32_t kindCode);
// Opens an image file as an image server (no develop chain for non-raw
// files) into out; 0 or a failure status.
int16_t OpenImageServerForFile(QonZObjRef* out, QonYPathSpecA& path, const QonBRawReadParam* block, int32_t orientation);
// Bit 0 of the settings' debug mask: write parameter files as plain text.
uint32_t GetDebugFlag();
void SetDebugFlag(uint32_t flag);

}  // namespace qonfd

class QonEDevelopISManager;

namespace qonfd {

// The automatic exposure (EV) and white balance (red and blue gains within
// the limits) of a manager's analysis: 0, or a failure status while the
// manager offers no analysis.
int16_t CalcAutoExposure(QonEDevelopISManager* manager, double* ev);
int16_t CalcAutoWhiteBalance(QonEDevelopISManager* manager, double lower, double upper, double* red, double* blue);

}  // namespace qonfd
