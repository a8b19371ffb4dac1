// The PCX and DCX writer.
#include "codecs/formats/pcx/QonBGIOW_PCX.h"

#include <cstring>
#include <new>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Writes bitmaps as a PCX image or as the pages of a DCX container. Each page needs SetBitmapInfo
// and BeginImage, then WriteLines until its rows are done, then EndImage, which drops the page's
// buffers. The PCX header goes out with the first lines, and rows pass through CodeRow into a
// shared buffer before WriteAll counts their bytes. Those counts give the DCX page offsets, which
// Close writes over the table reserved at the start. Luma is a brightness scaled by 1000, enough
// for comparing two colours.
int32_t Luma(const plat::RgbQuad& c) { return 299 * c.red + 587 * c.green + 114 * c.blue; }

}  // namespace

QonBGIOW_PCX::QonBGIOW_PCX() { ClearPageTable(table_); }

int16_t QonBGIOW_PCX::GetClassName(char* out) {
  if (out == nullptr) return -7;
  std::strcpy(out, dcx_ ? "QonBGIOW_DCX" : "QonBGIOW_PCX");
  return 0;
}

int16_t QonBGIOW_PCX::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  return QonBPcxGetPropertyByIndex(dcx_, index, out);
}

int16_t QonBGIOW_PCX::GetProperty(uint32_t code, QonBTypedValue* out) { return QonBPcxGetProperty(dcx_, code, out); }

int16_t QonBGIOW_PCX::SetImageCount(int32_t n) {
  if (n < 0 || n > QON_DCX_MAX_PAGES) return -1;
  if (dcx_) {
    imageCount_ = n;
    // Makes page 0 the next one that BeginImage accepts.
    currentPage_ = -1;
    return 0;
  }
  // A plain PCX file holds exactly one image, so other counts are refused.
  if (n != 1) return -1;
  imageCount_ = 1;
  return 0;
}

void QonBGIOW_PCX::FreeImage() {
  // The bitmap goes first because it was attached to the block in info_.
  bitmap_.reset();
  info_.reset();
  plane_.reset();
  coded_.reset();
}

int16_t QonBGIOW_PCX::SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) {
  if (info == nullptr || size == 0 || size < sizeof(plat::BitmapInfoHeader) || !CheckBitmapInfo(&info->header))
    return -1;
  FreeImage();
  // Cleared first and set again at the end, so a failure in between leaves WriteLines refusing to
  // write.
  headerReady_ = false;
  // Room for the header, masks and a full colour table; a shorter block
  // leaves the missing colours zero.
  const size_t room = 40 + 12 + 256 * 4;
  info_.reset(new (std::nothrow) uint8_t[room]());
  if (!info_) return -1;
  std::memcpy(info_.get(), info, size < room ? size : room);
  auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info_.get());
  header->size = 40;
  // Zero means the full table for the depth in a DIB header, so an oversized count cannot point
  // past the 256 colours there is room for.
  if (header->clrUsed > 256) header->clrUsed = 0;
  bitmap_.reset(new (std::nothrow) QonZDIB);
  if (!bitmap_ || !bitmap_->Attach(info_.get())) return -1;
  width_ = header->width;
  // Rows are expected top-down, which a DIB marks with a negative height: -480 becomes 480. A
  // positive height leaves this negative, and WriteLines then refuses at once.
  height_ = -header->height;
  bitCount_ = header->bitCount;
  sourceRowBytes_ = bitmap_->GetRowBytes();
  plane_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(sourceRowBytes_)]());
  // PCX run coding turns a byte into at most two. The largest need is 24 bits, three planes of
  // twice the width, or 6 bytes per pixel, against 8 * 3 = 24 bytes of room per pixel.
  coded_.reset(new (std::nothrow) uint8_t[8 * static_cast<size_t>(sourceRowBytes_)]);
  if (!plane_ || !coded_) return -1;
  QonBPcxHeader& h = header_;
  h = QonBPcxHeader();
  switch (bitCount_) {
    case 1: bytesPerLine_ = (width_ + 7) / 8, planes_ = 1, bitsPerPixel_ = 1; break;
    case 4: bytesPerLine_ = (width_ + 7) / 8, planes_ = 4, bitsPerPixel_ = 1; break;
    case 8: bytesPerLine_ = width_, planes_ = 1, bitsPerPixel_ = 8; break;
    case 24: bytesPerLine_ = width_, planes_ = 3, bitsPerPixel_ = 8; break;
    default: return 0;  // no header: WriteLines fails
  }
  h.bitsPerPixel = static_cast<uint8_t>(bitsPerPixel_);
  // The header stores the last column and row, not the size: a width of 640 is written as 639.
  h.xMax = static_cast<uint16_t>(width_ - 1);
  h.yMax = static_cast<uint16_t>(height_ - 1);
  h.planes = static_cast<uint8_t>(planes_);
  h.bytesPerLine = static_cast<uint16_t>(bytesPerLine_);
  h.paletteInfo = 1;
  int32_t dpiX = 0, dpiY = 0;
  bitmap_->GetResolutionDpi(&dpiX, &dpiY);
  h.hDpi = static_cast<uint16_t>(dpiX);
  h.vDpi = static_cast<uint16_t>(dpiY);
  plat::RgbQuad c{};
  if (bitCount_ == 4) {
    for (int32_t i = 0; i < 16; ++i) {
      // Colours the bitmap does not have are written as black.
      if (!bitmap_->GetPaletteEntry(i, &c)) c = {};
      h.palette16[3 * i] = c.red;
      h.palette16[3 * i + 1] = c.green;
      h.palette16[3 * i + 2] = c.blue;
    }
  }
  // Readers show bit 0 black and bit 1 white: a picture whose colour 0 is
  // the brighter of its two colours is written with its bits inverted.
  invertBits_ = false;
  if (bitCount_ == 1) {
    plat::RgbQuad c0{}, c1{};
    bitmap_->GetPaletteEntry(0, &c0);
    bitmap_->GetPaletteEntry(1, &c1);
    // White as colour 0 and black as colour 1 give 255000 > 0, so the bits are inverted. Equal
    // brightness leaves them alone.
    invertBits_ = Luma(c0) > Luma(c1);
  }
  headerReady_ = true;
  headerWritten_ = false;
  rowsWritten_ = 0;
  return 0;
}

