// The front end stands right after a file input: it reads 8-bit RGB or RGBA
// or 16-bit RGBA lines and serves them as 16-bit RGB (48, the default) or
// RGBA (64), scaled from the source's white to its own maximum pixel and,
// when it holds a develop-state record, passed through the record's input
// conversion (input table, input matrix, curve set 1 tables).
//
// The record is a colour-conversion block the node owns: SetDevelopState
// copies the one given, and SetSource takes the source's record while
// take-state-from-source is set. The highlight mode and scale are the
// record's luminance and hue factors (stageValues[0] and [1]), written into
// every record the node takes; the back end's kernels read them.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonZColorConversionBlock;

class QonEImageServerFilterFrontEnd : public QonEImageServerFilter {
public:
  static constexpr int32_t kClassId = 0x12D;

  QonEImageServerFilterFrontEnd() = default;
  ~QonEImageServerFilterFrontEnd() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetPixelFormat() override { return outputFormat_; }
  // From the output format: 17 16 / 2, 24 24 / 3, 32 32 / 4, 48 and 304
  // 48 / 6, 64 64 / 8, others 0.
  int32_t GetBitsPerPixel() override;
  int32_t GetBytesPerPixel() override;
  int16_t GetMinPixel(uint16_t out[4]) override;
  int16_t GetMaxPixel(uint16_t out[4]) override;

  // Opens the rectangle (null: GetRect, not clipped) and a line buffer of
  // one source line; a held record gets the node's white as tone range.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The source's next line converted into line (null: skipped): sources of
  // format 24, 32 and 64, the record's input conversion afterwards.
  int16_t ReadLine(void* line) override;
  // Frees the line buffer, clears the open rectangle, ends the source.
  int16_t EndRect() override;
  // Stores the source; while take-state-from-source is set, takes the
  // record of the source's image information (and keeps the flag set).
  int16_t SetSource(QonEImageServer* source) override;

  // Front end 48 or 64; anything else 0xFFFF and no change.
  virtual int16_t SetOutputFormat(int32_t format);
  // The four words must be equal, else 0xFFFF.
  virtual int16_t SetMaxPixel(const uint16_t max[4]);
  // The held record is replaced by a copy of record (null: none), with the
  // highlight mode and scale written into the copy; clears
  // take-state-from-source. 0.
  virtual int16_t SetDevelopState(const QonZColorConversionBlock* record);
  virtual int16_t SetTakeStateFromSource(uint8_t flag);
  virtual uint8_t GetTakeStateFromSource() { return takeStateFromSource_; }
  // The white taken for the source in place of its maximum pixel; null
  // clears it. 0.
  virtual int16_t SetSourceWhite(const uint16_t* white);
  // Mode 0 (on) or -1 (off), scale 128. 0.
  virtual int16_t SetHighlightMode(bool on);
  virtual bool IsHighlightModeOn() { return highlightMode_ >= 0; }

  // Stores both; the chain builder calls it before SetDevelopState.
  void SetHighlightParams(int32_t mode, int32_t scale);

  QonZColorConversionBlock* GetDevelopStateRecord() { return record_; }

protected:
  // The override when set, else the source's maximum (zeros without one).
  void SourceWhite(uint16_t out[4]);

  QonZRect openRect_;
  QonZColorConversionBlock* record_ = nullptr;
  QonZBuffer<uint8_t> lineBuffer_;
  int32_t outputFormat_ = 48;
  uint16_t maxPixel_[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  uint8_t takeStateFromSource_ = 1;
  int32_t highlightMode_ = -1;
  int32_t highlightScale_ = -1;
  uint16_t sourceWhite_[4] = {0, 0, 0, 0};
  uint8_t sourceWhiteSet_ = 0;
};
