// The PICT reader.
#include "codecs/formats/legacy/QonBGIOR_PCT.h"

#include <cstring>

#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Decodes a PICT stream into a whole bitmap and serves rows from that. LoadImage reads the
// picture's frame for the size and makes a first bitmap, BeginRead makes a new one and decodes
// into it, and ReadLines then hands out rows from currentLine_ on. The decoder reaches the stream
// and the progress display through source_ and sink_, which are attached once and filled in later.
// Most failures leave a step code beside the returned status.
constexpr uint32_t kStepImage = 9000;
constexpr uint32_t kStepFrame = 9001;
constexpr uint32_t kStepNoStream = 9002;
constexpr uint32_t kStepDecoding = 9003;
constexpr uint32_t kStepNoSize = 9004;
constexpr uint32_t kStepNotDecoded = 9005;
constexpr uint32_t kStepNoBitmap = 9006;
constexpr uint32_t kStepPalette = 9007;
constexpr uint32_t kStepBadArgument = 1004;

// Both tables are indexed by variant_, so their entries must stay in the same order.
const char* const kExtension[] = {"pic", "pct"};
const char* const kFilter[] = {"PICT Images [*.pic]", "PICT Images [*.pct]"};

}  // namespace

int32_t QonBGIOR_PCT::Source::Read(uint8_t* buffer, int32_t count) {
  if (stream == nullptr) return 0;
  int32_t got = 0;
  int16_t status = 0;
  // A failed read looks like the end of the data: the decoder gets 0, not a negative value.
  if (stream->Read(count, &got, buffer, &status) == nullptr) return 0;
  return got;
}

bool QonBGIOR_PCT::Source::Rewind() { return stream && stream->SeekTo(0) == 0; }

void QonBGIOR_PCT::Sink::Percent(int32_t percent) {
  // Turns a percentage into rows: 50 percent of 400 rows is step 200. The product is formed in 64
  // bits so a tall picture cannot overflow it.
  if (progress) progress->Step(static_cast<int32_t>(int64_t{height} * percent / 100));
}

QonBGIOR_PCT::QonBGIOR_PCT() {
  // The decoder is given the addresses of members, so LoadImage and BeginRead only have to fill in
  // their fields.
  decoder_.SetStream(&source_);
  decoder_.SetProgressSink(&sink_);
}

QonBGIOR_PCT::~QonBGIOR_PCT() {
  if (IsImageLoaded(0)) {
    QonBGIOR::UnloadImage();
    SetLastStep(0);
  } else {
    SetLastStep(kStepImage);
  }
  if (IsOpen()) QonBGIOR::Close();
}

int16_t QonBGIOR_PCT::SetVariant(int32_t variant) {
  // variant_ indexes the two-entry text tables, so other values must not get in.
  if (variant != 0 && variant != 1) return -1;
  variant_ = variant;
  return 0;
}

int16_t QonBGIOR_PCT::GetClassName(char* out) {
  if (out == nullptr) return -7;
  std::strcpy(out, kFilter[variant_]);
  return 0;
}

int16_t QonBGIOR_PCT::SetOutputSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return 0;
  SetLastStep(kStepBadArgument);
  return -3;
}

int16_t QonBGIOR_PCT::GetOutputSize(int32_t* width, int32_t* height, int32_t mode) {
  if (GetSizeCount() < 1) {
    SetLastStep(kStepNoSize);
    return -1;
  }
  // LoadImage sets the size count to 1, so mode 0 and negative modes pass and 1 or more is
  // refused.
  if (mode >= GetSizeCount()) {
    SetLastStep(kStepBadArgument);
    return -3;
  }
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

const plat::BitmapInfo* QonBGIOR_PCT::GetBitmapInfo() {
  if (bitmap_ == nullptr || !bitmap_->IsValid()) {
    SetLastStep(kStepFrame);
    return nullptr;
  }
  // The header is copied into a member, so the returned pointer belongs to the reader and the next
  // call overwrites what it points to.
  info_ = *bitmap_->GetHeader();
  return reinterpret_cast<const plat::BitmapInfo*>(&info_);
}

int16_t QonBGIOR_PCT::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) {
    SetLastStep(kStepBadArgument);
    return -7;
  }
  if (bitmap_ == nullptr || !bitmap_->IsValid()) {
    SetLastStep(kStepFrame);
    return -1;
  }
  std::memcpy(out, bitmap_->GetHeader(), static_cast<size_t>(GetBitmapInfoSize()));
  return 0;
}

