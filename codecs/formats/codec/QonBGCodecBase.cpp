// What the decoder and encoder bases do for every format.
#include "codecs/formats/codec/QonBGCodecBase.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Saturates instead of wrapping, since the header's size field has 32 bits. A 60000 by 60000 image
// at 24 bits needs 10.8 billion bytes and is recorded as 4294967295.
uint32_t ClampSize(int64_t n) { return n < 0 ? 0 : n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

// Widens before negating, so INT32_MIN gives 2147483648 rather than overflowing.
int64_t Abs64(int32_t v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// Points just past the 40-byte header, into memory the caller must have provided;
// GetBitmapInfoSize tells how much.
uint8_t* ColoursAfter(plat::BitmapInfoHeader* header) { return reinterpret_cast<uint8_t*>(header) + 40; }

// Entries of the colour table of an indexed image: its own count, or the
// full 2^bits where it has none (or claims more than the depth holds).
int32_t TableLength(int32_t bits, int32_t colours) {
  // At 8 bits a count of 50 stays 50, while 0 or 300 becomes 256. Callers pass only depths of 1, 4
  // or 8.
  const int32_t full = 1 << bits;
  return colours >= 1 && colours <= full ? colours : full;
}

}  // namespace

// ---- QonBGDecodeBase ----

int32_t QonBGDecodeBase::Open() {
  if (IsOpen()) return QON_BG_ALREADY_OPEN;
  // Clears whatever an earlier attempt left before the format's DoOpen runs. A failed DoOpen is
  // followed by the same call, so a half-opened state is not kept, and open_ becomes true only
  // after success.
  DoClose();
  int32_t status = DoOpen();
  if (status == 0) {
    open_ = true;
  } else {
    DoClose();
  }
  return status;
}

int32_t QonBGDecodeBase::Close() {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  DoClose();
  open_ = false;
  return 0;
}

int32_t QonBGDecodeBase::BeginDecode(int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (IsDecoding()) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  // Has to come before decoding_ is set, because ResetDecode clears that flag along with the line
  // position.
  ResetDecode();
  decoding_ = true;
  return 0;
}

int32_t QonBGDecodeBase::EndDecode() {
  // Tested before the decoding state, so a closed decoder answers QON_BG_NOT_OPEN and not
  // QON_BG_NOT_DECODING.
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!IsDecoding()) return QON_BG_NOT_DECODING;
  decoding_ = false;
  return 0;
}

int32_t QonBGDecodeBase::SetLinePosition(int32_t line) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!IsDecoding()) return QON_BG_NOT_DECODING;
  line_ = line;
  return 0;
}

int32_t QonBGDecodeBase::ResetDecode() {
  line_ = 0;
  decoding_ = false;
  return 0;
}

int32_t QonBGDecodeBase::GetImageCount() { return IsOpen() ? imageCount_ : QON_BG_NOT_OPEN; }

int32_t QonBGDecodeBase::GetResolutionCount(int32_t image) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  // The count is usable as a bound only because the open check came first; on a closed decoder
  // GetImageCount returns a status code.
  if (image < 0 || image >= GetImageCount()) return QON_BG_BAD_ARGUMENT;
  return 1;
}

// Bytes the caller must allocate before GetBitmapInfo; 0 means no block can be described. It has
// to stay in step with what GetBitmapInfoBody writes.
uint32_t QonBGDecodeBase::GetBitmapInfoSize(int32_t image, int32_t resolution) {
  if (!IsOpen()) return 0;
  int32_t bits = 0, compression = 0;
  if (GetImageInfo(nullptr, nullptr, nullptr, &bits, &compression, image, resolution) != 0) return 0;
  int32_t colours = 0;
  switch (bits) {
    case 1:
    case 4:
    case 8:
      // The colour table the header's count promises, whole, and room for
      // every entry the decoder writes.
      colours = GetPaletteCount(image, -1);
      // With 50 colours at 8 bits this is 240 bytes, and with none it is 1064 for a full table. A
      // count of 300 gives 1240: the header will say 256, but GetPalette may still write all 300.
      return 40 + 4 * static_cast<uint32_t>(std::max(TableLength(bits, colours), colours));
    case 16:
    case 32:
      colours = GetPaletteCount(image, -1);
      // Compression 3 means channel masks follow the header, three of 4 bytes each.
      return 40 + 4 * static_cast<uint32_t>(colours > 0 ? colours : 0) + (compression == 3 ? 12 : 0);
    case 24: return 40;
    default: return 0;
  }
}

