// The PCX and DCX reader.
#include "codecs/formats/pcx/QonBGIOR_PCX.h"

#include <cstring>
#include <memory>
#include <new>

#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Reads a PCX page, or one page of a DCX container, decodes it whole into an in-memory bitmap and
// hands out its rows. LoadImage finds the page's byte range, using the cached offset table in DCX
// mode, and DecodePage checks the header, sets the palette and expands the lines. ReadLines then
// walks the finished bitmap with currentLine_, which LoadImage and StartRead set back to 0. A page
// must be unloaded before another is loaded. Failures usually leave a step code behind for the
// caller to query.
constexpr uint32_t kStepNotLoaded = 10000;
constexpr uint32_t kStepLoaded = 10001;
constexpr uint32_t kStepSeek = 10002;
constexpr uint32_t kStepTable = 10003;
constexpr uint32_t kStepDecode = 10004;
constexpr uint32_t kStepCopy = 10005;
constexpr uint32_t kStepNoStream = 10007;
constexpr uint32_t kStepNoInfo = 10008;
constexpr uint32_t kStepNotDcx = 10009;
constexpr uint32_t kStepBadArgument = 1004;

// Converts one decoded scan line into a bitmap row of the page's depth.
void ConvertLine(const QonBPcxHeader& h, int32_t depth, int32_t width, const uint8_t* line, int32_t lineBytes,
                 uint8_t* row) {
  const int32_t bpl = h.bytesPerLine;
  switch (depth) {
    // Copies just the bytes the width needs, so padding at the end of the PCX line is left out:
    // width 10 takes 2 bytes.
    case 1: std::memcpy(row, line, static_cast<size_t>((width + 7) / 8)); break;
    case 4:
      for (int32_t x = 0; x < width; ++x) {
        int32_t j = x >> 3;
        int32_t bit = 7 - (x & 7);
        int32_t index = 0;
        // Each plane gives one bit of the colour index, plane 0 the lowest. For x = 10 the bit is
        // number 5 of byte 1 in each plane; set in planes 0 and 2, it gives index 5.
        for (int32_t p = 0; p < 4; ++p) index |= ((line[p * bpl + j] >> bit) & 1) << p;
        // The even pixel assigns the whole byte and the odd one adds to it. The row buffer is
        // reused from line to line, so the assignment is what clears the previous line's nibbles.
        if (x & 1)
          row[x >> 1] = static_cast<uint8_t>(row[x >> 1] | index);
        else
          row[x >> 1] = static_cast<uint8_t>(index << 4);
      }
      break;
    case 8: std::memcpy(row, line, static_cast<size_t>(width)); break;
    default: {
      const int32_t plane = lineBytes / 3;
      // The line holds a red, a green and a blue plane in turn, while the bitmap wants blue,
      // green, red for each pixel.
      for (int32_t x = 0; x < width; ++x) {
        row[3 * x] = line[2 * plane + x];
        row[3 * x + 1] = line[plane + x];
        row[3 * x + 2] = line[x];
      }
    }
  }
}

}  // namespace

int16_t QonBGIOR_PCX::GetClassName(char* out) {
  if (out == nullptr) return -7;
  std::strcpy(out, dcx_ ? "QonBGIOR_DCX" : "QonBGIOR_PCX");
  return 0;
}

int16_t QonBGIOR_PCX::GetOutputSize(int32_t* width, int32_t* height, int32_t index) {
  if (!loaded_) {
    SetLastStep(kStepBadArgument);
    return -1;
  }
  // All indexes from -3 to 0 give the same size, because a page has a single resolution.
  if (index < -3 || index > 0) return -1;
  if (width) *width = page_.GetWidth();
  if (height) *height = page_.GetHeight();
  return 0;
}

