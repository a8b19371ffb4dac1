// The PCX header fields and the run-length coding of scan lines.
#include "codecs/formats/pcx/QonBPcxCodec.h"

#include <cstring>

#include "codecs/formats/access/QonBGIOR.h"

namespace {

// Turns the 128-byte header into fields and back, and codes scan lines as runs. Parse and Store
// use the same offsets through Get16 and Put16, so a stored header parses back to equal fields on
// a host of either byte order. The encoder ends its runs with the line, while the decoder keeps an
// unfinished run in its members for the next call.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void QonBPcxHeader::Parse(const uint8_t* in) {
  manufacturer = in[0];
  version = in[1];
  encoding = in[2];
  bitsPerPixel = in[3];
  xMin = Get16(in + 4);
  yMin = Get16(in + 6);
  xMax = Get16(in + 8);
  yMax = Get16(in + 10);
  hDpi = Get16(in + 12);
  vDpi = Get16(in + 14);
  std::memcpy(palette16, in + 16, 48);
  planes = in[65];
  bytesPerLine = Get16(in + 66);
  paletteInfo = Get16(in + 68);
}

void QonBPcxHeader::Store(uint8_t* out) const {
  std::memset(out, 0, QON_PCX_HEADER_BYTES);
  out[0] = manufacturer;
  out[1] = version;
  out[2] = encoding;
  out[3] = bitsPerPixel;
  Put16(out + 4, xMin);
  Put16(out + 6, yMin);
  Put16(out + 8, xMax);
  Put16(out + 10, yMax);
  Put16(out + 12, hDpi);
  Put16(out + 14, vDpi);
  std::memcpy(out + 16, palette16, 48);
  out[65] = planes;
  Put16(out + 66, bytesPerLine);
  Put16(out + 68, paletteInfo);
}

// Lines must be decoded in file order on one decoder, as position and pending run carry over. With
// C8 01 and a length of 4, the first call fills four 1s and the second takes the four still
// pending.
int32_t QonBPcxLineDecoder::Decode(uint8_t* line, int32_t length) {
  int32_t filled = 0;
  while (filled < length) {
    if (pendingCount_ == 0) {
      if (position_ >= size_) break;
      uint8_t code = data_[position_++];
      if (code >= 0xC0) {
        // A run code that is the last byte has no value to repeat, so it yields nothing.
        if (position_ >= size_) break;
        pendingCount_ = static_cast<uint8_t>(code & 0x3F);
        pendingValue_ = data_[position_++];
      } else {
        pendingCount_ = 1;
        pendingValue_ = code;
      }
    }
    int32_t n = length - filled < pendingCount_ ? length - filled : pendingCount_;
    std::memset(line + filled, pendingValue_, static_cast<size_t>(n));
    filled += n;
    pendingCount_ = static_cast<uint8_t>(pendingCount_ - n);
  }
  return filled;
}

int32_t QonBPcxEncodePlane(const uint8_t* in, int32_t n, uint8_t* out) {
  int32_t o = 0;
  int32_t i = 0;
  while (i < n) {
    uint8_t value = in[i];
    int32_t run = 1;
    while (run < 63 && i + run < n && in[i + run] == value) ++run;
    // A lone byte of 0xC0 or more needs the two-byte form, or the decoder would read it as a run
    // code. The 63 limit on runs keeps the count within the six low bits.
    if (run > 1 || value >= 0x40) {
      out[o++] = static_cast<uint8_t>(0xC0 | run);
      out[o++] = value;
    } else {
      out[o++] = value;
    }
    i += run;
  }
  return o;
}

int16_t QonBPcxGetProperty(bool dcx, uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  int16_t status;
  switch (code) {
    case QON_PROP_EXTENSION: status = out->SetTypedValueText(dcx ? "dcx" : "pcx", code); break;
    case QON_PROP_FILTER_TEXT:
      status = out->SetTypedValueText(dcx ? "PC PaintBrush Format[*.dcx]" : "PC PaintBrush Format[*.pcx]", code);
      break;
    case QON_PROP_DEPTHS: status = out->SetTypedValueLong(23, code); break;
    default: return -1;
  }
  return status == 0 ? 0 : -1;
}

int16_t QonBPcxGetPropertyByIndex(bool dcx, int32_t index, QonBTypedValue* out) {
  static const uint32_t codes[] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, QON_PROP_DEPTHS};
  if (index < 0 || index > 2) return -1;
  return QonBPcxGetProperty(dcx, codes[index], out);
}
