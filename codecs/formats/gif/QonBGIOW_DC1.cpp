// The GIF and plain-TIFF writer.
#include "codecs/formats/gif/QonBGIOW_DC1.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonBGifWriteFile.h"
#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/codec/QonBGFio.h"

namespace {

struct FormatTexts {
  const char* extension;
  const char* filter;
};

// Before a successful SelectFormat, format_ is 0 and this answers null, so GetProperty fails for
// the extension and filter texts while its other codes still work.
const FormatTexts* TextsOf(int32_t format) {
  static const FormatTexts kGif = {"gif", "Graphics Interchange Format[*.GIF]"};
  static const FormatTexts kTiff = {"tif", "Tag Image Format[*.TIF]"};
  if (format == QON_DC1_FORMAT_GIF) return &kGif;
  if (format == QON_DC1_FORMAT_TIFF) return &kTiff;
  return nullptr;
}

// The writer whose close is under way; its progress object serves the phase
// callbacks. Guarded by CloseLock, taken before the GIF writer's own lock.
QonBGIOW_DC1* g_current = nullptr;

// The function-local static is built on first use, and the language makes that safe even when two
// threads close at once.
std::mutex& CloseLock() {
  static std::mutex lock;
  return lock;
}

// Bytes go out one by one, low byte first, so the result matches the 'II' mark in the TIFF header
// on a host of any byte order.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One 12-byte directory entry. The last field holds the value itself when it fits in four bytes,
// otherwise the file offset of the data, so callers must know which of the two they pass.
void PutEntry(std::vector<uint8_t>& out, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  Put16(out, tag);
  Put16(out, type);
  Put32(out, count);
  if (type == 3 && count == 1) {
    Put16(out, value);  // a SHORT sits in the first two bytes of the field
    Put16(out, 0);
  } else {
    Put32(out, value);
  }
}

// A side as a SHORT entry, or a LONG one when it passes 65535.
void PutSide(std::vector<uint8_t>& out, uint16_t tag, int32_t side) {
  PutEntry(out, tag, side > 65535 ? 4 : 3, 1, static_cast<uint32_t>(side));
}

}  // namespace

// For example phase 1 at 50 percent gives 200 + 12 = 212. With percent up to 100 the highest
// result is 425, inside the 0 to 500 range that SetBitmapInfo sets.
int32_t QonBDC1PhasePosition(int32_t phase, int32_t percent) {
  const int32_t base = phase == 0 ? 100 : phase == 1 ? 200 : phase == 2 ? 300 : 400;
  return base + percent / 4;
}

