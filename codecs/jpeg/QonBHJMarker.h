// The JPEG marker codes (the byte after 0xFF), the groups the decoders
// sort them into, and the search for the start of image that every
// decoder begins its marker walk with.
#pragma once

#include <cstdint>

enum QonBHJMarker : int32_t {
  kJpegTem = 0x01,
  kJpegSof0 = 0xC0,  // baseline
  kJpegSof1 = 0xC1,  // extended sequential
  kJpegSof2 = 0xC2,  // progressive
  kJpegSof3 = 0xC3,  // lossless
  kJpegDht = 0xC4,
  kJpegSof5 = 0xC5,  // the hierarchical and arithmetic-coded kinds
  kJpegSof6 = 0xC6,
  kJpegSof7 = 0xC7,
  kJpegJpg = 0xC8,
  kJpegSof9 = 0xC9,
  kJpegSof10 = 0xCA,
  kJpegSof11 = 0xCB,
  kJpegDac = 0xCC,
  kJpegSof13 = 0xCD,
  kJpegSof14 = 0xCE,
  kJpegSof15 = 0xCF,
  kJpegRst0 = 0xD0,
  kJpegRst1 = 0xD1,
  kJpegRst2 = 0xD2,
  kJpegRst3 = 0xD3,
  kJpegRst4 = 0xD4,
  kJpegRst5 = 0xD5,
  kJpegRst6 = 0xD6,
  kJpegRst7 = 0xD7,
  kJpegSoi = 0xD8,
  kJpegEoi = 0xD9,
  kJpegSos = 0xDA,
  kJpegDqt = 0xDB,
  kJpegDri = 0xDD,
  kJpegDhp = 0xDE,
  kJpegApp0 = 0xE0,
  kJpegApp1 = 0xE1,
  kJpegApp2 = 0xE2,
  kJpegApp15 = 0xEF,
  kJpegCom = 0xFE,
};

// RST0 to RST7.
constexpr bool IsJpegRestart(uint32_t m) { return m >= kJpegRst0 && m <= kJpegRst7; }
// A start of frame of any kind (SOF0 to SOF15 without DHT, JPG and DAC).
constexpr bool IsJpegFrame(uint32_t m) {
  return m >= kJpegSof0 && m <= kJpegSof15 && m != kJpegDht && m != kJpegJpg && m != kJpegDac;
}
// Markers without a length and payload: TEM, RST0 to RST7, SOI and EOI.
constexpr bool IsJpegStandalone(uint32_t m) { return m == kJpegTem || (m >= kJpegRst0 && m <= kJpegEoi); }
// APP1 to APP15 and COM, which a decoder skips.
constexpr bool IsJpegSkippedApp(uint32_t m) { return (m >= kJpegApp1 && m <= kJpegApp15) || m == kJpegCom; }

// Reads bytes (readByte() gives the next one) until the pair 0xFF 0xD8
// (SOI) has been read: true then, false when limit bytes come without it.
// What readByte throws passes through.
constexpr int32_t kJpegSoiSearchLimit = 1024;
template <class ReadByte>
bool ScanToJpegSoi(ReadByte&& readByte, int32_t limit = kJpegSoiSearchLimit) {
  bool afterFF = false;
  for (int32_t i = 0; i < limit; ++i) {
    const uint32_t b = readByte();
    if (afterFF && b == kJpegSoi) return true;
    afterFF = b == 0xFF;
  }
  return false;
}