int32_t QonBGDecodeBase::GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution) {
  try {
    // The work sits in a separate body so that an exception from any format's override becomes a
    // status code here.
    return GetBitmapInfoBody(out, image, resolution);
  } catch (...) {
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDecodeBase::GetBitmapInfoBody(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0, compression = 0;
  int32_t status = GetImageInfo(&width, &height, &rowBytes, &bits, &compression, image, resolution);
  if (status != 0) return status;
  std::memset(out, 0, sizeof *out);
  out->size = 40;
  out->width = width;
  // A negative height marks rows as top-down. INT32_MIN cannot be negated in 32 bits and is
  // replaced by INT32_MAX.
  out->height = height == INT32_MIN ? INT32_MAX : -height;
  out->planes = 1;
  out->bitCount = static_cast<uint16_t>(bits);
  out->compression = static_cast<uint32_t>(compression);
  QonBGResolution res;
  // Optional: where the format gives no resolution, the zeros from the memset stand.
  if (GetProperty(QON_BG_PROP_RESOLUTION, &res, 0, 0, -1) == 0) {
    out->xPelsPerMeter = GetResolutionX(res, 2);
    out->yPelsPerMeter = GetResolutionY(res, 2);
  }
  out->clrImportant = 0;
  // Held in 64 bits so the size products below are formed wide and then cut down by ClampSize.
  int64_t w = Abs64(width), h = Abs64(height);
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      // The count is the image's own table, so a reader that takes the
      // header's word reads no further than the block holds; a missing
      // table is a full one of zeros.
      const int32_t colours = GetPaletteCount(image, -1);
      const int32_t length = TableLength(bits, colours);
      if (colours < 1) std::memset(ColoursAfter(out), 0, size_t(length) * 4);
      if (bits == 8) {
        out->compression = 0;
        // Rows are rounded up to 4 bytes: 13 by 7 pixels give 16 * 7 = 112. Depths 1 and 4 keep
        // the size at 0 and the compression as reported.
        out->sizeImage = ClampSize((w + 3) / 4 * 4 * h);
      }
      out->clrUsed = static_cast<uint32_t>(length);
      return colours < 1 ? 0 : GetPalette(ColoursAfter(out), image, -1);
    }
    case 16:
    case 32:
      out->clrUsed = 0;
      if (compression == 3) {
        out->sizeImage = ClampSize(w * h * 4);
        // The masks land in the 12 bytes that GetBitmapInfoSize adds for compression 3.
        GetProperty(QON_BG_PROP_MASKS, ColoursAfter(out), 0, 0, -1);
      } else if (compression == QON_BG_FORMAT_GREY16) {
        out->sizeImage = ClampSize(w * h * 2);
      } else {
        out->sizeImage = ClampSize(w * h * 4);
      }
      return 0;
    case 24:
      out->compression = 0;
      out->clrUsed = 0;
      // Here the rounding applies to bytes, not pixels: 13 pixels are 39 bytes, stored as 40, so 7
      // rows take 280.
      out->sizeImage = ClampSize((3 * w + 3) / 4 * 4 * h);
      return 0;
    default: return QON_BG_UNSUPPORTED;
  }
}

// The default writes nothing and still reports success for image zero; a format with a colour
// table has to override it.
int32_t QonBGDecodeBase::GetPalette(uint8_t*, int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  return QonBGIsImageZero(image, resolution) ? 0 : QON_BG_BAD_ARGUMENT;
}

bool QonBGDecodeBase::HasPalette(int32_t image, int32_t resolution) {
  return IsOpen() && QonBGIsImageZero(image, resolution) && GetPaletteCount(0, -1) > 0;
}

// ---- QonBGEncodeBase ----

