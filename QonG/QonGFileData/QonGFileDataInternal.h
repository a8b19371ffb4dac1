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
class QonZProgress;
class QonGDevelopParamAppendix;
class QonZTiffExif;
class QonZStringEx2;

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

// A one-off image server of the file (selector 0, the default pixel
// format, no reduction or target size) into out; 0 or a failure status.
int16_t OpenImageServerForFile(QonZObjRef* out, QonYPathSpecA& path, const QonBRawReadParam* block, int32_t orientation);
// A new develop-chain manager from the engine front's maker, in out; false
// when none could be made.
bool NewManager(QonZObjRef* out);
// Appends the formatted text (at most 1023 bytes) to text.
void AppendFormat(QonZStringEx2* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The settings' debug mask (bit 0: parameter files as plain text); 0
// without the library's global data, where setting it changes nothing.
uint32_t GetDebugFlag();
void SetDebugFlag(uint32_t flag);

}  // namespace qonfd

class QonEDevelopISManager;

namespace qonfd {

// The automatic exposure (EV) and white balance (red and blue gains within
// the limits) of a manager's analysis: 0, or a failure status while the
// manager offers no analysis.
int16_t CalcAutoExposure(QonEDevelopISManager* manager, double* ev, QonZProgress* progress = nullptr);
int16_t CalcAutoWhiteBalance(QonEDevelopISManager* manager, double lower, double upper, double* red, double* blue,
                             QonZProgress* progress = nullptr);
// Drops the analysis results the manager holds.
int16_t ClearAnalysisResults(QonEDevelopISManager* manager);

}  // namespace qonfd
