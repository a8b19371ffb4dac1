// The base of every node of the engine's pull-model image pipeline: file
// inputs, filters, develop stages, caches, scans and outputs.
//
// Pull contract. A consumer calls BeginRect (a rectangle in the node's own
// coordinates, or null for GetRect; a progress object or null), then one
// ReadLine per row from the top, strictly in order, each filling width x
// GetBytesPerPixel bytes in GetPixelFormat (a null buffer skips the line),
// then EndRect once, also after an early stop. A consumer that wants the
// rectangle as a tile image calls ReadRect, uses GetTccb and ends with
// ReleaseTccb.
//
// Besides the contract a node carries its companions: an Exif object and an
// image information record (clones of the engine's prototypes), a reduction
// factor, a target size, the placement of its pixels in the full image, a
// progress hookup with a CPU-share sleeper, the tile image ReadRect fills and
// an optional diagnostic image.
//
// Status words are 16-bit: 0 success, 0xFFFF (kFail) the general failure and
// the answer of every default operation; codes of lower layers pass through.
//
// The node carries no lock: one consumer thread pulls a chain at a time.
// Chains a develop-chain manager builds are handed out behind a gate
// (QonEImageServerReadGate) that makes a second reader wait.
// Holders (sleeper, diagnostic image, a filter's source) take their own
// one-byte locks, so the last reference may be dropped on any thread.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonE/server/QonEImageTypeDefine.h"

class QonEImageInfo;
class QonFBSBitmap;
class QonZProgress;
class QonZTccb;
class QonZTiffExif;

class QonEImageServer : public QonEImageTypeDefine, public QonZObjContents {
public:
  QonEImageServer();
  ~QonEImageServer() override;
  QonEImageServer(const QonEImageServer&) = delete;
  QonEImageServer& operator=(const QonEImageServer&) = delete;

  // Releases the result tile image, then agrees.
  bool CanDelete() override;

  // Zeroes count pixels of the format (17, 24, 32, 48, 304, 64) pixel by
  // pixel; 0xFFFF for another format, 0 for a count below 1.
  virtual int16_t ClearPixels(void* pixels, int32_t format, int32_t count);
  // Zeroes one pixel of the format; other formats stay as they are. 0.
  virtual int16_t ClearPixel(void* pixel, int32_t format);

  virtual QonZTiffExif* GetTiffExif();
  // Holds a clone of exif (the own object: nothing); null: a clone of the
  // engine's prototype. 0xFFFF when no clone comes (the held one stays when
  // a given object fails to clone).
  virtual int16_t SetTiffExif(const QonZTiffExif* exif);

  // Stores the progress (Begin(total) when given) and attaches a sleeper set
  // to the engine's throttle (none when the share is outside 10..100). 0.
  virtual int16_t SetProgress(QonZProgress* progress, int32_t total);
  // Reports the position; 1 when the user cancelled. Every stepsPerTick-th
  // call lets the sleeper wait. 0 otherwise.
  virtual int16_t StepProgress(int32_t position);
  // Ends and detaches the progress, drops the sleeper. 0.
  virtual int16_t EndProgress();

  virtual int32_t GetReduction();
  // 1 without a target size, else ChooseReduction(size, target size).
  virtual int32_t GetReductionForSize(int32_t size);

  virtual int32_t GetClassId() = 0;
  // The rectangle in which the node has pixels.
  virtual int16_t GetBounds(QonZRect* out) = 0;
  virtual int16_t GetRect(QonZRect* out);
  virtual int32_t GetPixelFormat() = 0;
  virtual int32_t GetBitsPerPixel() = 0;
  virtual int32_t GetBytesPerPixel() = 0;
  // Darkest and brightest values, four words (channels 0, 1, 2, alpha); the
  // brightest alpha is the opaque one.
  virtual int16_t GetMinPixel(uint16_t out[4]) = 0;
  virtual int16_t GetMaxPixel(uint16_t out[4]) = 0;
  // Colour phase (0-3) or cell layout (4-11) of a raw node; 0 otherwise.
  virtual int32_t GetBayerPattern();

