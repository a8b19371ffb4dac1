// The Photoshop document reader.
#include "codecs/formats/psd/QonBGIOR_PSD.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZPackBits.h"
#include "codecs/formats/codec/QonBTileImage.h"
#include "codecs/formats/devices/QonBMDevice.h"
#include "codecs/jpeg/JDIBWriter.h"
#include "codecs/jpeg/JPEGDecoder.h"

namespace {

// Codes thrown inside the parser and answered by the public operations.
constexpr int16_t kShort = -1;
// Not thrown by the parser: LoadImage returns it when an allocation fails, whereas Open answers
// the same failure with -1 and step 1003.
constexpr int16_t kMemory = -2;
constexpr int16_t kUnsupported = -3;
constexpr int16_t kCancelled = -4;
constexpr int16_t kNoSignature = -10202;

// Holds for the document and for each layer. At 30000 by 30000 a 32-bit row is 120000 bytes and
// the whole page 3,600,000,000, which still fits the unsigned 32-bit sizeImage that LoadImage
// fills in.
constexpr int32_t kMaxSide = 30000;
constexpr int32_t kMaxChannels = 56;

// The document stores its numbers high byte first: bytes 01 02 give 258 on a host of either byte
// order.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(Be16(p)) << 16 | Be16(p + 2); }

// Stores in the host's own byte order, unlike the Be readers, because it fills bitmap information
// for the platform and not document data. The vector must already reach at + 4 bytes.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); }

// The older JPEG decoder over a block of memory it does not own.
class QonBGIOR_PSD_JPEGDecoderOnMemory : public JPEGDecoder {
public:
  // Keeps bare pointers, so the block must outlive the decoder. Reading moves current_ forward and
  // nothing moves it back, so a second pass over the same JPEG needs a new object.
  QonBGIOR_PSD_JPEGDecoderOnMemory(const uint8_t* start, const uint8_t* end) : current_(start), end_(end) {}
  int32_t Read(uint8_t* destination, int32_t count) override {
    // The remainder is compared in 64 bits before narrowing. A request past the end gets the bytes
    // that are left, and then 0.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, end_ - current_));
    if (n <= 0) return 0;
    std::memcpy(destination, current_, static_cast<size_t>(n));
    current_ += n;
    return n;
  }

private:
  const uint8_t* current_;
  const uint8_t* end_;
};

}  // namespace

QonBGIOR_PSD::QonBGIOR_PSD() = default;
QonBGIOR_PSD::~QonBGIOR_PSD() = default;

// The caller's buffer needs 13 bytes: twelve characters and the terminating zero.
int16_t QonBGIOR_PSD::GetClassName(char* out) {
  if (!out) return -1;
  std::strcpy(out, "QonBGIOR_PSD");
  return 0;
}

uint8_t QonBGIOR_PSD::ReadByte() {
  uint8_t b;
  ReadExact(&b, 1);
  return b;
}

uint16_t QonBGIOR_PSD::Read16() {
  uint8_t b[2];
  ReadExact(b, 2);
  return Be16(b);
}

uint32_t QonBGIOR_PSD::Read32() {
  uint8_t b[4];
  ReadExact(b, 4);
  return Be32(b);
}

// Reads n bytes or throws, so callers never see a partial result. The range check comes before the
// read, which also keeps n within what the file can hold. position_ moves only after a full read.
void QonBGIOR_PSD::ReadExact(uint8_t* out, int64_t n) {
  if (n < 0 || position_ + n > fileSize_) throw kShort;
  int32_t got = 0;
  int16_t status = 0;
  stream_->Read(static_cast<int32_t>(n), &got, out, &status);
  // A negative stream status is passed on as the thrown code and a positive one becomes kShort. A
  // status that comes with all n bytes does not count as a failure.
  if (status != 0 && got != n) throw status < 0 ? status : kShort;
  if (got != n) throw kShort;
  position_ += n;
}

// The end of the file itself is a valid target, since a section may finish exactly there. A move
// to the present position costs no stream call, which helps when rows are read in sequence.
void QonBGIOR_PSD::SeekAbsolute(int64_t position) {
  if (position < 0 || position > fileSize_) throw kShort;
  if (position == position_) return;
  const int16_t status = stream_->SeekTo(static_cast<int32_t>(position));
  if (status != 0) throw status;
  position_ = position;
}

void QonBGIOR_PSD::SkipBytes(int64_t n) { SeekAbsolute(position_ + n); }