int16_t WriteTiffFile(const char* path, const QonBTileImage* picture, int32_t (*callback)(int32_t, int32_t)) {
  if (!path || !picture || picture->GetWidth() < 1) return QON_DC1_TIFF_FAILED;
  // The order is an 8-byte header, three bit depths at 8, two resolutions at 14 and 22, strip
  // offsets at 30, strip byte counts, pixels, then the directory. A 10 x 20 picture has 3 strips,
  // pixels from 54 and the directory at 54 + 600 = 654. The sums are 64-bit so that the limit
  // check below sees the true size.
  const int64_t w = picture->GetWidth(), h = picture->GetHeight();
  const int64_t strips = h / 8 + 1;
  const int64_t dataStart = 30 + 8 * strips;
  const int64_t directory = dataStart + 3 * w * h;
  // Every offset of the file must fit its 32-bit fields.
  if (directory + 2 + 14 * 12 + 4 > 0xFFFFFFFFll) return QON_DC1_TIFF_FAILED;
  QonBGFio file;
  if (file.Create(path) != 0) return QON_DC1_TIFF_FAILED;
  // A short write counts as a failure, because every offset already in the header relies on the
  // earlier bytes being complete.
  auto write = [&file](const std::vector<uint8_t>& bytes) {
    return file.Write(bytes.data(), static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
  };
  std::vector<uint8_t> head;
  head.push_back('I');
  head.push_back('I');
  Put16(head, 42);
  Put32(head, static_cast<uint32_t>(directory));
  // These 22 bytes are the data that the entries for tags 258, 282 and 283 point to. Changing
  // their size or order means changing 30 in dataStart and the offsets 8, 14, 22 and 30 in the
  // directory.
  for (int i = 0; i < 3; ++i) Put16(head, 8);
  Put32(head, 96);
  Put32(head, 1);
  Put32(head, 96);
  Put32(head, 1);
  // A full strip is 8 rows of 3 * w bytes. For 10 x 20 the offsets are 54, 294 and 534 and the
  // byte counts 240, 240 and 120, the last from the 4 rows left over.
  for (int64_t s = 0; s < strips; ++s) Put32(head, static_cast<uint32_t>(dataStart + s * 24 * w));
  for (int64_t s = 0; s + 1 < strips; ++s) Put32(head, static_cast<uint32_t>(24 * w));
  Put32(head, static_cast<uint32_t>((h % 8) * 3 * w));
  if (!write(head)) return QON_DC1_TIFF_FAILED;

  std::vector<uint8_t> bgr, row;
  try {
    bgr.resize(static_cast<size_t>(3 * w));
    row.resize(static_cast<size_t>(3 * w));
  } catch (const std::bad_alloc&) {
    return QON_DC1_TIFF_FAILED;
  }
  for (int32_t y = 0; y < h; ++y) {
    if (picture->ReadPixels(0, y, bgr.data(), 3, static_cast<int32_t>(w), 0) != 0) return QON_DC1_TIFF_FAILED;
    // The picture hands out blue first, while the RGB layout declared by tag 262 needs red first,
    // so channels 0 and 2 change places.
    for (int64_t x = 0; x < w; ++x) {
      row[3 * x] = bgr[3 * x + 2];
      row[3 * x + 1] = bgr[3 * x + 1];
      row[3 * x + 2] = bgr[3 * x];
    }
    if (!write(row)) return QON_DC1_TIFF_FAILED;
    // The last of 200 rows reports 99, not 100. Phase 100 falls under "any other" in
    // QonBDC1PhasePosition, so TiffPhase moves the progress from 400 to 424.
    if (callback) callback(100, static_cast<int32_t>(int64_t{y} * 100 / h));
  }

  std::vector<uint8_t> dir;
  // The count must equal the number of entries below, which stay in ascending tag order as TIFF
  // requires. An added entry also changes the 14 in the size check above.
  Put16(dir, 14);
  PutEntry(dir, 254, 4, 1, 0);
  PutSide(dir, 256, static_cast<int32_t>(w));
  PutSide(dir, 257, static_cast<int32_t>(h));
  // The final 8 is a file offset, not the bit depth: three SHORTs do not fit in the field, so it
  // points to the three depths right after the header.
  PutEntry(dir, 258, 3, 3, 8);
  PutEntry(dir, 259, 3, 1, 1);
  PutEntry(dir, 262, 3, 1, 2);
  // With one strip its offset and byte count sit in the entries themselves.
  if (strips == 1) {
    PutEntry(dir, 273, 4, 1, static_cast<uint32_t>(dataStart));
  } else {
    PutEntry(dir, 273, 4, static_cast<uint32_t>(strips), 30);
  }
  PutEntry(dir, 277, 3, 1, 3);
  PutEntry(dir, 278, 4, 1, 8);
  if (strips == 1) {
    PutEntry(dir, 279, 4, 1, static_cast<uint32_t>(3 * w * h));
  } else {
    PutEntry(dir, 279, 4, static_cast<uint32_t>(strips), static_cast<uint32_t>(30 + 4 * strips));
  }
  // Each resolution is a pair of LONGs, 96 over 1, stored at offsets 14 and 22; unit 2 in tag 296
  // makes it 96 dots per inch.
  PutEntry(dir, 282, 5, 1, 14);
  PutEntry(dir, 283, 5, 1, 22);
  PutEntry(dir, 284, 3, 1, 1);
  PutEntry(dir, 296, 3, 1, 2);
  // A zero offset for the next directory ends the chain: the file holds one image.
  Put32(dir, 0);
  if (!write(dir)) return QON_DC1_TIFF_FAILED;
  // The close result counts too, since a failure may only show up there.
  return file.Close() == 0 ? 0 : QON_DC1_TIFF_FAILED;
}

int16_t WriteGifFile(const char* path, QonBTileImage* picture, uint8_t interlace, const uint8_t* colour,
                         int32_t (*callback)(int32_t, int32_t)) {
  if (!path || !picture) return -1;
  // The marks are written back into the caller's picture, which is why it is not const here. The
  // colour is compared in the picture's channel order, blue first, so {255, 0, 0} marks pure blue
  // pixels. Without a colour, channel 3 stays as it was.
  if (colour) {
    const int32_t w = picture->GetWidth();
    std::vector<uint8_t> px(static_cast<size_t>(w) * 4);
    for (int32_t y = 0; y < picture->GetHeight(); ++y) {
      if (picture->ReadPixels(0, y, px.data(), 4, w, 0) != 0) return -1;
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &px[static_cast<size_t>(x) * 4];
        p[3] = (p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2]) ? 255 : 0;
      }
      if (picture->WritePixels(0, y, px.data(), 4, w, 0) != 0) return -1;
    }
  }
  return QonBGifWriteFile(path, picture, interlace != 0, colour, callback) == 1 ? 0 : -1;
}

