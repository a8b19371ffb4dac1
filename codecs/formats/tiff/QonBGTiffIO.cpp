// libtiff's client procedures over the codec streams.
#include "codecs/formats/tiff/QonBGTiffIO.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "codecs/formats/codec/QonBGFio.h"

namespace {

// Lets libtiff read and write through a codec stream by giving it a set of callbacks.
// QonBGTiffClientOpen passes the stream as libtiff's handle, and each callback that needs it casts
// it back here. Reads and writes are split into 32-bit chunks, seeks are range-checked, and
// in-memory streams are offered as a mapping. The stream is borrowed throughout, so it must
// outlive the TIFF handle.
QonBGFioBase* StreamOf(thandle_t handle) { return static_cast<QonBGFioBase*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  QonBGFioBase* stream = StreamOf(handle);
  auto* out = static_cast<uint8_t*>(buffer);
  tmsize_t done = 0;
  // The streams move at most 2^31 - 1 bytes per call.
  while (done < size) {
    tmsize_t left = size - done;
    // A request for 5,000,000,000 bytes becomes chunks of 2147483647, 2147483647 and 705032706.
    int32_t chunk = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    int32_t got = stream->Read(out + done, chunk, nullptr);
    if (got <= 0) break;
    done += got;
    // A short read is taken as the end of the data. libtiff compares the returned total with the
    // size it asked for and so notices the shortfall.
    if (got < chunk) break;
  }
  return done;
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  QonBGFioBase* stream = StreamOf(handle);
  const auto* in = static_cast<const uint8_t*>(buffer);
  tmsize_t done = 0;
  while (done < size) {
    tmsize_t left = size - done;
    int32_t chunk = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    int32_t put = stream->Write(in + done, chunk);
    if (put <= 0) break;
    done += put;
    if (put < chunk) break;
  }
  return done;
}

// Returning 0 makes a write of one or more bytes look failed to libtiff.
tmsize_t NoWriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  // Tested before the cast below, which would turn this error value into an ordinary relative move
  // of -1.
  if (offset == static_cast<toff_t>(-1)) return static_cast<toff_t>(-1);
  // libtiff hands relative moves over as two's complement.
  auto signedOffset = static_cast<int64_t>(offset);
  if (signedOffset > INT32_MAX || signedOffset < INT32_MIN) return static_cast<toff_t>(-1);
  int32_t origin = whence == SEEK_CUR ? QON_BG_SEEK_CURRENT : whence == SEEK_END ? QON_BG_SEEK_END : QON_BG_SEEK_START;
  if (origin == QON_BG_SEEK_START && signedOffset < 0) return static_cast<toff_t>(-1);
  QonBGFioBase* stream = StreamOf(handle);
  // The stream's Seek answers a status, but libtiff expects the resulting offset, hence the
  // separate Tell.
  if (stream->Seek(static_cast<int32_t>(signedOffset), origin) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(static_cast<uint32_t>(stream->Tell()));
}

// TIFFClose calls this, and the stream stays open for its owner to close.
int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) {
  int32_t size = StreamOf(handle)->GetSize();
  // A negative size cast straight to the unsigned toff_t would become an enormous one.
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

// A stream whose bytes are all in memory hands them to libtiff, which then
// reads strips in place instead of copying each through the read
// procedure. Other streams are read.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  QonBGFioBase* stream = StreamOf(handle);
  if (!stream->IsMemory()) return 0;
  int32_t n = stream->GetSize(), position = stream->Tell();
  if (n <= 0 || stream->Seek(0, QON_BG_SEEK_START) != 0) return 0;
  const uint8_t* data = nullptr;
  // With a null buffer the stream is asked for a pointer to its own bytes instead of a copy.
  int32_t got = stream->Read(nullptr, n, &data);
  stream->Seek(position, QON_BG_SEEK_START);  // at the end, the position stays there
  // Checked after the position is restored, so a refused mapping leaves the stream where it was
  // and libtiff falls back to ReadProc.
  if (got != n || data == nullptr) return 0;
  *base = const_cast<uint8_t*>(data);
  *size = static_cast<toff_t>(n);
  return 1;
}

// The mapped bytes belong to the stream, so there is nothing to release.
void UnmapProc(thandle_t, void*, toff_t) {}

void Report(const char* kind, const char* module, const char* format, va_list args) {
  char text[512];
  int n = std::snprintf(text, sizeof text, "libtiff %s %s: ", kind, module ? module : "");
  if (n < 0) return;
  // snprintf returns the length it wanted, which can exceed the buffer. With a 600-character
  // prefix the message is left out and the cut prefix is still traced.
  if (static_cast<size_t>(n) < sizeof text) std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format, args);
  QonYDebugLog::Instance().TraceText(text, __FILE__, __LINE__);
}

void WarningHandler(const char* module, const char* format, va_list args) { Report("warning", module, format, args); }
void ErrorHandler(const char* module, const char* format, va_list args) { Report("error", module, format, args); }

}  // namespace

void QonBGTiffInstallHandlers() {
  // libtiff keeps these handlers for the whole process, so they also serve TIFF handles opened
  // elsewhere in it.
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetWarningHandler(WarningHandler);
    TIFFSetErrorHandler(ErrorHandler);
  });
}

TIFF* QonBGTiffClientOpen(const char* name, const char* mode, QonBGFioBase* stream, bool writable) {
  if (stream == nullptr) return nullptr;
  QonBGTiffInstallHandlers();
  return TIFFClientOpen(name ? name : "", mode, static_cast<thandle_t>(stream), ReadProc,
                        writable ? WriteProc : NoWriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc);
}