int16_t QonBGIOW_PCX::BeginImage(int32_t index) {
  if (begun_) return -1;
  if (GetStream() == nullptr || index < 0 || index >= imageCount_) return -1;
  if (dcx_) {
    // Pages must come in order without gaps, because their bytes are appended one after another.
    if (index != currentPage_ + 1) return -1;
    if (index == 0) {
      ClearPageTable(table_);
      // This first table holds no offsets yet; it takes up the space that Close fills in. Page 0
      // starts directly behind it.
      table_[0] = QON_DCX_MAGIC;
      uint8_t bytes[QON_DCX_TABLE_BYTES];
      for (int32_t i = 0; i <= QON_DCX_MAX_PAGES; ++i) QonBPutLE32(bytes + 4 * i, table_[i]);
      int32_t written = 0;
      int16_t status = GetStream()->Write(QON_DCX_TABLE_BYTES, &written, bytes);
      if (status != 0) return status;
      if (written != QON_DCX_TABLE_BYTES) return -1;
      pageStart_ = QON_DCX_TABLE_BYTES;
    }
  }
  currentPage_ = index;
  pageBytes_ = 0;
  rowsWritten_ = 0;
  headerWritten_ = false;
  begun_ = true;
  return 0;
}

// Treats a short write as a failure. pageBytes_ grows only after a complete write, and EndImage
// relies on it for the next page's offset.
bool QonBGIOW_PCX::WriteAll(const uint8_t* bytes, int32_t n) {
  int32_t written = 0;
  if (GetStream()->Write(n, &written, bytes) != 0 || written != n) return false;
  pageBytes_ += static_cast<uint32_t>(n);
  return true;
}

// Leaves the coded row in coded_ and returns its length, which differs from row to row.
int32_t QonBGIOW_PCX::CodeRow(const uint8_t* row) {
  uint8_t* plane = plane_.get();
  uint8_t* out = coded_.get();
  int32_t n = 0;
  switch (bitCount_) {
    case 1:
      if (!invertBits_) return QonBPcxEncodePlane(row, bytesPerLine_, out);
      // Inverts into plane_, because the caller's row is const. The unused bits at the end of the
      // last byte are flipped too.
      for (int32_t j = 0; j < bytesPerLine_; ++j) plane[j] = static_cast<uint8_t>(row[j] ^ 0xFF);
      return QonBPcxEncodePlane(plane, bytesPerLine_, out);
    case 4:
      for (int32_t p = 0; p < 4; ++p) {
        // The loop below only sets bits, so the previous plane's must be cleared first.
        std::memset(plane, 0, static_cast<size_t>(bytesPerLine_));
        for (int32_t x = 0; x < width_; ++x) {
          int32_t index = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
          // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Index 5 sets it in
          // planes 0 and 2 and leaves it clear in planes 1 and 3.
          if ((index >> p) & 1) plane[x >> 3] = static_cast<uint8_t>(plane[x >> 3] | (0x80 >> (x & 7)));
        }
        // Planes are coded one at a time, so no run crosses from one into the next.
        n += QonBPcxEncodePlane(plane, bytesPerLine_, out + n);
      }
      return n;
    case 8: return QonBPcxEncodePlane(row, width_, out);
    default:
      for (int32_t channel = 2; channel >= 0; --channel) {  // red, green, blue
        // Source pixels are stored blue, green, red, so channel 2 is the red plane that PCX puts
        // first.
        for (int32_t x = 0; x < width_; ++x) plane[x] = row[3 * x + channel];
        n += QonBPcxEncodePlane(plane, width_, out + n);
      }
      return n;
  }
}

