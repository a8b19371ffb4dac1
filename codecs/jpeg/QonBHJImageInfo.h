// The codec's frame records: image information with its components, the MCU
// geometry of a frame and the header of one scan. Decoder, coefficient
// writers, sinks and encoder share them.
#pragma once

#include <cstdint>

// Colour kinds told from the frame's components.
constexpr int32_t QON_JPEG_COLOUR_OTHER = 0;
constexpr int32_t QON_JPEG_COLOUR_YCBCR = 1;
constexpr int32_t QON_JPEG_COLOUR_GREY = 2;
constexpr int32_t QON_JPEG_COLOUR_RGB = 3;
constexpr int32_t QON_JPEG_COLOUR_FOUR = 4;

struct QonBHJComponentInfo {
  int32_t id = 0;          // component identifier of the frame header
  int32_t dcTable = 0;     // from the last scan header naming the component
  int32_t acTable = 0;
  int32_t quantTable = 0;
  int32_t hRatio = 0;      // largest horizontal sampling factor / this one's
  int32_t vRatio = 0;
};

struct QonBHJImageInfo {
  int32_t samplePrecision = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t xDensity = 0;  // dots per inch
  int32_t yDensity = 0;
  int32_t componentCount = 0;
  QonBHJComponentInfo components[4] = {};
  uint16_t quantTables[4][64] = {};  // natural order
  int32_t colourKind = QON_JPEG_COLOUR_OTHER;
  int32_t frameMarker = 0;
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
};

struct QonBHJMcuGeometry {
  int32_t blocksPerMcu = 0;
  int32_t maxH = 0;
  int32_t maxV = 0;
  int32_t compBlocks[4] = {};  // H x V of each component
  int32_t compH[4] = {};
  int32_t compV[4] = {};
  int32_t mcusPerRow = 0;
  int32_t mcuRows = 0;
};

struct QonBHJScanInfo {
  int32_t spectralStart = 0;  // Ss
  int32_t spectralEnd = 0;    // Se
  int32_t approxHigh = 0;     // Ah
  int32_t approxLow = 0;      // Al
  int32_t componentMask = 0;  // bit i: component index i is in the scan
};