// Parses the structure first and judges depth and colour mode afterwards. The result is only 0 or
// -1; the reason for a refusal is left in the last step.
int16_t QonBGIOR_PSD::Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  SetLastStep(3000);
  layers_.clear();
  parsed_ = false;
  thumbnailOffset_ = thumbnailEnd_ = 0;
  thumbnail_.clear();
  if (QonBGIOR::Open(path, data, size) != 0) {
    SetLastStep(3001);
    return -1;
  }
  if (!stream_) {
    SetLastStep(3009);
    return -1;
  }
  SetLastStep(3000);  // the base open clears it
  // position_ mirrors the stream's own place, and SeekAbsolute skips the seek when the two seem to
  // agree, so both have to start at 0 together.
  position_ = 0;
  stream_->SeekTo(0);
  fileSize_ = stream_->GetSize();
  try {
    ParseDocument();
  } catch (int16_t) {
    // The section readers set a step of their own (3015 or 1004) before throwing; only an
    // untouched 3000 is replaced, so the more exact reason survives.
    if (GetLastStep() == 3000) SetLastStep(3003);  // a read fell short
    layers_.clear();
    return -1;
  } catch (const std::bad_alloc&) {
    SetLastStep(1003);
    layers_.clear();
    return -1;
  }
  parsed_ = true;
  if (depth_ != 8) {
    SetLastStep(3016);
    return -1;
  }
  // Greyscale (1) and indexed (2) need a single channel, which ReadFileHeader has already
  // required. RGB and CMYK need three and four, checked below.
  if (mode_ == 1 || mode_ == 2) return 0;
  if (mode_ == 3) {
    if (channelsInFile_ >= 3) return 0;
    SetLastStep(3017);
    return -1;
  }
  if (mode_ == 4) {
    if (channelsInFile_ >= 4) return 0;
    SetLastStep(3018);
    return -1;
  }
  SetLastStep(3019);
  return -1;
}

// Finds the signature, then reads the 26-byte header from there. Later offsets are taken from
// position_, which counts from the start of the file, so a prefix needs no correction anywhere
// else.
void QonBGIOR_PSD::ReadFileHeader() {
  // The signature may follow a prefix of up to 255 bytes.
  uint8_t head[260];
  ReadExact(head, 260 <= fileSize_ ? 260 : fileSize_);
  // Stops early enough that four bytes can be compared at the last start. In a long file that
  // start is 255, using bytes 255 to 258 of the 260 read; in a 26-byte file it is 22. Under four
  // bytes the loop does not run.
  const int64_t searchEnd = std::min<int64_t>(256, fileSize_ - 3);
  signatureOffset_ = -1;
  for (int64_t i = 0; i < searchEnd; ++i) {
    if (std::memcmp(head + i, "8BPS", 4) == 0) {
      signatureOffset_ = static_cast<int32_t>(i);
      break;
    }
  }
  if (signatureOffset_ < 0) {
    SetLastStep(3015);
    throw kNoSignature;
  }
  SeekAbsolute(signatureOffset_);
  uint8_t h[26];
  ReadExact(h, 26);
  // Version 2 is the large-document form, whose length fields are partly wider, so it is refused
  // here and not misread further on.
  if (Be16(h + 4) != 1) {
    SetLastStep(1004);
    throw kUnsupported;
  }
  channelsInFile_ = Be16(h + 12);
  // The height comes before the width in the header.
  rows_ = Be32(h + 14);
  columns_ = Be32(h + 18);
  depth_ = Be16(h + 22);
  mode_ = Be16(h + 24);
  if (rows_ < 1 || columns_ < 1 || rows_ > kMaxSide || columns_ > kMaxSide || channelsInFile_ < 1 ||
      channelsInFile_ > kMaxChannels) {
    SetLastStep(1004);
    throw kUnsupported;
  }
}

// The palette is stored as planes: all reds, then all greens, then all blues. For other colour
// modes the section is only stepped over.
void QonBGIOR_PSD::ReadColourModeData() {
  // Colour mode data: the palette of indexed documents, at most 256 entries.
  std::memset(palette_, 0, sizeof palette_);
  const uint32_t modeLength = Read32();
  const int64_t modeEnd = position_ + modeLength;
  if (modeEnd > fileSize_) throw kShort;
  if (mode_ == 2) {
    // A longer section keeps its first 256 colours: with 900 bytes each plane has 300 entries, 256
    // are read and 44 skipped, so the next plane still starts in the right place.
    const int64_t n = std::min<int64_t>(modeLength / 3, 256);
    std::vector<uint8_t> bytes(static_cast<size_t>(3 * n));
    const int64_t perColour = modeLength / 3;
    for (int c = 0; c < 3; ++c) {
      ReadExact(bytes.data() + c * n, n);
      SkipBytes(perColour - n);
    }
    for (int64_t i = 0; i < n; ++i) {
      // Entries are kept as blue, green, red and zero, the order of a bitmap colour table, because
      // LoadImage copies palette_ there unchanged.
      palette_[i][2] = bytes[i];
      palette_[i][1] = bytes[n + i];
      palette_[i][0] = bytes[2 * n + i];
    }
  }
  SeekAbsolute(modeEnd);
}

