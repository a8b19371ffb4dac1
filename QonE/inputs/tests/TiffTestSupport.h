// TIFF fixtures of the input tests: files made by ImageMagick and tiffcp,
// their rows read back by libtiff's TIFFReadScanline, and small files laid
// out by python's struct module for what the tools do not write.
#pragma once

#include <tiffio.h>

#include <string>
#include <vector>

#include "InputTestSupport.h"

namespace qontest {

// Writes TIFFs, three arguments each: the file, "<" or ">", a python
// literal {'data': [byte values], 'tags': [(id, type, [values])]}.
// The data lie at offset 8; a value given as the text 'D+n' becomes 8 + n.
// The IFD follows the data; values over 4 bytes follow the IFD.
inline const char* kTiffWriterScript = R"PY(
import ast, struct, sys
def write(out, bo, spec):
    spec = ast.literal_eval(spec)
    data = bytes(spec.get('data', []))
    codes = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 5: 'II', 7: 'B'}
    def val(v):
        return 8 + int(v[2:]) if isinstance(v, str) and v.startswith('D+') else v
    tags = sorted(spec['tags'], key=lambda t: t[0])
    ifd = 8 + len(data) + (len(data) & 1)
    extra = ifd + 2 + 12 * len(tags) + 4
    entries, blobs = b'', b''
    for tid, typ, values in tags:
        values = [val(v) for v in values]
        count = len(values) // 2 if typ == 5 else len(values)
        packed = b''.join(struct.pack(bo + codes[typ][0], v) for v in values)
        if len(packed) <= 4:
            field = packed + b'\0' * (4 - len(packed))
        else:
            field = struct.pack(bo + 'I', extra + len(blobs))
            blobs += packed + (b'\0' if len(packed) & 1 else b'')
        entries += struct.pack(bo + 'HHI', tid, typ, count) + field
    head = (b'II' if bo == '<' else b'MM') + struct.pack(bo + 'HI', 42, ifd)
    body = head + data + (b'\0' if len(data) & 1 else b'')
    body += struct.pack(bo + 'H', len(tags)) + entries + struct.pack(bo + 'I', 0) + blobs
    open(out, 'wb').write(body)
for i in range(1, len(sys.argv), 3):
    write(*sys.argv[i:i + 3])
)PY";

// One TIFF row set as libtiff reads it: the raw scanlines and the tags the
// mapping needs.
struct LibtiffImage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, photometric = 0;
  std::vector<std::vector<uint8_t>> rows;
};

inline bool ReadWithLibtiff(const std::string& path, LibtiffImage* out) {
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return false;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &out->width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &out->height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &out->bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &out->samples);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &out->photometric);
  const tmsize_t size = TIFFScanlineSize(t);
  out->rows.assign(out->height, std::vector<uint8_t>(static_cast<size_t>(size)));
  bool ok = true;
  for (uint32_t y = 0; y < out->height && ok; ++y) ok = TIFFReadScanline(t, out->rows[y].data(), y, 0) == 1;
  TIFFClose(t);
  return ok;
}

// Our pixel (x, y) of format 32 or 64 as libtiff's scanlines give it under
// the input's mapping: blue, green, red, full alpha; grey values inverted for
// white-is-zero; 16-bit samples as their high bytes in format 32.
inline std::vector<uint16_t> ExpectedPixel(const LibtiffImage& img, uint32_t x, uint32_t y, int32_t format) {
  const std::vector<uint8_t>& row = img.rows[y];
  auto sample16 = [&](uint32_t i) {
    uint16_t v;
    std::memcpy(&v, row.data() + 2 * i, 2);  // libtiff hands native order
    return v;
  };
  const uint16_t top = format == 64 ? 65535 : 255;
  if (img.samples == 3) {
    uint16_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      if (img.bits == 8) rgb[c] = row[3 * x + c];
      else rgb[c] = format == 64 ? sample16(3 * x + c) : uint16_t(sample16(3 * x + c) >> 8);
    }
    return {rgb[2], rgb[1], rgb[0], top};
  }
  uint16_t v;
  if (img.bits == 1) {
    const bool one = (row[x / 8] >> (7 - x % 8)) & 1;
    v = (one == (img.photometric == 1)) ? 255 : 0;
  } else {
    v = row[x];
    if (img.photometric == 0) v = 255 - v;
  }
  return {v, v, v, top};
}

}  // namespace qontest
