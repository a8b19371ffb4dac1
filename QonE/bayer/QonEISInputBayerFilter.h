// The Bayer input whose data come from another node instead of a file: it
// passes its source's lines on unchanged, in the source's pixel format, and
// supplies around them what a RAW input gives the chain builder (raw and
// visible rectangles, layout code, black and white levels, a RAW
// information record with a neutral white balance and calibrations). The
// develop-chain manager uses it for the colour-chart test.
//
// It is opened like every Bayer input, by a file whose TIFF metadata the
// base reads; nothing else of the file reaches the result. The source must
// be set before the input is opened.
//
// Pulls work on a reference to the source taken under the holder's lock at
// BeginRect and dropped at EndRect, so a SetSource from another thread
// never pulls the node away under a rectangle in progress.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerFilter : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 452;

  QonEISInputBayerFilter() = default;
  ~QonEISInputBayerFilter() override;

  int32_t GetClassId() override { return kClassId; }
  // A new input with no source and the levels at their start values.
  QonEImageServerInput* CreateNew() override { return new (std::nothrow) QonEISInputBayerFilter(); }
  // The source's visible rectangle; the zero rectangle without a source.
  int16_t GetRect(QonZRect* out) override;
  // The source's layout code; 0 without a source.
  int32_t GetBayerPattern() override;
  // The source's answer; true without a source.
  bool IsCostlySource() override;
  // -1 without a source; else the source's BeginRect (its failure returned),
  // then the storage input's.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // -1 without a rectangle's source; else the source's EndRect (its failure
  // returned), then the storage input's.
  int16_t EndRect() override;

  // The base's header read, then the source's format, rectangles and
  // levels (the own levels unless all four are 0) and the record.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  // The source's next line; the other arguments are not used.
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override { return FreeNothing(); }
  // No embedded preview.
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;

  // The new node (an empty holder: none), taken under the holder's lock. 0.
  int16_t SetSource(QonZObjRef source);
  // -1 without a holder or a source; else a reference into out. 0.
  int16_t GetSource(QonZObjRef* out);
  // The white levels to report (none: all 0, which reports the source's). 0.
  int16_t SetLevels(const uint16_t* levels);

private:
  // A reference to the source, taken under the holder's lock.
  QonZObjRef CurrentSource();

  QonZObjRef source_;
  QonZObjRef pulling_;  // the source of the rectangle in progress
  uint16_t levels_[4] = {0, 0, 0, 65535};
};