void QonBGIOR_PSD::ReadImageResources() {
  // Image resources: the resolution (1005); the walk ends where a resource
  // would pass the section.
  dpiX_ = dpiY_ = 96;
  const uint32_t resourcesLength = Read32();
  const int64_t resourcesEnd = position_ + resourcesLength;
  if (resourcesEnd > fileSize_) throw kShort;
  // Twelve bytes are the smallest resource: signature 4, id 2, empty padded name 2, size 4.
  while (resourcesEnd - position_ >= 12) {
    uint8_t r[7];
    ReadExact(r, 7);
    if (std::memcmp(r, "8BIM", 4) != 0) {
      SetLastStep(3015);
      throw kNoSignature;
    }
    const uint16_t id = Be16(r + 4);
    // The length byte and the name together are padded to an even count, and the length byte has
    // been read already. Length 0 skips 1 byte, length 3 skips 3, and length 4 skips 5.
    const int64_t nameSkip = ((r[6] + 2) & ~1) - 1;
    // An overlong resource ends the walk without failing the document, because the seek after the
    // loop goes to the section's end anyway. A wrong signature, by contrast, throws.
    if (position_ + nameSkip + 4 > resourcesEnd) break;
    SkipBytes(nameSkip);
    // Data are padded to an even size, so 5 becomes 6. The sum is made in 64 bits, so the largest
    // 32-bit size does not wrap to 0.
    const int64_t dataSize = (static_cast<int64_t>(Read32()) + 1) & ~int64_t{1};
    if (position_ + dataSize > resourcesEnd) break;
    const int64_t next = position_ + dataSize;
    // The 28 bytes are the format field and the 24-byte header that ReadThumbnail reads later.
    // Format 1 is JPEG; only its place is noted here, and decoding waits until the thumbnail is
    // asked for.
    if (id == 1033 && dataSize >= 28) {
      if (Read32() == 1) {
        thumbnailOffset_ = position_;
        thumbnailEnd_ = next;
      }
    } else if (id == 1005 && dataSize >= 16) {
      uint8_t res[16];
      ReadExact(res, 16);
      // Resolutions are 16.16 fixed-point numbers and only the whole part is kept: 00 48 80 00,
      // which is 72.5, gives 72. The vertical value starts at byte 8.
      dpiX_ = Be16(res);
      dpiY_ = Be16(res + 8);
    }
    // Goes to the next resource however much of this one was read.
    SeekAbsolute(next);
  }
  SeekAbsolute(resourcesEnd);
}

void QonBGIOR_PSD::ReadLayerAndMaskInfo() {
  // Layer and mask information.
  const uint32_t layerAndMask = Read32();
  const int64_t layerAndMaskEnd = position_ + layerAndMask;
  if (layerAndMaskEnd > fileSize_) throw kShort;
  if (layerAndMask != 0) {
    const uint32_t layerInfo = Read32();
    const int64_t layerInfoEnd = position_ + layerInfo;
    // Also catches a section of 1 to 3 bytes, since reading the inner length has by then already
    // passed its end.
    if (layerInfoEnd > layerAndMaskEnd) throw kShort;
    if (layerInfo != 0) ReadLayerInfo();
    SeekAbsolute(layerInfoEnd);
  }
  // A document without layers still needs record 0, which ReadImageDataInfo fills with the merged
  // image.
  if (layers_.empty()) layers_.resize(1);
  SeekAbsolute(layerAndMaskEnd);
}

