// The zoom filter behind the two resampling ports of lower layers: the
// engine's zoom port (the FZoom stage) and the thumbnail shrinker. One
// start-up call registers both adapters; the programs call it once before
// they develop or make thumbnails.
#pragma once

#include "QonE/geometry/QonEZoomPort.h"
#include "codecs/formats/codec/QonBGZoom.h"
#include "imaging/filters/QonFZoom.h"

// The engine's port over a QonFZoom in mode 0 (spline enlargement,
// exact-coverage reduction), the source rectangle's lines in, the output
// rectangle's lines out.
class QonFZoomEnginePort : public QonEZoomPort {
public:
  void FreeBuffers() override;
  int16_t Start(const QonEZoomPortParam& param, QonEZoomPortLineReader reader, void* context) override;
  int16_t NextLine(void* line) override;
  void End() override;

  static QonEZoomPort* Make();

private:
  QonFZoom zoom_;
  FilterRunDescription source_{};
  AreaParam param_{};
  bool running_ = false;
};

// The thumbnail shrinker's filter over a QonFZoom in mode 8 (24-bit lines).
class QonFZoomThumbnailPort : public QonBGZoomFilter {
public:
  int16_t Reset(QonBGZoomRecordSize* out) override;
  int16_t InitParams(QonBGZoomParams* params) override;
  int16_t Start(const QonBGZoomArea& source, int32_t reserved, QonBGZoomLineSource lines,
                const QonBGZoomParams& params) override;
  int32_t ProduceLine(void* context, uint8_t* outLine) override;
  int16_t Finish() override;

  static QonBGZoomFilter* Make();

private:
  static int16_t ReadLine(void* context, void* buffer);

  QonFZoom zoom_;
  FilterRunDescription source_{};
  AreaParam param_{};
  QonBGZoomLineSource lines_ = nullptr;
  void* linesContext_ = nullptr;
  bool running_ = false;
};

// Registers both adapters (the engine's own plain zoom gives way to it).
void RegisterZoomFilterPorts();
// Removes them where they are still the registered ones.
void UnregisterZoomFilterPorts();
