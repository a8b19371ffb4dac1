// The decoder-backed reader.
#include "codecs/formats/codec/QonBGIOR_G3NoExifDLL.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A reader interface is served here by handing its calls to one decoder front end, decoder_. Open
// binds the decoder to a path or to the reader's device stream wrapped in adapter_; LoadImage and
// SetOutputSize then only choose the image and resolution that later queries and BeginRead use.
// BeginRead starts decoding and records the line size ReadLines needs to space its rows, so it
// must come first. ReadLines takes its place from the decoder's line position, and EndRead ends
// the pass and frees the line buffer.
constexpr uint32_t kPropDecoder17 = 0x7300000e;
constexpr uint32_t kPropDecoder18 = 0x7300000f;
constexpr uint32_t kPropDecoder19 = 0x73000010;

struct Texts {
  const char* extension;
  const char* filter;
};

Texts TextsOf(int32_t formatId) {
  switch (formatId) {
    case 14: return {"mag", "MAG[*.mag]"};
    case 21: return {"q0", "Q0[*.q0]"};
    case 22: return {"rgb", "RGB[*.rgb]"};
    case 25: return {"trp", "Wren Art"};
    case 19: return {"png", "Portable Network Graphics[*.png]"};
    case 31: return {"tif", "Tag Image File Format[*.tif]"};
    case 12: return {"gif", "Graphics Interchange Format[*.GIF]"};
    // Any id not listed above shares this pair.
    default: return {"hpi", "HPI[*.hpi]"};
  }
}

}  // namespace

QonBGIOR_G3NoExifDLL::QonBGIOR_G3NoExifDLL() = default;

QonBGIOR_G3NoExifDLL::~QonBGIOR_G3NoExifDLL() {
  // The decoder may be open on the adapter, so it is closed before the adapter is deleted.
  decoder_.Close();
  delete adapter_;
  FreeLineBuffer();
}

void QonBGIOR_G3NoExifDLL::FreeLineBuffer() {
  std::free(lineBuffer_);
  // Resetting the pointer lets this run repeatedly, as EndRead followed by the destructor does.
  lineBuffer_ = nullptr;
}

int16_t QonBGIOR_G3NoExifDLL::GetClassName(char* out) {
  if (out == nullptr) return -3;
  static const char kText[] = "TIFF[*.tif]";
  // The copy includes the terminator, so out needs room for 12 bytes.
  std::memcpy(out, kText, sizeof kText);
  return 0;
}

// Answers for the chosen image and resolution; callers pass null for values they do not need.
bool QonBGIOR_G3NoExifDLL::CurrentInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits) {
  return decoder_.GetImageInfo(width, height, rowBytes, bits, nullptr, image_, resolution_) == 0;
}

// Picks the first resolution whose size matches exactly; nothing is scaled. When none matches, the
// earlier choice stays in force.
int16_t QonBGIOR_G3NoExifDLL::SetOutputSize(int32_t width, int32_t height) {
  int32_t count = decoder_.GetResolutionCount(0);
  for (int32_t r = 0; r < count; ++r) {
    int32_t w = 0, h = 0;
    if (decoder_.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, image_, r) == 0 && w == width && h == height) {
      resolution_ = r;
      return 0;
    }
  }
  return -1;
}

int16_t QonBGIOR_G3NoExifDLL::GetOutputSize(int32_t* width, int32_t* height, int32_t) {
  int32_t w = 0, h = 0;
  if (!CurrentInfo(&w, &h, nullptr, nullptr)) return -1;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int32_t QonBGIOR_G3NoExifDLL::GetBitmapInfoSize() {
  return static_cast<int32_t>(decoder_.GetBitmapInfoSize(image_, resolution_));
}

int16_t QonBGIOR_G3NoExifDLL::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) return -1;
  return decoder_.GetBitmapInfo(&out->header, image_, resolution_) == 0 ? 0 : -1;
}