// One compression value serves all the channels here, unlike in layers, where each channel has its
// own. Only offsets are recorded; pixels are read row by row later.
void QonBGIOR_PSD::ReadImageDataInfo() {
  // Image data: the merged image is record 0.
  PsdLayerRecord& merged = layers_[0];
  merged.left = merged.top = 0;
  merged.width = static_cast<int32_t>(columns_);
  merged.height = static_cast<int32_t>(rows_);
  merged.channels.assign(channelsInFile_, PsdChannelEntry{});
  const uint16_t compression = Read16();
  const int64_t plane = int64_t{rows_} * columns_;
  if (compression == 0) {
    for (int32_t c = 0; c < channelsInFile_; ++c) {
      // The ids run from 0 and are never -1, so DecodeLine takes no alpha from an extra plane and
      // page 0 comes out opaque.
      merged.channels[c].id = static_cast<int16_t>(c);
      merged.channels[c].dataOffset = static_cast<uint64_t>(position_ + c * plane);
    }
    if (position_ + channelsInFile_ * plane > fileSize_) throw kShort;
  } else if (compression == 1) {
    // The row counts of all channels stand before the packed data. With 2 rows and 3 channels the
    // table has 12 bytes; position_ walks through it while data adds up the packed lengths to find
    // where each channel starts.
    int64_t data = position_ + int64_t{rows_} * channelsInFile_ * 2;
    if (data > fileSize_) throw kShort;
    std::vector<uint8_t> counts(static_cast<size_t>(rows_) * 2);
    for (int32_t c = 0; c < channelsInFile_; ++c) {
      PsdChannelEntry& e = merged.channels[c];
      e.id = static_cast<int16_t>(c);
      e.compression = 1;
      e.rowCountOffset = static_cast<uint32_t>(position_);
      e.dataOffset = static_cast<uint64_t>(data);
      ReadExact(counts.data(), static_cast<int64_t>(counts.size()));
      for (uint32_t r = 0; r < rows_; ++r) data += Be16(&counts[2 * r]);
    }
    if (data > fileSize_) throw kShort;
  } else {
    // Another compression in the merged image refuses the whole document; in a layer it refuses
    // only that page, in LoadImage.
    SetLastStep(1004);
    throw kUnsupported;
  }
}

// The order is that of the file, as each reader leaves the position at the start of the next
// section. ReadImageDataInfo also relies on layers_ having at least one record by then.
void QonBGIOR_PSD::ParseDocument() {
  ReadFileHeader();
  ReadColourModeData();
  ReadImageResources();
  ReadLayerAndMaskInfo();
  ReadImageDataInfo();
  SetImageCount(static_cast<int32_t>(layers_.size()));
}

void QonBGIOR_PSD::ReadLayerRecord(PsdLayerRecord& l) {
  uint8_t r[18];
  ReadExact(r, 18);
  // Edges are signed because a layer may begin left of or above the canvas. The differences are
  // taken in 64 bits, where extreme edges cannot overflow. A width or height of 0 is accepted as
  // an empty layer.
  const int64_t top = static_cast<int32_t>(Be32(r)), left = static_cast<int32_t>(Be32(r + 4));
  const int64_t bottom = static_cast<int32_t>(Be32(r + 8)), right = static_cast<int32_t>(Be32(r + 12));
  const int64_t width = right - left, height = bottom - top;
  const uint16_t channels = Be16(r + 16);
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || channels > kMaxChannels) {
    SetLastStep(1004);
    throw kUnsupported;
  }
  l.left = static_cast<int32_t>(left);
  l.top = static_cast<int32_t>(top);
  l.width = static_cast<int32_t>(width);
  l.height = static_cast<int32_t>(height);
  l.channels.resize(channels);
  for (PsdChannelEntry& e : l.channels) {
    uint8_t c[6];
    ReadExact(c, 6);
    e.id = static_cast<int16_t>(Be16(c));
    e.dataOffset = Be32(c + 2);  // the length, until the data are found
  }
  ReadExact(l.blend, 12);
  const uint32_t extra = Read32();
  SkipBytes(extra);
}

void QonBGIOR_PSD::ReadLayerInfo() {
  const int16_t count = static_cast<int16_t>(Read16());
  // A negative count tells that the first alpha channel holds the merged image's transparency; its
  // size is still the number of layers, so -1 means one layer.
  const int32_t layers = count < 0 ? -count : count;
  layers_.assign(static_cast<size_t>(layers) + 1, PsdLayerRecord{});
  // The records of all layers come first and their channel data follow in the same order, so two
  // passes are needed. The second replaces each length in dataOffset by the real file offset.
  for (int32_t i = 1; i <= layers; ++i) ReadLayerRecord(layers_[i]);
  for (int32_t i = 1; i <= layers; ++i) {
    PsdLayerRecord& l = layers_[i];
    for (PsdChannelEntry& e : l.channels) {
      const int64_t length = static_cast<int64_t>(e.dataOffset);
      // The length includes the two-byte compression field, so less than 2 is impossible. A 1 by 1
      // uncompressed channel has length 3.
      if (length < 2 || position_ + length > fileSize_) throw kShort;
      e.compression = Read16();
      if (e.compression == 1) {
        e.rowCountOffset = static_cast<uint32_t>(position_);
        if (int64_t{l.height} * 2 > length - 2) throw kShort;
        e.dataOffset = static_cast<uint64_t>(position_ + 2 * int64_t{l.height});
      } else {
        e.dataOffset = static_cast<uint64_t>(position_);
        // Compressions above 1 pass through here unchecked by size; LoadImage refuses the page
        // that uses them.
        if (e.compression == 0 && int64_t{l.width} * l.height > length - 2) throw kShort;
      }
      SkipBytes(length - 2);
    }
  }
}