int16_t QonBGIOW_PCX::WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) {
  auto fail = [&] {
    if (written) *written = -1;
    return int16_t{-1};
  };
  // Calls after the last row fail, while a call that merely reaches past it is shortened further
  // down.
  if (buffer == nullptr || count < 1 || rowsWritten_ >= height_ || GetStream() == nullptr || !begun_ ||
      !headerReady_)
    return fail();
  if (!headerWritten_) {
    uint8_t head[QON_PCX_HEADER_BYTES];
    header_.Store(head);
    if (!WriteAll(head, QON_PCX_HEADER_BYTES)) return fail();
    // The offset is recorded once the header is out. A page that got no lines keeps a zero entry,
    // which a reader takes as the end of the list.
    if (dcx_) table_[1 + currentPage_] = pageStart_;
    headerWritten_ = true;
  }
  if (count > height_ - rowsWritten_) count = height_ - rowsWritten_;
  for (int32_t i = 0; i < count; ++i) {
    // The caller's rows are spaced by the bitmap's row size, padding included, not by the PCX line
    // size.
    int32_t n = CodeRow(buffer + static_cast<size_t>(i) * static_cast<size_t>(sourceRowBytes_));
    if (!WriteAll(coded_.get(), n)) return fail();
    ++rowsWritten_;
  }
  if (written) *written = count;
  return 0;
}

int16_t QonBGIOW_PCX::EndImage() {
  if (!begun_) return -1;
  // The palette trailer is written only after a complete 8-bit image, since readers look for it at
  // the end of the page.
  if (bitCount_ == 8 && headerReady_ && rowsWritten_ == height_) {
    uint8_t trailer[QON_PCX_TRAILER_BYTES] = {QON_PCX_TRAILER_MARK};
    plat::RgbQuad c{};
    for (int32_t i = 0; i < 256; ++i) {
      if (!bitmap_->GetPaletteEntry(i, &c)) c = {};
      trailer[1 + 3 * i] = c.red;
      trailer[2 + 3 * i] = c.green;
      trailer[3 + 3 * i] = c.blue;
    }
    if (!WriteAll(trailer, QON_PCX_TRAILER_BYTES)) return -1;
  }
  // The next page starts where this one ended: a start of 4100 and 900 bytes written give 5000.
  pageStart_ += pageBytes_;
  // The bitmap information goes too, so SetBitmapInfo is needed again before the next page's
  // lines.
  FreeImage();
  headerReady_ = false;
  begun_ = false;
  return 0;
}

int16_t QonBGIOW_PCX::Close() {
  int16_t result = 0;
  if (dcx_ && GetStream()) {
    uint8_t bytes[QON_DCX_TABLE_BYTES];
    table_[0] = QON_DCX_MAGIC;
    for (int32_t i = 0; i <= QON_DCX_MAX_PAGES; ++i) QonBPutLE32(bytes + 4 * i, table_[i]);
    int32_t written = 0;
    // The finished table has the same size as the one BeginImage wrote, so it replaces that and
    // leaves the pages behind it untouched.
    if (GetStream()->SeekTo(0) != 0) {
      result = -1;
    } else {
      int16_t status = GetStream()->Write(QON_DCX_TABLE_BYTES, &written, bytes);
      result = status != 0 ? status : written != QON_DCX_TABLE_BYTES ? int16_t{-1} : int16_t{0};
    }
  }
  int16_t closed = QonBGIOW::Close();
  // The base class closes even when the table could not be written, but the table's error is the
  // one reported.
  return result != 0 ? result : closed;
}