int32_t QonBGIOR_PCX::GetBitmapInfoSize() {
  if (!loaded_) {
    SetLastStep(kStepNotLoaded);
    return -1;
  }
  int32_t size = page_.GetBitsOffset(1);
  if (size < 0) {
    SetLastStep(kStepNoInfo);
    return -1;
  }
  return size;
}

int16_t QonBGIOR_PCX::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) return -7;
  int32_t size = GetBitmapInfoSize();
  if (size < 0) return -1;
  std::memcpy(out, page_.GetHeader(), static_cast<size_t>(size));
  int32_t h = page_.GetHeight();
  // The page is stored top-down; the sign tells the caller the order ReadLines delivers, positive
  // meaning bottom row first.
  out->header.height = lineOrder_ == 2 ? h : -h;
  return 0;
}

uint8_t* QonBGIOR_PCX::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  const int32_t height = page_.GetHeight();
  if (!loaded_ || currentLine_ >= height || count <= 0) {
    if (got) *got = -1;
    SetLastStep(kStepBadArgument);
    return nullptr;
  }
  // A request past the end is shortened, not refused: with 100 rows and 90 read, asking for 20
  // gives 10.
  if (count > height - currentLine_) count = height - currentLine_;
  auto rowOf = [&](int32_t line) { return lineOrder_ == 2 ? height - line - 1 : line; };
  // Without a buffer the caller gets a pointer into the page's own memory, with no copy and no
  // progress step. It must not be freed by the caller.
  if (buffer == nullptr) {
    uint8_t* row = page_.GetRowPointer(rowOf(currentLine_));
    currentLine_ += count;
    if (got) *got = count;
    return row;
  }
  const int32_t rowBytes = page_.GetRowBytes();
  int32_t done = 0;
  uint8_t* out = buffer;
  for (; done < count; ++done) {
    // Asked before the copy, so a cancelled row is not counted. A cancel still returns the buffer,
    // with a smaller count in got as its sign.
    if (progress_->Step(currentLine_ + done) != 0) break;
    if (!page_.ReadRow(rowOf(currentLine_ + done), out)) {
      if (got) *got = done;
      currentLine_ += done;
      SetLastStep(kStepCopy);
      return nullptr;
    }
    out += rowBytes;
  }
  currentLine_ += done;
  if (got) *got = done;
  if (currentLine_ >= height) progress_->Step(height);
  return buffer;
}

int16_t QonBGIOR_PCX::StartRead() {
  if (!loaded_) {
    SetLastStep(kStepNotLoaded);
    return -1;
  }
  currentLine_ = 0;
  return 0;
}

int16_t QonBGIOR_PCX::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  return QonBPcxGetPropertyByIndex(dcx_, index, out);
}

int16_t QonBGIOR_PCX::GetProperty(uint32_t code, QonBTypedValue* out) { return QonBPcxGetProperty(dcx_, code, out); }

int16_t QonBGIOR_PCX::Close() {
  // Makes the next GetImageCount read the table again instead of answering for the previous file.
  tableRead_ = false;
  if (loaded_) return UnloadImage();
  SetLastStep(0);
  return QonBGIOR::Close();
}

int16_t QonBGIOR_PCX::SetLineOrder(int32_t order) {
  if (order != 1 && order != 2) {
    SetLastStep(kStepBadArgument);
    return -3;
  }
  lineOrder_ = order;
  return 0;
}