int16_t QonBGIOR_PSD::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (!out) return -1;
  switch (code) {
    case QON_PROP_EXTENSION: return out->SetTypedValueText(variant_ == 1 ? "pdd" : "psd", code) == 0 ? 0 : -1;
    case QON_PROP_FILTER_TEXT:
      return out->SetTypedValueText(variant_ == 1 ? "PhotoDeluxe Data [*.pdd]" : "Photoshop Document [*.psd]",
                                    code) == 0
                 ? 0
                 : -1;
    // The value is 268 bytes, the 12 blend bytes followed by the 256-byte name field, and belongs
    // to the loaded page. Without a loaded page the answer is -1.
    case 0x73000011: {
      if (page_ < 0 || page_ >= static_cast<int32_t>(layers_.size())) return -1;
      uint8_t value[268];
      std::memcpy(value, layers_[page_].blend, 12);
      std::memcpy(value + 12, layers_[page_].name, 256);
      return out->SetTypedValue(code, 268, value) == 0 ? 0 : -1;
    }
    default: return -1;
  }
}

int16_t QonBGIOR_PSD::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  if (index == 0 || index == 1) {
    GetProperty(index == 0 ? QON_PROP_EXTENSION : QON_PROP_FILTER_TEXT, out);
    return 0;
  }
  if (index == 2) return GetProperty(0x73000011, out);
  return -1;
}

// There is no scaling: the page's own size is accepted and another is refused.
int16_t QonBGIOR_PSD::SetOutputSize(int32_t width, int32_t height) {
  if (width == pageWidth_ && height == pageHeight_) return 0;
  SetLastStep(1004);
  return -3;
}

// Levels -3 to 0 are accepted, but each reports the full page size.
int16_t QonBGIOR_PSD::GetOutputSize(int32_t* width, int32_t* height, int32_t level) {
  if (level < -3 || level > 0) {
    SetLastStep(1004);
    return -3;
  }
  if (width) *width = pageWidth_;
  if (height) *height = pageHeight_;
  return 0;
}

// The colour's bytes are used in memory order against blue, green and red. It may be set before or
// after LoadImage, which works out matteActive_ again; the merged page is never blended, and null
// turns blending off.
int16_t QonBGIOR_PSD::SetMatteColour(const uint32_t* colour) {
  if (colour) {
    std::memcpy(matte_, colour, 4);
    matteSet_ = true;
    matteActive_ = page_ > 0;
  } else {
    matteSet_ = matteActive_ = false;
  }
  return 0;
}

// Gives the layer's left and top offset on the canvas, not dots per inch; those go into the bitmap
// header. The answer is 0, 0 without a page and for an empty layer.
int16_t QonBGIOR_PSD::GetResolution(int32_t* x, int32_t* y) {
  const bool show = page_ >= 0 && !emptyPage_;
  if (x) *x = show ? layers_[page_].left : 0;
  if (y) *y = show ? layers_[page_].top : 0;
  return 0;
}