  // Holds a clone of info (the own record: nothing); null resets the held
  // record to its defaults. 0.
  virtual int16_t SetImageInfo(const QonEImageInfo* info);
  virtual QonEImageInfo* GetImageInfo();

  // The pull contract; a node without data answers 0xFFFF.
  virtual int16_t BeginRect(const QonZRect* rect, QonZProgress* progress);
  virtual int16_t ReadLine(void* line);
  virtual int16_t EndRect();

  // Reads the rectangle (null: GetRect) into a new result tile image of 2, 4
  // or 8 bytes a pixel (16, 32, 48 widened with the opaque alpha, 64 bits a
  // pixel); 0xFFFF for other depths. EndRect follows a successful BeginRect
  // in every case; no partial image is kept.
  virtual int16_t ReadRect(const QonZRect* rect, QonZProgress* progress);
  // The result tile image, not handed over.
  virtual QonZTccb* GetTccb();
  virtual int16_t ReleaseTccb();
  // The rectangle (null: GetRect) as a new bitmap drawing object over a
  // 4-byte tile image of 8-bit pixels, handed over (delete). The image keeps
  // the node's coordinates; the object's placement moves its top-left
  // corner to the origin. 32-bit nodes must range over 0..255; 64-bit
  // nodes go through level maps from their minimum and maximum pixel to
  // 0..255. Null on failure and for other depths; the result tile image is
  // released in every case.
  virtual QonFBSBitmap* ReadAllToTccb(const QonZRect* rect);

  // Zero-terminated reduction factors the node serves; {1} here.
  virtual const int32_t* GetReductionList();
  // 0 when the factor is listed, else 0xFFFF and no change.
  virtual int16_t SetReduction(int32_t factor);
  virtual int16_t SetTargetSize(int32_t size);
  virtual int32_t GetTargetSize();
  // The placement when set, else scale = reduction and offset (0, 0).
  virtual int16_t GetInfo(QonZScaleOffset* out);
  virtual int16_t SetInfo(const QonZScaleOffset& placement);

  // Whether reading this node costs much (caches read such a source once).
  virtual bool IsCostlySource();
  virtual bool IsDataAtHand();
  // Reuse of data an earlier chain's node decoded; not supported here.
  virtual int16_t TakeOverFrom(QonEImageServer* oldNode, int32_t extra);

  virtual int16_t SetDiagnosticImageMode(bool on);
  // Copies the diagnostic-image reference: 0, or 0xFFFF when there is none.
  virtual int16_t GetDiagnosticImage(QonZObjRef* out);
  virtual int16_t ReleaseDiagnosticImage();

  // ChooseReduction for the larger side of GetRect.
  virtual int32_t ChooseReductionForMinSize(int32_t minimum);
  // The largest listed factor f with size / f >= minimum; 1 when none.
  virtual int32_t ChooseReduction(int32_t size, int32_t minimum);

  // Null: GetRect. Otherwise the rectangle, intersected with GetBounds when
  // clip is set.
  int16_t ResolveRect(QonZRect* out, const QonZRect* rect, bool clip);

  // Bytes per pixel of a format code, 0 when unknown.
  static int32_t BytesPerPixelOf(int32_t format);

protected:
  // Deletes the result tile image under its lock.
  void DropResultTccb();

  QonZTccb* resultTccb_ = nullptr;
  QonEImageInfo* imageInfo_ = nullptr;
  QonZTiffExif* tiffExif_ = nullptr;
  QonZProgress* progress_ = nullptr;
  QonZObjRef sleeper_;
  int32_t reduction_ = 1;
  int32_t targetSize_ = -1;
  QonZScaleOffset placement_;
  uint8_t placementSet_ = 0;
  uint8_t diagnosticMode_ = 0;
  QonZObjRef diagnosticImage_;
};

// A new 4-byte tile image of 8-bit pixels from an 8-byte one of 16-bit
// pixels, through level maps from [min, max] (four words: channels 0, 1, 2,
// alpha) to 0..255; null when the colour channels' ranges differ or memory
// is short. The source stays the caller's.
QonZTccb* ConvertTccb64To32(QonZTccb* image, const uint16_t min[4], const uint16_t max[4]);