// In DCX mode the first successful call moves the stream to the start and reads the table; later
// calls answer from the cache. LoadImage therefore seeks after calling this.
int32_t QonBGIOR_PCX::GetImageCount() {
  if (!dcx_) return 1;
  if (tableRead_) return pageCount_;
  QonBMRead* stream = GetStream();
  if (stream == nullptr) {
    SetLastStep(kStepNoStream);
    return -1;
  }
  if (stream->SeekTo(0) != 0) {
    SetLastStep(kStepSeek);
    return -1;
  }
  uint8_t bytes[QON_DCX_TABLE_BYTES];
  int32_t got = 0;
  int16_t status = 0;
  if (stream->ReadFully(QON_DCX_TABLE_BYTES, &got, bytes, &status) != 0 || got != QON_DCX_TABLE_BYTES) {
    SetLastStep(kStepTable);
    return -1;
  }
  for (int32_t i = 0; i <= QON_DCX_MAX_PAGES; ++i) table_[i] = QonBGetLE32(bytes + 4 * i);
  if (table_[0] != QON_DCX_MAGIC) {
    SetLastStep(kStepNotDcx);
    return -1;
  }
  // The first zero offset ends the list: offsets 4100, 9000, 0, 20000 count as 2 pages.
  pageCount_ = 0;
  while (pageCount_ < QON_DCX_MAX_PAGES && table_[1 + pageCount_] != 0) ++pageCount_;
  // Set after all checks have passed, so a failed attempt is repeated on the next call.
  tableRead_ = true;
  return pageCount_;
}