int16_t QonBGIOR_PSD::LoadImage(int32_t index) {
  matteActive_ = index != 0 && matteSet_;
  SetLastStep(3005);
  if (!parsed_) {
    SetLastStep(3004);
    return -6;
  }
  const int16_t status = QonBGIOR::LoadImage(index);
  if (status != 0) {
    SetLastStep(3004);
    return status;
  }
  if (!stream_) {
    SetLastStep(3009);
    QonBGIOR::UnloadImage();
    return -1;
  }
  try {
    const PsdLayerRecord& r = layers_[index];
    for (const PsdChannelEntry& e : r.channels) {
      if (e.compression > 1) {
        SetLastStep(3014);
        throw kUnsupported;
      }
    }
    // BuildRowIndex finds its record through page_, so this has to come first; the handlers below
    // set it back to -1.
    page_ = index;
    BuildRowIndex();
    bits_ = mode_ == 2 ? 8 : 32;
    emptyPage_ = r.width == 0 || r.height == 0;
    // An empty layer borrows the merged image's size, and DecodeLine then gives it rows of zeros.
    pageWidth_ = emptyPage_ ? layers_[0].width : r.width;
    pageHeight_ = emptyPage_ ? layers_[0].height : r.height;
    // Rows are padded to four bytes: 5 pixels of 8 bits need 40 bits, rounded up to two 32-bit
    // words, 8 bytes.
    lineBytes_ = ((pageWidth_ * bits_ + 31) / 32) * 4;
    const size_t tableBytes = bits_ == 8 ? 1024 : 12;
    info_.assign(40 + tableBytes, 0);
    plat::BitmapInfoHeader h{};
    h.size = 40;
    h.width = pageWidth_;
    h.height = pageHeight_;
    h.planes = 1;
    h.bitCount = static_cast<uint16_t>(bits_);
    // Value 3 announces colour masks after the header, the three written below. They describe rows
    // of blue, green, red and alpha bytes.
    h.compression = bits_ == 32 ? 3 : 0;
    h.sizeImage = static_cast<uint32_t>(lineBytes_) * static_cast<uint32_t>(pageHeight_);
    // Dots per inch become dots per metre in whole numbers: 96 gives 960000 / 254 = 3779.
    h.xPelsPerMeter = dpiX_ * 10000 / 254;
    h.yPelsPerMeter = dpiY_ * 10000 / 254;
    h.clrUsed = bits_ == 8 ? 256 : 0;
    std::memcpy(info_.data(), &h, 40);
    if (bits_ == 8) {
      std::memcpy(info_.data() + 40, palette_, 1024);
    } else {
      Put32(info_, 40, 0xFF0000);
      Put32(info_, 44, 0xFF00);
      Put32(info_, 48, 0xFF);
    }
    SetCurrentLine(0);
    progress_->SetRange(0, pageHeight_);
  } catch (int16_t code) {
    // This class's own UnloadImage would set the last step to 0 and so lose the reason for the
    // failure.
    QonBGIOR::UnloadImage();
    page_ = -1;
    info_.clear();
    return code;
  } catch (const std::bad_alloc&) {
    SetLastStep(1003);
    QonBGIOR::UnloadImage();
    page_ = -1;
    info_.clear();
    return kMemory;
  }
  return 0;
}

// Notes offset and length for each row of each channel, so that a row can be read without walking
// through those before it. Offsets are checked against the file only when a row is read.
void QonBGIOR_PSD::BuildRowIndex() {
  const PsdLayerRecord& r = layers_[page_];
  rowIndex_.assign(r.channels.size(), {});
  std::vector<uint8_t> counts(static_cast<size_t>(r.height) * 2);
  for (size_t c = 0; c < r.channels.size(); ++c) {
    const PsdChannelEntry& e = r.channels[c];
    auto& rows = rowIndex_[c];
    rows.resize(static_cast<size_t>(r.height));
    if (e.compression == 0) {
      for (int32_t y = 0; y < r.height; ++y)
        rows[y] = {e.dataOffset + static_cast<uint64_t>(y) * r.width, static_cast<uint32_t>(r.width)};
    } else {
      SeekAbsolute(e.rowCountOffset);
      ReadExact(counts.data(), static_cast<int64_t>(counts.size()));
      uint64_t at = e.dataOffset;
      for (int32_t y = 0; y < r.height; ++y) {
        const uint32_t n = Be16(&counts[2 * y]);
        // Packed rows lie end to end: counts 4 and 7 put the first three rows at offsets 0, 4 and
        // 11 from the channel's data.
        rows[y] = {at, n};
        at += n;
      }
    }
  }
}

int16_t QonBGIOR_PSD::UnloadImage() {
  const int16_t status = QonBGIOR::UnloadImage();
  if (status != 0) {
    SetLastStep(3007);
    emptyPage_ = false;
    return status;
  }
  rowIndex_.clear();
  info_.clear();
  page_ = -1;
  pageWidth_ = pageHeight_ = lineBytes_ = 0;
  SetLastStep(0);
  emptyPage_ = false;
  return 0;
}

int16_t QonBGIOR_PSD::FillBitmapInfo(plat::BitmapInfo* out) {
  SetLastStep(3006);
  if (info_.empty()) {
    SetLastStep(3011);
    return -1;
  }
  if (!out) {
    SetLastStep(1004);
    return -3;
  }
  // The caller's block must hold GetBitmapInfoSize() bytes: 1064 with a palette, 52 with masks.
  std::memcpy(out, info_.data(), info_.size());
  // The sign is applied to the copy alone, so the line order may change between calls while a page
  // is loaded.
  out->header.height = GetLineOrder() == 1 ? -pageHeight_ : pageHeight_;
  return 0;
}