int32_t QonBGEncodeBase::SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image) {
  // A size of 0 means the caller does not know it; 1 to 39 cannot hold the header and is refused.
  if (info == nullptr || (size != 0 && size < 40)) return -1;
  const plat::BitmapInfoHeader& h = info->header;
  // The sign only tells the row order, so the encoder is given the plain height, with INT32_MIN
  // again mapped to INT32_MAX.
  int32_t height = h.height < 0 ? (h.height == INT32_MIN ? INT32_MAX : -h.height) : h.height;
  int32_t status = SetImageInfo(h.width, height, h.bitCount, image);
  if (status != 0) return status;
  const uint8_t* colours = reinterpret_cast<const uint8_t*>(info) + 40;
  // With a known size, nothing past the block is read.
  int64_t after = size == 0 ? INT64_MAX : int64_t{size} - 40;
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8: {
      // The full table is 4 << bits bytes: 1024 at 8 bits, 64 at 4. A block of 200 bytes leaves
      // 160 after the header, so 40 entries are passed on. Rounding down to a multiple of 4 drops
      // a partial entry.
      int64_t bytes = int64_t{4} << h.bitCount;
      if (bytes > after) bytes = after / 4 * 4;
      SetPalette(colours, static_cast<int32_t>(bytes));
      break;
    }
    case 16:
    case 32:
      if (after >= 12) SetProperty(QON_BG_PROP_MASKS, colours, 0, 0, -1);
      break;
    case 24: break;
    default: return -1;
  }
  // Unit 2 is the one GetBitmapInfoBody asks for when it fills the same per-metre fields, so the
  // values pass through unconverted.
  QonBGResolution res{2, h.xPelsPerMeter, h.yPelsPerMeter};
  SetProperty(QON_BG_PROP_RESOLUTION, &res, 0, 0, -1);
  return 0;
}

uint32_t QonBGEncodeBase::GetBitmapInfoSize(int32_t image, int32_t resolution) {
  int32_t bits = 0;
  if (GetImageInfo(nullptr, nullptr, nullptr, &bits, nullptr, image, resolution) != 0) return 0;
  int32_t colours = GetPaletteCount(0, -1);
  uint32_t table = 4 * static_cast<uint32_t>(colours > 0 ? colours : 0);
  switch (bits) {
    case 1:
    case 4:
    case 8:
      // As the decoder's: the whole table the header counts.
      return 40 + 4 * static_cast<uint32_t>(std::max(TableLength(bits, colours), colours));
    case 16:
    // The 52 bytes are the header and 12 for masks, counted whatever the compression, because
    // GetBitmapInfo places the colours behind that gap.
    case 32: return 52 + table;
    case 24: return 40;
    default: return 0;
  }
}

int32_t QonBGEncodeBase::GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution) {
  if (out == nullptr) return -1;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0, compression = 0;
  // The encoder side folds a failed GetImageInfo into -1, where the decoder passes the status on.
  if (GetImageInfo(&width, &height, &rowBytes, &bits, &compression, image, resolution) != 0) return -1;
  std::memset(out, 0, sizeof *out);
  out->size = 40;
  out->width = width;
  out->height = height == INT32_MIN ? INT32_MAX : -height;
  out->planes = 1;
  out->bitCount = static_cast<uint16_t>(bits);
  out->compression = static_cast<uint32_t>(compression);
  int64_t w = Abs64(width), h = Abs64(height);
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      // The header counts the table the block holds, as the decoder's does.
      const int32_t colours = GetPaletteCount(0, -1);
      const int32_t length = TableLength(bits, colours);
      // Without a table the block is still counted as full, so its entries are zeroed rather than
      // left as the caller's memory held them.
      if (colours < 1) std::memset(ColoursAfter(out), 0, size_t(length) * 4);
      if (bits == 8) {
        out->compression = 0;
        out->sizeImage = ClampSize((w + 3) / 4 * 4 * h);
      }
      out->clrUsed = static_cast<uint32_t>(length);
      if (colours < 1) return 0;
      const int32_t st = GetPalette(ColoursAfter(out), 0, -1);
      // At 8 bits any palette failure becomes -1; at 1 and 4 bits the status is handed on
      // unchanged.
      return bits == 8 && st != 0 ? -1 : st;
    }
    case 16:
    case 32:
      out->clrUsed = static_cast<uint32_t>(GetPaletteCount(0, -1));
      return GetPalette(ColoursAfter(out) + 12, 0, -1);
    case 24:
      out->compression = 0;
      out->clrUsed = 0;
      out->sizeImage = ClampSize((3 * w + 3) / 4 * 4 * h);
      return 0;
    default: return -1;
  }
}