uint8_t* QonBGIOR_G3NoExifDLL::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  // Without a buffer, the lines returned live in lineBuffer_ until the next such call, BeginRead,
  // EndRead or destruction. A caller's own buffer must hold the lines at lineBytes_ each.
  int32_t position = decoder_.GetLinePosition();
  int32_t height = GetHeight();
  if (position >= height) return nullptr;
  // With height 100 and position 96, a request for 10 lines is cut to 4, and got reports 4.
  if (count > height - position) count = height - position;
  if (count < 1) return nullptr;
  uint8_t* out = buffer;
  if (out == nullptr) {
    FreeLineBuffer();
    // The product is formed in 64 bits, so a large request is refused instead of wrapping into a
    // small allocation.
    int64_t bytes = int64_t{lineBytes_} * count;
    if (lineBytes_ <= 0 || bytes > INT32_MAX) return nullptr;
    lineBuffer_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (lineBuffer_ == nullptr) return nullptr;
    out = lineBuffer_;
  }
  for (int32_t i = 0; i < count; ++i) {
    // One failed line fails the whole call: got and the reader's current line are left as they
    // were, though rows before it may already be in the buffer.
    if (decoder_.ReadLine(out + int64_t{lineBytes_} * i) != 0) return nullptr;
  }
  SetCurrentLine(decoder_.GetLinePosition());
  if (got) *got = count;
  return out;
}

int16_t QonBGIOR_G3NoExifDLL::StartRead() { return decoder_.SetLinePosition(0) == 0 ? 0 : -1; }

int16_t QonBGIOR_G3NoExifDLL::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  static const uint32_t kCodes[] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, kPropDecoder17, kPropDecoder18,
                                    kPropDecoder19};
  // The limit 4 is the last index of kCodes and must change along with the table.
  if (index < 0 || index > 4) return -1;
  GetProperty(kCodes[index], out);
  return 0;
}

int16_t QonBGIOR_G3NoExifDLL::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  Texts texts = TextsOf(formatId_);
  switch (code) {
    case QON_PROP_EXTENSION: return out->SetTypedValueText(texts.extension, code) == 0 ? 0 : -1;
    case QON_PROP_FILTER_TEXT: return out->SetTypedValueText(texts.filter, code) == 0 ? 0 : -1;
    case kPropDecoder17:
    case kPropDecoder18: {
      uint32_t value = 0;
      // The two codes map to decoder properties 17 and 18, both fetched as one 32-bit value.
      uint32_t id = code == kPropDecoder17 ? 17 : 18;
      if (decoder_.GetProperty(id, &value, 0, 0, -1) != 0) return -1;
      return out->SetTypedValueLong(value, code) == 0 ? 0 : -1;
    }
    case kPropDecoder19: {
      // The block starts zeroed, so bytes the decoder leaves unset do not carry stack contents to
      // the caller.
      uint8_t block[60] = {};
      if (decoder_.GetProperty(19, block, 0, image_, -1) != 0) return -1;
      return out->SetTypedValue(code, sizeof block, block) == 0 ? 0 : -1;
    }
    default: return -1;
  }
}

int16_t QonBGIOR_G3NoExifDLL::Open(const QonBSplitPath* path, const uint8_t*, int32_t) {
  int32_t status;
  // A path takes precedence; the reader's own stream is used only without one.
  if (path) {
    status = decoder_.OpenFile(path->GetSplitPathText(), static_cast<uint32_t>(formatId_));
  } else {
    QonBMRead* stream = GetStream();
    if (stream == nullptr) return -1;
    delete adapter_;
    adapter_ = new (std::nothrow) QonBReadBGFio(stream);
    if (adapter_ == nullptr) return -1;
    status = decoder_.OpenStream(adapter_, static_cast<uint32_t>(formatId_));
  }
  if (status != 0) return -1;
  if (formatId_ == 31) {
    // The callers take bilevel, 8, 12 and 24-bit TIFF images only.
    int32_t bits = 0;
    // The depth is known only once the decoder is open, so a refused image has to close it again.
    // Unreadable image information is refused the same way.
    if (!CurrentInfo(nullptr, nullptr, nullptr, &bits) || bits == 16 || bits > 24) {
      decoder_.Close();
      return -1;
    }
  }
  // Path and open state are recorded only after every check has passed, so a failed open does not
  // set them.
  if (path) SetPath(path);
  open_ = true;
  return 0;
}