uint8_t* QonBGIOR_PSD::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  SetLastStep(3008);
  if (got) *got = -1;
  if (!stream_) {
    SetLastStep(3009);
    return nullptr;
  }
  const int32_t line = GetCurrentLine();
  if (page_ < 0 || line >= pageHeight_ || count < 1) {
    SetLastStep(1004);
    return nullptr;
  }
  count = std::min(count, pageHeight_ - line);
  try {
    if (!buffer) {
      // Without a caller's buffer the rows go into lineBuffer_, which the next such call
      // overwrites or moves.
      lineBuffer_.resize(static_cast<size_t>(lineBytes_) * count);
      buffer = lineBuffer_.data();
    }
    uint8_t* row = buffer;
    for (int32_t i = 0; i < count; ++i) {
      if (progress_->Step(line + i) != 0) throw kCancelled;
      DecodeLine(line + i, row);
      // Advanced row by row, so after a failure or a cancel the next call starts at the row that
      // was not finished, though got stays -1.
      SetCurrentLine(line + i + 1);
      row += lineBytes_;
    }
  } catch (int16_t) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    SetLastStep(1003);
    return nullptr;
  }
  if (got) *got = count;
  if (GetCurrentLine() >= pageHeight_) progress_->Step(pageHeight_);
  return buffer;
}

void QonBGIOR_PSD::ReadChannelRow(size_t channel, int32_t row, uint8_t* out, int32_t width) {
  if (layers_[page_].channels[channel].compression != 0) {
    ReadRleRow(channel, row, out, width);
    return;
  }
  const PsdRowIndex& at = rowIndex_[channel][row];
  if (at.first + at.second > static_cast<uint64_t>(fileSize_)) throw kShort;
  SeekAbsolute(static_cast<int64_t>(at.first));
  ReadExact(out, width);
}

void QonBGIOR_PSD::ReadRleRow(size_t channel, int32_t row, uint8_t* out, int32_t width) {
  const auto [offset, length] = rowIndex_[channel][row];
  if (offset + length > static_cast<uint64_t>(fileSize_)) throw kShort;
  SeekAbsolute(static_cast<int64_t>(offset));
  packed_.resize(length);
  ReadExact(packed_.data(), length);
  // Cleared first because the buffer still holds the previous channel's row; where the packed data
  // end early, the rest stays zero.
  std::memset(out, 0, static_cast<size_t>(width));
  DecodePackBits(out, width, packed_.data(), static_cast<int32_t>(length));
}

void QonBGIOR_PSD::DecodeLine(int32_t row, uint8_t* out) {
  SetLastStep(3010);
  const PsdLayerRecord& r = layers_[page_];
  const int32_t b = (bits_ + 7) / 8;
  if (emptyPage_) {
    std::memset(out, 0, static_cast<size_t>(lineBytes_));
    return;
  }
  // Pixels without an alpha channel are opaque through this fill, and a missing colour channel
  // reads as 255.
  std::memset(out, 255, static_cast<size_t>(lineBytes_));
  scratch_.resize(static_cast<size_t>(r.width));
  std::vector<uint8_t> alpha;
  // In CMYK rows the fourth byte holds black until the conversion, so alpha waits in a row of its
  // own.
  if (mode_ == 4 && r.channels.size() > 4) alpha.assign(static_cast<size_t>(r.width), 255);
  for (size_t c = 0; c < r.channels.size(); ++c) {
    const int16_t id = r.channels[c].id;
    // A byte offset within the pixel, except for two markers: 10 spreads grey over three bytes and
    // 20 sends the row to alpha. At -1 the channel, such as a mask, is skipped without being read.
    int target = -1;
    switch (mode_) {
      case 1:
        if (id == 0) target = 10;  // bytes 0, 1 and 2
        if (id == -1) target = 3;
        break;
      case 2:
        if (id == 0) target = 0;
        break;
      case 3:
        if (id >= 0 && id <= 2) target = 2 - id;
        if (id == -1) target = 3;
        break;
      case 4:
        if (id >= 0 && id <= 3) target = id;
        if (id == -1) target = 20;  // the alpha row
        break;
      default: break;
    }
    if (target < 0) continue;
    ReadChannelRow(c, row, scratch_.data(), r.width);
    if (target == 20) {
      if (!alpha.empty()) std::copy(scratch_.begin(), scratch_.end(), alpha.begin());
      continue;
    }
    for (int32_t x = 0; x < r.width; ++x) {
      uint8_t* px = out + static_cast<size_t>(x) * b;
      if (target == 10) {
        px[0] = px[1] = px[2] = scratch_[x];
      } else {
        px[target] = scratch_[x];
      }
    }
  }
  if (mode_ == 4 && bits_ == 32) {
    for (int32_t x = 0; x < r.width; ++x) {
      uint8_t* px = out + static_cast<size_t>(x) * 4;
      uint8_t red, green, blue;
      // The results go to locals first, because the bytes they replace are the inputs.
      ApplyAlphaSubtract(px[0], px[1], px[2], px[3], &red, &green, &blue);
      px[0] = blue;
      px[1] = green;
      px[2] = red;
      px[3] = alpha.empty() ? 255 : alpha[x];
    }
  }
  if (matteActive_ && bits_ == 32) {
    for (int32_t x = 0; x < r.width; ++x) {
      uint8_t* px = out + static_cast<size_t>(x) * 4;
      const int a = px[3];
      for (int k = 0; k < 3; ++k) {
        const int m = matte_[k];
        // Blends towards the matte by alpha: value 200 over matte 100 at alpha 128 gives 100 +
        // ((100 * 128 + 128) >> 8) = 150, and alpha 0 gives the matte itself. The alpha byte stays
        // as it was.
        px[k] = static_cast<uint8_t>(m + (((px[k] - m) * a + 128) >> 8));
      }
    }
  }
}

