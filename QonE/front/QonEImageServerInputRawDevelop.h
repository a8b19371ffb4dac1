// A RAW file as an already developed pipeline source: the raw-kind
// dispatcher reads the sensor data through the camera's line reader and
// develops it with the classic pipeline; this input hands its lines on as
// 8-bit (32) or 16-bit (64) RGBA pixels.
//
// The dispatcher serves lines top to bottom only. A request for an earlier
// row, or one outside the area the dispatcher has open, reopens it, with
// the request as its crop rectangle when reading is cheap (IsCostlySource
// false); a costly source keeps any open area that contains the request.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/inputs/QonEImageServerInputStorage.h"
#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"

class QonEImageServerInputRawDevelop : public QonEImageServerInputStorage {
public:
  static constexpr int32_t kClassId = 251;
  // Requests within this many columns and rows of the open area keep it.
  static constexpr int32_t kReopenMargin = 128;

  QonEImageServerInputRawDevelop() = default;
  ~QonEImageServerInputRawDevelop() override;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override;
  // The bounds when set, else the storage input's.
  int16_t GetBounds(QonZRect* out) override;
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  // A non-empty rectangle is kept; null or an empty one clears the bounds. 0.
  virtual int16_t SetBounds(const QonZRect* bounds);
  // Copies of the held raw-read parameters. 0.
  virtual int16_t GetRawReadParam(QonBRawReadParam* out);
  // Null takes a default block. 0.
  virtual int16_t SetRawReadParam(const QonBRawReadParam* param);

  // (Re)opens the dispatcher at the stored storage position; with a crop
  // that the dispatcher refuses, the whole image. 0 or its status.
  int16_t OpenRaw(QonZStorage* storage, QonZRect* area, const QonZRect* crop);

  // The dispatcher's raw kind for a class id; -1 for none.
  static int32_t RawKindOfClass(int32_t classId);

  // For tests: the dispatcher, the open
  // area and the row the dispatcher delivers next.
  QonBRawReadHost& Host() { return host_; }
  const QonZRect& OpenArea() const { return openArea_; }
  int32_t NextRow() const { return nextRow_; }
  bool IsRawOpen() const { return rawOpen_ != 0; }

private:
  QonBRawReadHost host_;
  QonZRect bounds_;
  int32_t nextRow_ = 0;
  int32_t rawKind_ = -1;
  int32_t storagePosition_ = 0;
  uint8_t rawOpen_ = 0;
  QonZRect openArea_;
  QonBRawReadParam rawReadParam_;
};

// The per-format RAW develop inputs: class id, kind and cost of reading.
template <int32_t ClassId, bool Costly>
class QonEImageServerInputRawDevelopOf : public QonEImageServerInputRawDevelop {
public:
  static constexpr int32_t kClassId = ClassId;
  int32_t GetClassId() override { return ClassId; }
  QonEImageServerInput* CreateNew() override;
  bool IsCostlySource() override { return Costly; }
};

// The members (QonEImageServerInputORF ... QonEImageServerInputCR2), each
// with its maker's metadata, visible area and preview.
#include "QonE/rawinputs/QonEImageServerInputRawFiles.h"
