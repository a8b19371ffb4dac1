// Small decoders and encoders for driving the bases and the registries.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "codecs/formats/codec/QonBGCodecBase.h"

namespace qon_test {

// A decoder of a fixed image; which file it recognises is set per test.
class FakeDecoder : public QonBGDecodeBase {
public:
  // The defaults describe a 3 by 2 picture of 24 bits, so a row is 9 bytes padded to 12.
  int32_t width = 3, height = 2, bits = 24, compression = 0, paletteCount = 0;
  std::vector<std::string> extensions{"fak"};
  // With answersFilter off, the filter text is refused like an unknown property, which lets a test
  // see how a caller manages without it.
  bool answersFilter = true, usesStream = true, signature = false;
  std::string path;  // given at creation

  bool CheckSignature() override { return signature; }
  int32_t GetImageInfo(int32_t* w, int32_t* h, int32_t* r, int32_t* b, int32_t* c, int32_t image,
                       int32_t resolution) override {
    if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
    // Each output pointer may be null, so a caller can ask for only the values it needs.
    if (w) *w = width;
    if (h) *h = height;
    // Rounds the row up to whole 32-bit words: 3 * 24 = 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes.
    if (r) *r = (width * bits + 31) / 32 * 4;
    if (b) *b = bits;
    if (c) *c = compression;
    return 0;
  }
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t, int32_t) override {
    // The count is answered before item is checked, so it works for any item, even with an empty
    // list.
    if (id == QON_BG_PROP_EXTENSION_COUNT) {
      *static_cast<int32_t*>(out) = static_cast<int32_t>(extensions.size());
      return 0;
    }
    // Everything below needs a valid extension index, the masks included, although they do not
    // depend on it.
    if (item < 0 || item >= static_cast<int32_t>(extensions.size())) return QON_BG_BAD_ARGUMENT;
    if (id == QON_BG_PROP_EXTENSION) {
      // No length is passed in, so the caller's buffer must have room for the text and its
      // terminating zero.
      std::strcpy(static_cast<char*>(out), extensions[static_cast<size_t>(item)].c_str());
      return 0;
    }
    if (id == QON_BG_PROP_FILTER_TEXT && answersFilter) {
      std::strcpy(static_cast<char*>(out), ("Fake[*." + extensions[static_cast<size_t>(item)] + "]").c_str());
      return 0;
    }
    if (id == QON_BG_PROP_MASKS) {
      static const uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
      std::memcpy(out, masks, sizeof masks);
      return 0;
    }
    return QON_BG_BAD_ARGUMENT;
  }
  // Counts lines without producing pixels: the buffer is required but stays untouched. After
  // height successful calls the answer is QON_BG_PAST_END.
  int32_t ReadLine(uint8_t* out) override {
    if (out == nullptr) return QON_BG_BAD_ARGUMENT;
    if (line_ >= height) return QON_BG_PAST_END;
    ++line_;
    return 0;
  }
  int32_t DoOpen() override { return 0; }
  void DoClose() override {}
  int32_t GetPaletteCount(int32_t, int32_t) override { return paletteCount; }
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override {
    if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
    // Bytes simply count up, so entry 1 is 4, 5, 6, 7 and a swapped or shifted palette shows at
    // once. The value wraps after 255, at entry 64.
    for (int32_t i = 0; i < paletteCount * 4; ++i) out[i] = static_cast<uint8_t>(i);
    return 0;
  }
  bool UsesStream() override { return usesStream; }
};

// An encoder that keeps what it is told.
class FakeEncoder : public QonBGEncodeBase {
public:
  std::vector<std::string> extensions{"fak"};
  bool byExtension = true, toStream = true;
  // Filled in by the calls below for a test to inspect; everything starts at zero, so a call that
  // never came can be noticed.
  int32_t width = 0, height = 0, bits = 0, lines = 0, option14 = 0, option16 = 0;
  bool open = false;
  std::vector<uint8_t> palette;

  int32_t Open(int32_t mode) override {
    // Mode 1 is the only one accepted, and a refused mode leaves open unchanged.
    if (mode != 1) return QON_BG_BAD_ARGUMENT;
    open = true;
    return 0;
  }
  int32_t Close() override {
    open = false;
    return 0;
  }
  bool IsOpen() override { return open; }
  // Only image 0 can be described; any other is refused before a field changes.
  int32_t SetImageInfo(int32_t w, int32_t h, int32_t b, int32_t image) override {
    if (image != 0) return QON_BG_BAD_ARGUMENT;
    width = w, height = h, bits = b;
    return 0;
  }
  int32_t GetImageInfo(int32_t* w, int32_t* h, int32_t* r, int32_t* b, int32_t* c, int32_t, int32_t) override {
    if (w) *w = width;
    if (h) *h = height;
    if (r) *r = GetLineBytes();
    if (b) *b = bits;
    // 16 and 32 bits report compression 3, other depths 0, so the answer follows from the depth
    // last set.
    if (c) *c = bits == 16 || bits == 32 ? 3 : 0;
    return 0;
  }
  // Keeps the item of properties 14 and 16 and ignores the value pointer. Other ids are accepted
  // without a trace, so success here does not mean that a property was stored.
  int32_t SetProperty(uint32_t id, const void*, int32_t item, int32_t, int32_t) override {
    if (id == 14) option14 = item;
    if (id == 16) option16 = item;
    return 0;
  }
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t, int32_t) override {
    if (id == QON_BG_PROP_EXTENSION_COUNT) {
      *static_cast<int32_t*>(out) = static_cast<int32_t>(extensions.size());
      return 0;
    }
    // The range test is part of the condition, so a bad index falls through to the same refusal as
    // an unknown id.
    if (id == QON_BG_PROP_EXTENSION && item >= 0 && item < static_cast<int32_t>(extensions.size())) {
      std::strcpy(static_cast<char*>(out), extensions[static_cast<size_t>(item)].c_str());
      return 0;
    }
    return QON_BG_BAD_ARGUMENT;
  }
  // The pixels are ignored and only the line count grows. Height is 0 until SetImageInfo is
  // called, so a line written before that is refused.
  int32_t WriteLine(const uint8_t*) override {
    if (lines >= height) return -1;
    ++lines;
    return 0;
  }
  int32_t GetLineBytes() override { return (width * bits + 31) / 32 * 4; }
  int32_t BeginEncode(int32_t) override { return 0; }
  int32_t EndEncode() override { return 0; }
  bool IsEncoding() override { return true; }
  int32_t GetLinePosition() override { return lines; }
  int32_t SetPalette(const uint8_t* colours, int32_t byteCount) override {
    // Copies the bytes and replaces any earlier palette, so the caller's array need not outlive
    // the call.
    palette.assign(colours, colours + byteCount);
    return 0;
  }
  // Four bytes make one entry; an incomplete last entry is not counted.
  int32_t GetPaletteCount(int32_t, int32_t) override { return static_cast<int32_t>(palette.size() / 4); }
  bool UsesStream() override { return toStream; }
  bool FoundByExtension() override { return byExtension; }
};

}  // namespace qon_test