uint8_t* QonBGIOR_PCT::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (bitmap_ == nullptr || !bitmap_->IsValid()) {
    if (got) *got = 0;
    SetLastStep(kStepNoBitmap);
    return nullptr;
  }
  if (buffer == nullptr) {
    // Only the rows that are left are handed out; none past the end.
    if (currentLine_ >= height_ || count < 1) return nullptr;
    // With 10 rows and currentLine_ at 8, a request for 5 moves on by 2. The caller gets a pointer
    // into the bitmap itself, not a copy, and got is not written on this path.
    if (count > height_ - currentLine_) count = height_ - currentLine_;
    uint8_t* row = bitmap_->GetRowPointer(RowOf(currentLine_));
    currentLine_ += count;
    SetCurrentLine(currentLine_);
    return row;
  }
  // The caller's buffer must hold count rows of this length, as rows are placed at the bitmap's
  // own spacing.
  const int32_t rowBytes = bitmap_->GetRowBytes();
  uint8_t* out = buffer;
  int32_t i = 0;
  for (; i < count; ++i) {
    // Running out of rows or failing on one ends the loop without an error; got tells how many
    // rows are good.
    if (currentLine_ + i >= height_ || !bitmap_->ReadRow(RowOf(currentLine_ + i), out)) break;
    out += rowBytes;
    progress_->Step(currentLine_ + 100);
  }
  if (got) *got = i;
  currentLine_ += i;
  SetCurrentLine(currentLine_);
  return buffer;
}

int16_t QonBGIOR_PCT::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  static const uint32_t codes[] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, 0x73000009};
  if (index < 0 || index > 2) return -1;
  GetProperty(codes[index], out);
  return 0;
}

int16_t QonBGIOR_PCT::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  if (code == QON_PROP_EXTENSION) return out->SetTypedValueText(kExtension[variant_], code) == 0 ? 0 : -1;
  if (code == QON_PROP_FILTER_TEXT) return out->SetTypedValueText(kFilter[variant_], code) == 0 ? 0 : -1;
  return -1;
}

QonZDIB* QonBGIOR_PCT::MakeBitmap() {
  // 24-bit bitmaps of more than 2^31 bytes cannot be made.
  if (DIBImageBytes(width_, height_, 24) > kDIBMaxTotal - 64) return nullptr;
  // In a DIB a negative height means top row first, so line order 1 selects that layout.
  return decoder_.CreateBitmap(width_, lineOrder_ == 1 ? -height_ : height_);
}

int16_t QonBGIOR_PCT::BeginRead() {
  SetLastStep(kStepDecoding);
  bitmap_ = MakeBitmap();
  if (bitmap_ == nullptr) {
    SetLastStep(kStepNoBitmap);
    return -1;
  }
  StartRead();
  // The range has 100 steps more than the picture has rows. For 400 rows decoding reports up to
  // 400, and EndRead moves to the end at 500.
  progress_->SetRange(0, height_ + 100);
  // The sink must be filled before Decode, which reports its progress through it; the height is
  // what Percent scales by.
  sink_.progress = progress_;
  sink_.height = height_;
  if (decoder_.Decode() != 0) {
    SetLastStep(kStepNotDecoded);
    return -1;
  }
  return 0;
}

int16_t QonBGIOR_PCT::EndRead() {
  progress_->Step(height_ + 100);
  return 0;
}

int16_t QonBGIOR_PCT::LoadImage(int32_t index) {
  int16_t status = QonBGIOR::LoadImage(index);
  if (status != 0) {
    SetLastStep(kStepImage);
    return status;
  }
  // A failure below leaves no image loaded.
  auto fail = [&](uint32_t step) {
    // The base class has already marked the image as loaded, so each later failure has to undo
    // that before setting its step code.
    QonBGIOR::UnloadImage();
    SetLastStep(step);
    return int16_t{-1};
  };
  QonBMRead* stream = GetStream();
  if (stream == nullptr) return fail(kStepNoStream);
  // Must be set before GetInfo, because the decoder reads through source_ and a null stream gives
  // it no data.
  source_.stream = stream;
  PictRect image;
  if (decoder_.GetInfo(&image) != 0) return fail(kStepFrame);
  // The size is the picture frame's.
  const PictRect& frame = decoder_.GetFrame();
  // A frame turned inside out has no size.
  width_ = int32_t{frame.right} - frame.left;
  height_ = int32_t{frame.bottom} - frame.top;
  // Left -10 and right 90 give a width of 100; top 50 and bottom 20 give -30 and are refused here.
  if (width_ < 1 || height_ < 1) return fail(kStepFrame);
  // Made already at load time, so a size too large for a bitmap fails here and the bitmap header
  // can be asked for before BeginRead.
  bitmap_ = MakeBitmap();
  if (bitmap_ == nullptr) return fail(kStepFrame);
  SetSizeCount(1);
  // Indexed pictures are turned down, and the image is unloaded again.
  if (decoder_.IsIndexed()) return fail(kStepPalette);
  return 0;
}

int16_t QonBGIOR_PCT::UnloadImage() {
  if (!IsImageLoaded(0)) {
    SetLastStep(kStepImage);
    return -6;
  }
  QonBGIOR::UnloadImage();
  SetLastStep(0);
  return 0;
}