QonBGIOW_DC1::QonBGIOW_DC1() = default;

QonBGIOW_DC1::~QonBGIOW_DC1() = default;

int16_t QonBGIOW_DC1::SelectFormat(int32_t index) {
  if (!TextsOf(index)) return -1;
  format_ = index;
  return 0;
}

int16_t QonBGIOW_DC1::GetClassName(char* out) {
  if (!out) return -1;
  const FormatTexts* t = TextsOf(format_);
  std::strcpy(out, t ? t->filter : "");
  return 0;
}

// The base check gets a copy whose height is negative for either row order. INT32_MIN is refused
// first because it has no positive counterpart, and SetBitmapInfo relies on that when it negates
// the height.
bool QonBGIOW_DC1::CheckBitmapInfo(const plat::BitmapInfoHeader* header) {
  if (!header || header->height == 0 || header->height == INT32_MIN) return false;
  plat::BitmapInfoHeader topDown = *header;
  if (topDown.height > 0) topDown.height = -topDown.height;
  return QonBGIOW::CheckBitmapInfo(&topDown);
}

int16_t QonBGIOW_DC1::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  static const uint32_t kCodes[4] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, QON_PROP_DEPTHS,
                                     QON_PROP_TRANSPARENT};
  if (index < 0 || index > 3) return -1;
  return GetProperty(kCodes[index], out);
}

int16_t QonBGIOW_DC1::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (!out) return -1;
  const FormatTexts* t = TextsOf(format_);
  switch (code) {
    case QON_PROP_EXTENSION: return t && out->SetTypedValueText(t->extension, code) == 0 ? 0 : -1;
    case QON_PROP_FILTER_TEXT: return t && out->SetTypedValueText(t->filter, code) == 0 ? 0 : -1;
    case QON_PROP_DEPTHS: return out->SetTypedValueLong(0x10, code) == 0 ? 0 : -1;
    // The layout is the one SetOption takes: three colour bytes, then the on/off flag.
    case QON_PROP_TRANSPARENT: {
      const uint8_t value[4] = {colour_[0], colour_[1], colour_[2], transparent_};
      return out->SetTypedValue(code, 4, value) == 0 ? 0 : -1;
    }
    default: return -1;
  }
}

// Must come before SetBitmapInfo, which refuses to run without an open picture. An earlier picture
// is dropped here, even when the new allocation fails.
int16_t QonBGIOW_DC1::BeginImage(int32_t index) {
  if (index != 0) return -1;
  picture_.reset(new (std::nothrow) QonBTileImage);
  if (!picture_) return -1;
  pictureOpen_ = true;
  received_ = 0;
  return 0;
}

int16_t QonBGIOW_DC1::Option17(int32_t value) {
  option17_ = value;
  return value > 0 ? 0 : -1;
}

void QonBGIOW_DC1::Option18(uint32_t* out) {
  if (pictureOpen_ && out) *out = 0;
}

// The answer is 0 even for an index out of range or a value that SetOption refuses. The last two
// codes have no case there and change nothing.
int16_t QonBGIOW_DC1::SetOptionByIndex(int32_t index, const QonBTypedValue* value) {
  static const uint32_t kCodes[5] = {QON_PROP_QUALITY, QON_PROP_INTERLACE, QON_PROP_TRANSPARENT, 0x7300000b,
                                     0x7300000c};
  if (index >= 0 && index < 5) SetOption(kCodes[index], value);
  return 0;
}

int16_t QonBGIOW_DC1::SetOption(uint32_t code, const QonBTypedValue* value) {
  if (!value || value->GetTag() != code) return -1;
  switch (code) {
    case QON_PROP_QUALITY: {
      uint32_t v = 0;
      if (value->GetTypedValueLong(&v) != 0) return -1;
      quality_ = static_cast<int16_t>(v);
      return 0;
    }
    case QON_PROP_INTERLACE: {
      uint8_t v = 0;
      if (value->GetTypedValueByte(&v) != 0) return -1;
      // The format selected at this moment decides where the byte goes, so SelectFormat has to
      // come before this option for it to reach the GIF writer.
      if (format_ == QON_DC1_FORMAT_GIF || format_ == QON_DC1_FORMAT_TIFF) {
        interlace_ = v;
      } else {
        otherOption_ = v;
      }
      return 0;
    }
    case QON_PROP_TRANSPARENT:
      // A malformed value switches transparency off, but the stored colour stays.
      if (value->GetSize() != 4 || !value->GetData()) {
        transparent_ = 0;
        return -1;
      }
      std::memcpy(colour_, value->GetData(), 3);
      transparent_ = value->GetData()[3];
      return 0;
    default: return -1;
  }
}