int32_t QonBGIOR_PCX::GetImageByteSize() {
  if (!loaded_) return 0;
  int64_t n = page_.GetImageSize();
  // A size beyond 32 bits is reported as 0, the same answer as for no page.
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

int16_t QonBGIOR_PCX::LoadImage(int32_t index) {
  if (loaded_) {
    SetLastStep(kStepLoaded);
    return -1;
  }
  QonBMRead* stream = GetStream();
  if (stream == nullptr) {
    SetLastStep(kStepNoStream);
    return -1;
  }
  int32_t count = GetImageCount();
  if (count < 0) return -1;
  if (index < 0 || index >= count) {
    SetLastStep(kStepBadArgument);
    return -1;
  }
  const int64_t fileSize = stream->GetSize();
  int64_t start = 0;
  int64_t pageSize = fileSize;
  if (dcx_) {
    // Every offset lies inside the file and every page has bytes.
    start = table_[1 + index];
    // A page ends where the next one starts, and the last ends with the file. With offsets 4100
    // and 9000 in a file of 12000 bytes, the pages have 4900 and 3000 bytes. Offsets that do not
    // rise give a size of 0 or less and are refused.
    int64_t next = index + 1 < count ? int64_t{table_[2 + index]} : fileSize;
    pageSize = next - start;
    if (start >= fileSize || next > fileSize || pageSize <= 0) {
      SetLastStep(kStepDecode);
      return -1;
    }
  }
  int16_t sought = stream->SeekTo(static_cast<int32_t>(start));
  if (sought != 0) {
    SetLastStep(kStepSeek);
    return dcx_ ? sought : -1;
  }
  currentPage_ = index;
  if (!DecodePage(pageSize)) {
    SetLastStep(kStepDecode);
    return -1;
  }
  // Set only after decoding succeeded, so the getters do not show a half-built page.
  loaded_ = true;
  currentLine_ = 0;
  return 0;
}

// Expects the stream at the page's first byte. Answers false for a header it cannot handle, a
// failed read or a failed allocation.
bool QonBGIOR_PCX::DecodePage(int64_t pageSize) {
  QonBMRead* stream = GetStream();
  uint8_t head[QON_PCX_HEADER_BYTES];
  int32_t got = 0;
  int16_t status = 0;
  if (pageSize < QON_PCX_HEADER_BYTES) return false;
  if (stream->ReadFully(QON_PCX_HEADER_BYTES, &got, head, &status) != 0 || got != QON_PCX_HEADER_BYTES) return false;
  header_.Parse(head);
  const QonBPcxHeader& h = header_;
  if (h.manufacturer != 10 || h.version > 5 || h.encoding != 1) return false;
  // The bounds are inclusive, so equal values mean one pixel: 0 to 639 is a width of 640.
  if (h.xMax < h.xMin || h.yMax < h.yMin) return false;
  const int32_t width = h.xMax - h.xMin + 1;
  const int32_t height = h.yMax - h.yMin + 1;
  const int32_t product = h.bitsPerPixel * h.planes;
  const int32_t lineBytes = h.bytesPerLine * h.planes;
  int32_t depth;
  int64_t packed;  // bytes of one plane line the width needs
  int32_t planeBytes = h.bytesPerLine;
  // Bits times planes selects the bitmap depth. Four bits are accepted as four 1-bit planes and
  // eight as one 8-bit plane; other splits of those products are refused.
  switch (product) {
    case 1: depth = 1, packed = (width + 7) / 8; break;
    case 4:
      if (h.bitsPerPixel != 1) return false;
      depth = 4, packed = (width + 7) / 8;
      break;
    case 8:
      if (h.bitsPerPixel != 8) return false;
      depth = 8, packed = width;
      break;
    case 24: depth = 24, packed = width, planeBytes = lineBytes / 3; break;
    default: return false;
  }
  // ConvertLine trusts this: it reads the packed bytes of each plane without checking. A 1-bit
  // page 10 wide needs at least 2 bytes per line.
  if (planeBytes < packed) return false;
  // The size is tested before the bitmap is created, with the 40-byte header and a full colour
  // table counted in.
  if (DIBImageBytes(width, height, depth) + 40 + 256 * 4 > kDIBMaxTotal) return false;
  // The negative height makes the bitmap top-down, so row 0 is the first line in the file.
  if (!page_.Create(width, -height, depth)) return false;
  // Colours and pixels start black: a short page leaves rows as created.
  std::memset(reinterpret_cast<uint8_t*>(page_.GetHeader()) + 40, 0, static_cast<size_t>(page_.GetTotalSize() - 40));
  page_.SetResolutionDpi(h.hDpi, h.vDpi);
  // One-bit pages get fixed black and white; the header's palette is not consulted.
  if (depth == 1) {
    page_.SetPaletteEntry(0, {0, 0, 0, 0});
    page_.SetPaletteEntry(1, {255, 255, 255, 0});
  } else if (depth == 4) {
    for (int32_t i = 0; i < 16; ++i)
      page_.SetPaletteEntry(i, {h.palette16[3 * i + 2], h.palette16[3 * i + 1], h.palette16[3 * i], 0});
  }

  const int64_t dataSize = pageSize - QON_PCX_HEADER_BYTES;
  if (dataSize > INT32_MAX) return false;
  // The extra byte keeps the allocation nonempty when the page is just a header.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(dataSize) + 1]);
  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(lineBytes) + 1]());
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(page_.GetRowBytes())]());
  if (!data || !line || !row) return false;
  int32_t have = 0;
  // Fewer bytes than asked for are accepted as long as the read reports no error; have, not
  // dataSize, bounds the rest.
  if (stream->ReadFully(static_cast<int32_t>(dataSize), &have, data.get(), &status) != 0) return false;

  // The 256-colour palette sits at the very end of the page's bytes, behind a mark byte. Without
  // the mark the colours stay black.
  if (depth == 8 && have >= QON_PCX_TRAILER_BYTES && data[have - QON_PCX_TRAILER_BYTES] == QON_PCX_TRAILER_MARK) {
    const uint8_t* colours = data.get() + have - QON_PCX_TRAILER_BYTES + 1;
    for (int32_t i = 0; i < 256; ++i)
      page_.SetPaletteEntry(i, {colours[3 * i + 2], colours[3 * i + 1], colours[3 * i], 0});
  }
  // One decoder serves the whole page, since each line continues where the previous one stopped in
  // the data.
  QonBPcxLineDecoder decoder(data.get(), have);
  for (int32_t y = 0; y < height; ++y) {
    if (decoder.Decode(line.get(), lineBytes) < lineBytes) break;  // a short page keeps the rest as created
    ConvertLine(h, depth, width, line.get(), lineBytes, row.get());
    page_.WriteRow(y, row.get());
  }
  return true;
}