int16_t QonBGIOR_G3NoExifDLL::Close() {
  // The decoder lets go of its stream before the base class closes and the adapter is deleted.
  decoder_.Close();
  int16_t status = QonBGIOR::Close();
  delete adapter_;
  adapter_ = nullptr;
  return status;
}

int16_t QonBGIOR_G3NoExifDLL::BeginRead() {
  SetCurrentLine(0);
  if (decoder_.BeginDecode(image_, resolution_) != 0) return -1;
  decoder_.GetImageInfo(&width_, &height_, &lineBytes_, nullptr, nullptr, 0, -1);
  // A buffer from an earlier pass is dropped, as its rows may have been laid out for another line
  // size.
  FreeLineBuffer();
  return 0;
}

int16_t QonBGIOR_G3NoExifDLL::EndRead() {
  FreeLineBuffer();
  return decoder_.EndDecode() == 0 ? 0 : -1;
}

int16_t QonBGIOR_G3NoExifDLL::GetResolution(int32_t* x, int32_t* y) {
  int32_t position[2] = {0, 0};
  // A decoder without this property still yields success, with both values 0, so callers must
  // allow for zero.
  if (decoder_.GetProperty(20, position, 0, image_, -1) != 0) position[0] = position[1] = 0;
  if (x) *x = position[0];
  if (y) *y = position[1];
  return 0;
}

int16_t QonBGIOR_G3NoExifDLL::SetLineOrder(int32_t order) {
  // Order 1 is the only one accepted; others answer -3 and change nothing.
  if (order != 1) return -3;
  lineOrder_ = 1;
  return 0;
}

int32_t QonBGIOR_G3NoExifDLL::GetHeight() {
  int32_t h = 0;
  // Failure reads as height 0, which makes ReadLines return null.
  return CurrentInfo(nullptr, &h, nullptr, nullptr) ? h : 0;
}

int32_t QonBGIOR_G3NoExifDLL::GetWidth() {
  int32_t w = 0;
  return CurrentInfo(&w, nullptr, nullptr, nullptr) ? w : 0;
}

int32_t QonBGIOR_G3NoExifDLL::GetBytesPerLine() {
  int32_t r = 0;
  return CurrentInfo(nullptr, nullptr, &r, nullptr) ? r : 0;
}

int32_t QonBGIOR_G3NoExifDLL::GetImageByteSize() {
  int32_t h = 0, r = 0;
  if (!CurrentInfo(nullptr, &h, &r, nullptr)) return 0;
  int64_t n = int64_t{h} * r;
  // A size that does not fit 32 bits is reported as 0: 50,000 rows of 60,000 bytes are
  // 3,000,000,000, above 2,147,483,647.
  return n < 0 || n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

int16_t QonBGIOR_G3NoExifDLL::LoadImage(int32_t index) {
  // Valid indexes run from 0 to the image count less one. Only the choice is stored; decoding
  // waits for BeginRead.
  if (index < 0 || index >= decoder_.GetImageCount()) return -3;
  image_ = index;
  imageLoaded_ = true;
  return 0;
}

bool QonBGIOR_G3NoExifDLL::IsImageLoaded(int32_t* index) {
  if (index) *index = 0;
  return imageLoaded_;
}

int16_t QonBGIOR_G3NoExifDLL::UnloadImage() {
  // Only the flag is cleared; image_ keeps its value, so queries still refer to the image chosen
  // last.
  imageLoaded_ = false;
  return 0;
}
