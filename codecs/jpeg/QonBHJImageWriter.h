// The sink of decoded samples: the base of the output sinks, the pixel
// converters chosen from the frame's colour kind and the two forms of the
// YCbCr to RGB arithmetic (a table form and an eight-lane 16-bit form) that
// the sinks share. Samples arrive as one plane of signed 32-bit values per
// component, four times the sample value and centred on zero; MCUs whose
// chroma keeps its own resolution come as 16-bit planes of such values
// limited to 16 bits (QonBHJMcuPlanes).
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHJImageInfo.h"

// Which arithmetic the sinks made from now on use for YCbCr frames: the
// 16-bit lane form (the default) or the table form. The two may differ by
// one in a value; tests force either.
void SetJpegLaneConversion(bool lanes);
bool GetJpegLaneConversion();

// One pixel of the table form: red, green, blue clamped to 0..255.
void JpegYccToRgbTable(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b);
// One pixel of the 16-bit lane form (saturating 16-bit steps).
void JpegYccToRgbLanes(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b);
// One pixel of the 32-bit form used for pixels left over after groups of
// eight lanes (products divided truncating toward zero).
void JpegYccToRgbWide(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b);

// The five tables of the table form, 4096 entries each indexed by the low
// 12 bits of a sample (built on first use, then only read).
struct QonBHJYccTableSet {
  const int32_t* y;
  const int32_t* cbG;
  const int32_t* crG;
  const int32_t* crR;
  const int32_t* cbB;
};
QonBHJYccTableSet GetJpegYccTables();

// A sample four times the value, centred on zero, as a byte.
inline uint8_t JpegSampleToByte(int32_t s) {
  int32_t v = s / 4 + 128;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Converts count pixels of three planes into pixels of pixelBytes bytes
// (blue, green, red, then alpha 255 when pixelBytes is 4). lanes: groups of
// eight in the lane form, the remainder of the count in the 32-bit form
// (remainderWide) or in the lane form too.
enum class QonBHJConversion { kTable, kLanes, kLanesWideRest };
void JpegConvertRun(const QonBHJImageInfo* frame, int32_t colourKind, QonBHJConversion form, const int32_t* p0,
                    const int32_t* p1, const int32_t* p2, int32_t count, uint8_t* out, int32_t pixelBytes);
// JpegConvertRun over rows: plane rows planeStride samples apart, output
// rows outStride bytes apart.
void JpegConvertRows(const QonBHJImageInfo* frame, int32_t colourKind, QonBHJConversion form, const int32_t* p0,
                     const int32_t* p1, const int32_t* p2, int64_t planeStride, int32_t rows, int32_t count,
                     uint8_t* out, int64_t outStride, int32_t pixelBytes);

// The three sample areas of a run of MCUs, each at its component's
// resolution and limited to 16 bits: the sample of pixel (r, c) of the run
// in plane i is p[i][(r >> vShift[i]) * stride[i] + (c >> hShift[i])].
// Shifts are 0 or 1.
struct QonBHJMcuPlanes {
  const int16_t* p[3];
  int32_t stride[3];
  int32_t hShift[3];
  int32_t vShift[3];
};

// Whether sinks made from now on take MCUs whose chroma is left at its own
// resolution (the default) or only MCUs upsampled to full planes first. The
// pixels are the same; tests compare the two.
void SetJpegSubsampledMcus(bool on);
bool GetJpegSubsampledMcus();
// Whether the conversion of subsampled MCUs into four-byte pixels uses
// 256-bit lanes (the default where the processor has them). Returns what is
// in force.
bool SetJpegDecodeAvx2(bool on);
bool GetJpegDecodeAvx2();

// YCbCr in the lane form straight from subsampled planes: rows x count
// pixels starting at MCU pixel (row0, col0), each sample repeated over the
// pixels it covers; the same pixels JpegConvertRows gives for the planes
// upsampled by repetition.
void JpegConvertSubsampledRows(const QonBHJMcuPlanes& planes, int32_t row0, int32_t col0, int32_t rows,
                               int32_t count, uint8_t* out, int64_t outStride, int32_t pixelBytes);

class QonBHJImageWriter {
public:
  explicit QonBHJImageWriter(const QonBHJImageInfo* frame);
  virtual ~QonBHJImageWriter() = default;
  QonBHJImageWriter(const QonBHJImageWriter&) = delete;
  QonBHJImageWriter& operator=(const QonBHJImageWriter&) = delete;

  virtual void WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) = 0;
  virtual void WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
    WriteRect(x, y, width, height, planes);
  }
  // True when the sink takes WriteMcuSubsampled: YCbCr frames of three
  // components in the lane form.
  bool TakesSubsampled() const { return subsampled; }
  // WriteMcuRect of a run of MCUs of one row whose chroma planes keep their
  // own resolution.
  virtual void WriteMcuSubsampled(int32_t, int32_t, int32_t, int32_t, const QonBHJMcuPlanes&) {}
  virtual bool PauseAfterRow() { return false; }
  virtual bool TakeLine(uint8_t*) { return false; }
  virtual bool HasLine() { return false; }
  void SetArea(int32_t mcusPerRow, int32_t mcuRows, int32_t mcuWidthBlocks, int32_t mcuHeightBlocks);

  // Clipped size of a write at (x, y); false when nothing of it lies inside
  // the frame.
  bool Clip(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* w, int32_t* h) const;

  int32_t areaMcusPerRow = -1;
  int32_t areaMcuRows = -1;
  int32_t areaMcuWidth = -1;
  int32_t areaMcuHeight = -1;
  const QonBHJImageInfo* frame;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t colourKind = QON_JPEG_COLOUR_OTHER;
  bool lanes = true;

protected:
  // Set by sinks that override WriteMcuSubsampled, after the colour kind is
  // known: lanes, YCbCr, three components, and the switch above on.
  void OfferSubsampled();
  bool subsampled = false;

private:
  void SelectConverter();
};
