// Fuzz target over the three raw decompressors. The input's first 14 bytes
// choose the decompressor and its parameters (size, table set or kind, camera
// id, offsets, seeds, curve); the rest is the data.
//
//   0      decompressor: 0 CRW, 1 NEF, 2 DCR (mod 3)
//   1..2   width (little-endian, mod 1025)
//   3..4   height (mod 257)
//   5      CRW table set; DCR kind (mod 3) and flags (4 big-endian, 8 short curve)
//   6..9   CRW camera model id; NEF seeds (one byte each, times 16)
//   10..11 CRW Huffman-data offset (signed); NEF / DCR curve length (mod 5000)
//   12..13 unused
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/decompress/QonZDecompressorCanon.h"
#include "codecs/raw/decompress/QonZDecompressorKodak.h"
#include "codecs/raw/decompress/QonZDecompressorNikon.h"

namespace {

constexpr size_t kHeader = 14;

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  int kind = data[0] % 3;
  int32_t width = int32_t(Le(data + 1, 2) % 1025);
  int32_t height = int32_t(Le(data + 3, 2) % 257);
  uint8_t flags = data[5];
  const uint8_t* body = data + kHeader;
  int32_t bodySize = int32_t(size - kHeader);
  QonZStorageMemBrowse storage(body, bodySize);
  std::vector<uint16_t> row(size_t(width) * 3 + 1);

  if (kind == 0) {
    QonZDecompressorCanon dec;
    CrwDecodeParam param;
    param.tableSet = flags;
    param.dataOffset = int16_t(Le(data + 10, 2));
    if (dec.Begin(&storage, &param, sizeof param) != 0) return 0;
    dec.cameraModelId = Le(data + 6, 4);
    for (int32_t y = 0; y < height; ++y) dec.ReadLine(row.data(), width, height);
    dec.End();
  } else if (kind == 1) {
    QonZDecompressorNikon dec;
    std::vector<uint16_t> curve(Le(data + 10, 2) % 5000);
    for (size_t i = 0; i < curve.size(); ++i) curve[i] = uint16_t(i * 7);
    NefDecodeParam param;
    for (int k = 0; k < 4; ++k) param.seeds[k] = int32_t(data[6 + k]) * 16;
    param.curve = curve.empty() ? nullptr : curve.data();
    param.curveLength = int32_t(curve.size());
    if (dec.Begin(&storage, curve.empty() && (flags & 1) ? nullptr : &param) != 0) return 0;
    for (int32_t y = 0; y < height; ++y) dec.ReadLine(row.data(), (flags & 2) && y == 0 ? 0 : width);
    dec.End();
  } else {
    static const int32_t kinds[] = {QonZDecompressorKodak::kCfa, QonZDecompressorKodak::kYCbCr,
                                    QonZDecompressorKodak::kRgb};
    QonZDecompressorKodak dec;
    if (dec.Begin(&storage, 65000, kinds[flags % 3], width, height, flags & 4) != 0) return 0;
    if (flags & 8) {
      dec.curve.Alloc(int32_t(Le(data + 10, 2) % 5000), true);
      for (int32_t i = 0; i < dec.curve.GetCount(); ++i) dec.curve.GetData()[i] = uint16_t(i);
    }
    for (int32_t y = 0; y < height + 1; ++y) {
      if (dec.ReadLine(row.data()) != 0 && (flags & 16)) break;
    }
    dec.End();
  }
  return 0;
}