// Has to be called before GetThumbnail, which only copies what this has decoded.
int32_t QonBGIOR_PSD::GetThumbnailSize() {
  if (thumbnail_.empty()) ReadThumbnail();
  return static_cast<int32_t>(thumbnail_.size());
}

int16_t QonBGIOR_PSD::GetThumbnail(uint8_t* out) {
  if (thumbnail_.empty() || !out) return -1;
  std::memcpy(out, thumbnail_.data(), thumbnail_.size());
  return 0;
}

int16_t QonBGIOR_PSD::ReadThumbnail() {
  SetLastStep(3012);
  if (!thumbnail_.empty() || thumbnailOffset_ == 0) {
    SetLastStep(3013);
    return -1;
  }
  if (!stream_) {
    SetLastStep(3009);
    return -1;
  }
  try {
    // Moving the stream does not disturb a page being read, since each channel row seeks to its
    // own offset.
    SeekAbsolute(thumbnailOffset_);
    uint8_t h[24];
    ReadExact(h, 24);
    const int64_t width = Be32(h), height = Be32(h + 4), compressed = Be32(h + 16);
    // The JPEG data must lie inside the resource.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || compressed < 1 ||
        position_ + compressed > thumbnailEnd_)
      throw kUnsupported;
    std::vector<uint8_t> block(static_cast<size_t>(compressed));
    ReadExact(block.data(), compressed);
    const uint8_t* start = block.data();
    const uint8_t* end = start + block.size();
    JImageInfo info;
    // A first pass reads only the JPEG's header, to compare its size before a buffer of that size
    // is written to.
    QonBGIOR_PSD_JPEGDecoderOnMemory header(start, end);
    header.ReadHeader(&info);
    // The sizes in the resource must be the JPEG's own.
    if (info.width != width || info.height != height) throw kUnsupported;
    const int64_t stride = JDIBRowStride24(static_cast<int32_t>(width));
    std::vector<uint8_t> work(static_cast<size_t>(stride * height));
    JDIBHeader dib;
    dib.width = static_cast<int32_t>(width);
    dib.height = static_cast<int32_t>(height);
    dib.bitCount = 24;
    QonBGIOR_PSD_JPEGDecoderOnMemory decoder(start, end);
    JDIBWriter writer(&info, &dib, work.data());
    if (!decoder.Decode(&writer, false)) throw kUnsupported;
    const bool topDown = GetLineOrder() == 1;
    std::vector<uint8_t> out(40 + work.size());
    plat::BitmapInfoHeader bh{};
    bh.size = 40;
    bh.width = static_cast<int32_t>(width);
    bh.height = static_cast<int32_t>(topDown ? -height : height);
    bh.planes = 1;
    bh.bitCount = 24;
    bh.sizeImage = static_cast<uint32_t>(work.size());
    bh.xPelsPerMeter = bh.yPelsPerMeter = 3780;
    std::memcpy(out.data(), &bh, 40);
    for (int64_t r = 0; r < height; ++r) {
      // Top-down output takes the rows in reverse: with height 3, output row 0 comes from decoded
      // row 2.
      const uint8_t* src = &work[static_cast<size_t>((topDown ? height - 1 - r : r) * stride)];
      uint8_t* dst = &out[static_cast<size_t>(40 + r * stride)];
      std::memcpy(dst, src, static_cast<size_t>(stride));
      // The thumbnail's JPEG holds red where the DIB wants blue.
      for (int64_t x = 0; x < width; ++x) std::swap(dst[3 * x], dst[3 * x + 2]);
    }
    // Stored only when complete, so a failure leaves thumbnail_ empty and the reported size 0.
    thumbnail_ = std::move(out);
  } catch (int16_t) {
    SetLastStep(3013);
    return -1;
  } catch (const JXBase&) {
    SetLastStep(3013);
    return -1;
  } catch (const std::bad_alloc&) {
    SetLastStep(1003);
    return -1;
  }
  return 0;
}
