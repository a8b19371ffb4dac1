// Output sink base and colour arithmetic; see QonBHJImageWriter.h.
#include "codecs/jpeg/QonBHJImageWriter.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> gLanes{true};

constexpr int32_t kCbG = -5637;
constexpr int32_t kCrG = -11699;
constexpr int32_t kCrR = 22970;
constexpr int32_t kCbB = 29032;

struct YccTables {
  int32_t y[4096];
  int32_t cbG[4096];
  int32_t crG[4096];
  int32_t crR[4096];
  int32_t cbB[4096];
};

YccTables gTables;
std::once_flag gTablesOnce;

void BuildTables() {
  for (int32_t i = 0; i < 4096; ++i) {
    int32_t s = i < 2048 ? i : i - 4096;
    gTables.y[i] = s >= 0 ? static_cast<int32_t>(16384 * (s + 511.5)) : 16384 * (s + 511);
    auto chroma = [s](int32_t c) { return s >= 0 ? c * s + c / 2 : c * s - c / 2; };
    gTables.cbG[i] = chroma(kCbG);
    gTables.crG[i] = chroma(kCrG);
    gTables.crR[i] = chroma(kCrR);
    gTables.cbB[i] = chroma(kCbB);
  }
}

const YccTables& Tables() {
  std::call_once(gTablesOnce, BuildTables);
  return gTables;
}

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int32_t Sat16(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int32_t>(v); }
// High half of a 16 x 16 bit product (arithmetic shift).
inline int32_t MulHigh(int32_t a, int32_t b) { return (a * b) >> 16; }

}  // namespace

void SetJpegLaneConversion(bool lanes) { gLanes.store(lanes); }
bool GetJpegLaneConversion() { return gLanes.load(); }

namespace {

inline void TablePixel(const YccTables& t, int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  int32_t yv = t.y[y & 0xFFF];
  *r = Clamp255((yv + t.crR[cr & 0xFFF]) >> 16);
  *g = Clamp255((yv + t.cbG[cb & 0xFFF] + t.crG[cr & 0xFFF]) >> 16);
  *b = Clamp255((yv + t.cbB[cb & 0xFFF]) >> 16);
}

inline void LanePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  y = Sat16(y);
  cb = Sat16(cb);
  cr = Sat16(cr);
  int32_t y8 = Sat16(y / 4 + 128);
  *r = Clamp255(Sat16(y8 + MulHigh(cr, 22970)));
  *b = Clamp255(Sat16(y8 + MulHigh(cb, 29032)));
  *g = Clamp255(Sat16(Sat16(y8 - MulHigh(cb, 5638)) - MulHigh(cr, 11700)));
}

inline void WidePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  int64_t y8 = y / 4 + 128;
  *r = Clamp255(static_cast<int32_t>(std::clamp<int64_t>(y8 + int64_t{cr} * 22970 / 65536, -1, 256)));
  *b = Clamp255(static_cast<int32_t>(std::clamp<int64_t>(y8 + int64_t{cb} * 29032 / 65536, -1, 256)));
  int64_t gv = y8 - int64_t{cb} * 5638 / 65536 - int64_t{cr} * 11700 / 65536;
  *g = Clamp255(static_cast<int32_t>(std::clamp<int64_t>(gv, -1, 256)));
}

}  // namespace

void JpegYccToRgbTable(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  TablePixel(Tables(), y, cb, cr, r, g, b);
}

void JpegYccToRgbLanes(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  LanePixel(y, cb, cr, r, g, b);
}

void JpegYccToRgbWide(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  WidePixel(y, cb, cr, r, g, b);
}

void JpegConvertRun(const QonBHJImageInfo*, int32_t colourKind, QonBHJConversion form, const int32_t* p0,
                    const int32_t* p1, const int32_t* p2, int32_t count, uint8_t* out, int32_t pixelBytes) {
  uint8_t r, g, b;
  if (colourKind == QON_JPEG_COLOUR_YCBCR) {
    int32_t grouped = form == QonBHJConversion::kLanesWideRest ? count / 8 * 8 : count;
    const YccTables& t = Tables();
    for (int32_t i = 0; i < count; ++i) {
      if (form == QonBHJConversion::kTable) {
        TablePixel(t, p0[i], p1[i], p2[i], &r, &g, &b);
      } else if (i < grouped) {
        LanePixel(p0[i], p1[i], p2[i], &r, &g, &b);
      } else {
        WidePixel(p0[i], p1[i], p2[i], &r, &g, &b);
      }
      out[0] = b;
      out[1] = g;
      out[2] = r;
      if (pixelBytes == 4) out[3] = 255;
      out += pixelBytes;
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (colourKind == QON_JPEG_COLOUR_RGB) {
      r = JpegSampleToByte(p0[i]);
      g = JpegSampleToByte(p1[i]);
      b = JpegSampleToByte(p2[i]);
    } else {
      r = g = b = JpegSampleToByte(p0[i]);
    }
    out[0] = b;
    out[1] = g;
    out[2] = r;
    if (pixelBytes == 4) out[3] = 255;
    out += pixelBytes;
  }
}

QonBHJImageWriter::QonBHJImageWriter(const QonBHJImageInfo* frameInfo) : frame(frameInfo) {
  if (frame) {
    frameWidth = frame->width;
    frameHeight = frame->height;
    SelectConverter();
  }
  lanes = GetJpegLaneConversion();
}

void QonBHJImageWriter::SelectConverter() {
  colourKind = frame->colourKind;
  if (colourKind == QON_JPEG_COLOUR_OTHER) {
    const QonBHJComponentInfo* c = frame->components;
    if (frame->componentCount == 1) {
      colourKind = QON_JPEG_COLOUR_GREY;
    } else if (frame->componentCount == 3) {
      colourKind = (c[0].id == 82 && c[1].id == 71 && c[2].id == 66) ? QON_JPEG_COLOUR_RGB : QON_JPEG_COLOUR_YCBCR;
    }
  }
  // The three-plane converters need three planes.
  if ((colourKind == QON_JPEG_COLOUR_YCBCR || colourKind == QON_JPEG_COLOUR_RGB) && frame->componentCount < 3) {
    colourKind = QON_JPEG_COLOUR_GREY;
  }
  if (colourKind == QON_JPEG_COLOUR_YCBCR) Tables();
}

void QonBHJImageWriter::SetArea(int32_t mcusPerRow, int32_t mcuRows, int32_t mcuWidthBlocks, int32_t mcuHeightBlocks) {
  areaMcusPerRow = mcusPerRow;
  areaMcuRows = mcuRows;
  areaMcuWidth = 8 * mcuWidthBlocks;
  areaMcuHeight = 8 * mcuHeightBlocks;
}

bool QonBHJImageWriter::Clip(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* w, int32_t* h) const {
  int64_t cw = std::min<int64_t>(width, int64_t{frameWidth} - x);
  int64_t ch = std::min<int64_t>(height, int64_t{frameHeight} - y);
  if (cw < 1 || ch < 1 || x < 0 || y < 0) return false;
  *w = static_cast<int32_t>(cw);
  *h = static_cast<int32_t>(ch);
  return true;
}