int16_t QonBGIOW_DC1::SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) {
  if (!info || !CheckBitmapInfo(&info->header) || !pictureOpen_ || !picture_ || size < 40) return -1;
  // The copy is made before the old header is released, so running out of memory leaves the old
  // one in place. From there on info_ stays null until Create succeeds, and WriteLines refuses to
  // run in the meantime.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
  if (!copy) return -1;
  std::memcpy(copy.get(), info, size);
  info_.reset();
  infoSize_ = 0;
  if (info->header.bitCount != 24) return -1;
  const int32_t w = info->header.width;
  const int32_t h = info->header.height < 0 ? -info->header.height : info->header.height;
  const uint8_t fills[4] = {0, 0, 0, 0};
  if (picture_->Create(w, h, fills, 4, 4, 16, 16, 70) != 0) return -1;
  info_ = std::move(copy);
  infoSize_ = size;
  width_ = w;
  height_ = h;
  topDown_ = info->header.height < 0;
  received_ = 0;
  // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (120 + 31) /
  // 32 * 4 gives 16.
  lineBytes_ = (24 * w + 31) / 32 * 4;
  if (QonBProgress* p = GetProgress()) p->SetRange(0, 500);
  return 0;
}

int16_t QonBGIOW_DC1::WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) {
  if (!buffer || !info_ || !picture_ || count < 1 || received_ >= height_) return -1;
  // Surplus lines are cut off: with 8 of 10 received, a call with 5 stores 2 and reports 2.
  if (count > height_ - received_) count = height_ - received_;
  QonBProgress* progress = GetProgress();
  int32_t done = 0;
  for (; done < count; ++done) {
    const int32_t line = received_ + done;
    // A nonzero answer from the progress object stops before this line is stored. The call still
    // returns 0, so the caller sees the stop only from a smaller written count.
    if (progress && progress->Step(static_cast<int32_t>(int64_t{line} * 500 / height_)) != 0) break;
    const int32_t row = topDown_ ? line : height_ - line - 1;
    // The buffer is indexed by done, not by line, so each call passes a buffer that starts with
    // its own first line.
    if (picture_->WritePixels(0, row, buffer + static_cast<size_t>(done) * lineBytes_, 3, width_, 0) != 0) {
      if (written) *written = done;
      // Lines stored before the failure stay counted, so the next call continues with the line
      // that failed.
      received_ += done;
      return -1;
    }
  }
  if (written) *written = done;
  received_ += done;
  return 0;
}

// The callback type carries no context pointer, so the writer is found through g_current, which
// Close sets for the length of the write. A nonzero answer from Step becomes -1.
int32_t QonBGIOW_DC1::GifPhase(int32_t phase, int32_t percent) {
  QonBProgress* p = g_current ? g_current->GetProgress() : nullptr;
  if (!p) return 0;
  return p->Step(QonBDC1PhasePosition(phase, percent)) != 0 ? -1 : 0;
}

int32_t QonBGIOW_DC1::TiffPhase(int32_t phase, int32_t percent) {
  QonBProgress* p = g_current ? g_current->GetProgress() : nullptr;
  return p ? p->Step(QonBDC1PhasePosition(phase, percent)) : 0;
}

int16_t QonBGIOW_DC1::Close() {
  if (!pictureOpen_) return -1;
  // Held until the file is finished, so closes run one at a time and g_current cannot change under
  // a running callback.
  std::lock_guard<std::mutex> hold(CloseLock());
  g_current = this;
  std::string path;
  // The path is copied before the base class closes, so the write below no longer depends on
  // path_.
  if (path_) path = path_->GetSplitPathText();
  QonBGIOW::Close();
  int16_t status = -1;
  if (format_ == QON_DC1_FORMAT_GIF) {
    // A picture missing lines is not written.
    if (received_ >= height_ && height_ > 0 && !path.empty())
      status = WriteGifFile(path.c_str(), picture_.get(), interlace_, transparent_ ? colour_ : nullptr,
                                GifPhase);
  } else if (format_ == QON_DC1_FORMAT_TIFF) {
    status = path.empty() ? QON_DC1_TIFF_FAILED : WriteTiffFile(path.c_str(), picture_.get(), TiffPhase);
  }
  info_.reset();
  infoSize_ = 0;
  if (QonBProgress* p = GetProgress()) p->End();
  // The picture is released only after the write, because both writers read their pixels from it.
  picture_.reset();
  pictureOpen_ = false;
  g_current = nullptr;
  return status;
}
