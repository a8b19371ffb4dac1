// The TRP decoder: file and layer headers, layer sizes, run-length
// pictures and bottom-up DIB layers.
#include "codecs/formats/legacy/QonBGDtrp.h"

#include <cstring>

#include "codecs/formats/legacy/QonBGCodecTexts.h"

namespace {

// Opens a layered picture stream and hands its rows out top row first. DoOpen reads a kind byte
// and that kind's header, fills layers_, then walks the layer headers in order, because a layer's
// position follows from the size of the one before it. BeginDecode picks a layer and either
// unpacks its run lengths into picture_ or leaves its DIB rows in the stream for ReadLine to
// fetch. A kind 'A' picture is unpacked while opening. Everything shares one stream position, so
// code that reads later seeks first.
int32_t Be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

// The bytes are joined as unsigned values, since shifting a high byte into the sign bit of a
// signed int is not well defined. FF FF FF FF comes out as -1.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The most layers a kind 'F' header has room to type (offsets 11 to 98).
constexpr int32_t kMaxKindFLast = 87;

}  // namespace

// ---- QonBGLayerHeader ----

void QonBGLayerHeader::Reset() {
  value[1] = value[2] = value[3] = 0;
  std::memset(text, 0, sizeof text);
  // -1 is also what Parse stores for codes above 50 in a kind 'F' header.
  value[4] = value[5] = value[6] = -1;
  value[7] = 0;
}

void QonBGLayerHeader::Parse(const uint8_t* bytes, bool kindF) {
  // The 60 bytes are three values at offsets 0, 4 and 8, the text at 12 to 43 and four values at
  // 44 to 56. Store must keep the same layout.
  for (int32_t i = 1; i <= 3; ++i) value[i] = Le32(bytes + 4 * (i - 1));
  std::memcpy(text, bytes + 12, sizeof text);
  for (int32_t i = 4; i <= 7; ++i) value[i] = Le32(bytes + 44 + 4 * (i - 4));
  if (!kindF) return;
  if (value[4] > 50) value[4] = -1;
  if (value[5] > 50) value[5] = -1;
  // This range has to be tested before the limit of 50, or these codes would all become -1. 1000
  // turns into -2, 1001 into -3 and 1002 into -4; values of 50 or less, negative ones included,
  // stay as read.
  if (value[6] >= 1000 && value[6] <= 1002) {
    value[6] = -2 - (value[6] - 1000);
  } else if (value[6] > 50) {
    value[6] = -1;
  }
}

// Writes the values as Parse left them, so a folded kind 'F' code comes out folded and not as it
// stood in the file.
void QonBGLayerHeader::Store(uint8_t* bytes) const {
  for (int32_t i = 1; i <= 3; ++i) PutLe32(bytes + 4 * (i - 1), value[i]);
  std::memcpy(bytes + 12, text, sizeof text);
  for (int32_t i = 4; i <= 7; ++i) PutLe32(bytes + 44 + 4 * (i - 4), value[i]);
}

// ---- QonBGDtrp ----

QonBGDtrp::QonBGDtrp(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDtrp::~QonBGDtrp() {
  picture_.reset();
  // The decode ends before the close because EndDecode refuses to work once open_ is false.
  if (decoding_) EndDecode();
  if (open_) Close();
  DoClose();
}

int32_t QonBGDtrp::Open() {
  try {
    return QonBGDecodeBase::Open();
  } catch (...) {
    // A failed allocation while the layer list grows can throw; clearing the state here keeps a
    // half-filled list from passing ValidImage.
    DoClose();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDtrp::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) EndDecode();
  DoClose();
  return 0;
}

int64_t QonBGDtrp::PixelRowsStart(const QonBGTrpLayer& layer) const {
  return layer.position + 60 + GetBitmapInfoBytes(layer.bits, layer.paletteEntries);
}

// Type 4 is the only one that gives 24 bits, so it alone can be run-length coded. An unknown type
// gets 0 bits and no palette instead of an error.
void QonBGDtrp::SetLayerType(QonBGTrpLayer* layer, int32_t type) {
  switch (type) {
    case 0: layer->bits = 1; layer->paletteEntries = 2; break;
    case 1: layer->bits = 4; layer->paletteEntries = 16; break;
    case 2:
    case 3: layer->bits = 8; layer->paletteEntries = 256; break;
    case 4: layer->bits = 24; layer->paletteEntries = 0; break;
    default: layer->bits = 0; layer->paletteEntries = 0; break;
  }
}

int32_t QonBGDtrp::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!ValidImage(image) || resolution < -3 || resolution > 0) return QON_BG_BAD_ARGUMENT;
  const QonBGTrpLayer& l = layers_[static_cast<size_t>(image)];
  if (width) *width = l.width;
  if (height) *height = l.height;
  if (rowBytes) *rowBytes = static_cast<int32_t>(QonBGDibRowBytes(l.width, l.bits));
  if (bits) *bits = l.bits;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGDtrp::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (resolution < -3 || resolution > 0) return QON_BG_BAD_ARGUMENT;
  if (id == QON_BG_PROP_TRP_LAYER_HEADER || id == QON_BG_PROP_TRP_LAYER_POSITION) {
    if (!ValidImage(image)) return QON_BG_BAD_ARGUMENT;
    const QonBGTrpLayer& l = layers_[static_cast<size_t>(image)];
    if (id == QON_BG_PROP_TRP_LAYER_HEADER) {
      // Kind 'A' has no layer headers, so its single layer ends here with -1.
      if (!l.headerRead) return -1;
      // A null out only asks whether the header exists; otherwise out needs room for 60 bytes.
      if (out) l.header.Store(static_cast<uint8_t*>(out));
      return 0;
    }
    if (out == nullptr) return QON_BG_BAD_ARGUMENT;
    // Two 32-bit values are written. Only kind 'G' stores a position; layers of the other kinds
    // answer 0 and 0.
    static_cast<int32_t*>(out)[0] = l.x;
    static_cast<int32_t*>(out)[1] = l.y;
    return 0;
  }
  return QonBGAnswerNameProperty(id, out, item, "trp", "WrenArt[*.trp]");
}

int32_t QonBGDtrp::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (!ValidImage(image) || resolution < -3 || resolution > 0) return QON_BG_BAD_ARGUMENT;
  try {
    // The reset comes first because it sets currentImage_ back to 0.
    ResetDecode();
    const QonBGTrpLayer& l = layers_[static_cast<size_t>(image)];
    currentImage_ = image;
    width_ = l.width;
    height_ = l.height;
    bits_ = l.bits;
    rowBytes_ = static_cast<int32_t>(QonBGDibRowBytes(width_, bits_));
    // Kind 'A' decoded its picture on Open.
    if (kind_ != 'A' && IsRunLength(l)) {
      // The whole layer is unpacked here, so ReadLine only copies from memory. On failure the
      // reset leaves decoding_ false and BeginDecode can be called again.
      if (!SeekTo(RunLengthStart(l)) || !DecodeRunLengths(l.width, l.height)) {
        ResetDecode();
        return -1;
      }
    }
    decoding_ = true;
    line_ = 0;
    return 0;
  } catch (...) {
    ResetDecode();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDtrp::EndDecode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  ResetDecode();
  return 0;
}

int32_t QonBGDtrp::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ < 0 || line_ >= height_) return QON_BG_PAST_END;
  const QonBGTrpLayer& l = layers_[static_cast<size_t>(currentImage_)];
  if (IsRunLength(l)) {
    const int64_t rowBytes = int64_t{width_} * 3;
    std::memcpy(out, picture_.get() + rowBytes * line_, static_cast<size_t>(rowBytes));
  } else {
    // DIB rows are stored bottom row first.
    const int64_t at = PixelRowsStart(l) + int64_t{height_ - line_ - 1} * rowBytes_;
    if (!SeekTo(at)) return -1;
    if (stream_->Read(out, rowBytes_, nullptr) != rowBytes_) return -1;
  }
  // The line advances only after a successful read, so a failed call can be repeated for the same
  // row.
  ++line_;
  return 0;
}

// Positions are computed in 64 bits but the stream takes 32, so a larger one is refused rather
// than cut short.
bool QonBGDtrp::SeekTo(int64_t position) {
  return position >= 0 && position <= INT32_MAX &&
         stream_->Seek(static_cast<int32_t>(position), QON_BG_SEEK_START) == 0;
}

int32_t QonBGDtrp::DoOpen() {
  if (stream_ == nullptr) return QON_BG_NO_STREAM;
  int32_t status = stream_->Seek(0, QON_BG_SEEK_START);
  if (status != 0) return status;
  uint8_t h[100];
  if (stream_->Read(h, 1, nullptr) != 1) return -1;
  kind_ = static_cast<char>(h[0]);
  if (kind_ == 'A') {
    // These 9 bytes are the whole header, which leaves the stream at the first run.
    // DecodeRunLengths below relies on that and does not seek.
    if (stream_->Read(h + 1, 8, nullptr) != 8) return -1;
    QonBGTrpLayer l;
    l.width = Be16(h + 5);
    l.height = Be16(h + 7);
    l.bits = 24;
    layers_.assign(1, l);
    imageCount_ = 1;
    runLength_ = true;
    return DecodeRunLengths(l.width, l.height) ? 0 : -1;
  }
  if (kind_ == 'F') {
    if (stream_->Read(h + 1, 99, nullptr) != 99) return -1;
    // This is the index of the last layer, not a count: 2 means layers 0, 1 and 2 with their types
    // in bytes 11 to 13. At the limit of 87 the last type is byte 98, just before the run-length
    // flag in byte 99.
    const int32_t last = h[10];
    if (last > kMaxKindFLast) return -1;  // no room for the layer types
    runLength_ = h[99] == 0;
    imageCount_ = last;
    dataStart_ = 100;
    layers_.assign(static_cast<size_t>(last) + 1, QonBGTrpLayer{});
    for (int32_t j = 0; j <= last; ++j) {
      QonBGTrpLayer& l = layers_[static_cast<size_t>(j)];
      l.width = Be16(h + 6);
      l.height = Be16(h + 8);
      SetLayerType(&l, h[11 + j]);
    }
    return ReadLayerHeaders();
  }
  if (kind_ == 'G') {
    if (stream_->Read(h + 1, 9, nullptr) != 9) return -1;
    runLength_ = h[2] == 0;
    const int32_t count = Be16(h + 3);
    imageCount_ = count;
    // The table starts at offset 10 with 15 bytes a layer, and layer data begins 15 bytes after
    // its end. Three layers have entries at 10, 25 and 40, and data from 70.
    dataStart_ = 25 + 15 * int64_t{count};
    layers_.assign(static_cast<size_t>(count), QonBGTrpLayer{});
    for (int32_t j = 0; j < count; ++j) {
      uint8_t e[15];
      if (!SeekTo(10 + 15 * int64_t{j}) || stream_->Read(e, 15, nullptr) != 15) return -1;
      QonBGTrpLayer& l = layers_[static_cast<size_t>(j)];
      l.x = Be16(e);
      l.y = Be16(e + 2);
      l.width = Be16(e + 4);
      l.height = Be16(e + 6);
      SetLayerType(&l, e[8]);
    }
    return ReadLayerHeaders();
  }
  return -1;
}

int32_t QonBGDtrp::ReadLayerHeaders() {
  for (int32_t j = 0; j < static_cast<int32_t>(layers_.size()); ++j) {
    if (!GetLayerDataSize(j)) return -1;
  }
  return 0;
}

// Reads layer j's header and sizes its data; false when the header cannot
// be reached or read whole (every later layer would be looked for in the
// wrong place).
bool QonBGDtrp::GetLayerDataSize(int32_t j) {
  QonBGTrpLayer& l = layers_[static_cast<size_t>(j)];
  // Needs the previous layer's dataSize, so layers must be sized in rising order.
  l.position = j == 0 ? dataStart_ : layers_[static_cast<size_t>(j) - 1].position + layers_[static_cast<size_t>(j) - 1].dataSize;
  uint8_t header[QonBGLayerHeader::kBytes];
  if (!SeekTo(l.position) || stream_->Read(header, QonBGLayerHeader::kBytes, nullptr) != QonBGLayerHeader::kBytes)
    return false;
  l.header.Parse(header, kind_ == 'F');
  l.headerRead = true;
  if (IsRunLength(l)) {
    const int64_t start = RunLengthStart(l);
    if (!SeekTo(start)) return false;
    // No length is stored for run-length data, so chunks are counted up to and including the one
    // with count 0, or to the end of the stream. Two runs and an end chunk give 60 + 12 = 72
    // bytes, or 112 in kind 'G' with its 40 extra bytes.
    int64_t chunks = 0;
    uint8_t chunk[4];
    while (stream_->Read(chunk, 4, nullptr) == 4) {
      ++chunks;
      if (chunk[0] == 0) break;
    }
    l.dataSize = start - l.position + 4 * chunks;
  } else {
    // Must agree with PixelRowsStart, or the next layer would be looked for in the wrong place.
    l.dataSize = 60 + GetBitmapInfoBytes(l.bits, l.paletteEntries) +
                 int64_t{l.height} * QonBGDibRowBytes(l.width, l.bits);
  }
  return true;
}

// Expects the stream to stand at the first run. The buffer starts zeroed, so pixels after an early
// end chunk stay 0.
bool QonBGDtrp::DecodeRunLengths(int32_t width, int32_t height) {
  picture_.reset();
  const int64_t pixels = int64_t{width} * height;
  picture_ = QonBGAllocZeroed(pixels * 3);
  if (!picture_) return false;
  uint8_t* p = picture_.get();
  int64_t filled = 0;
  while (filled < pixels) {
    uint8_t chunk[4];
    if (stream_->Read(chunk, 4, nullptr) != 4) return false;
    if (chunk[0] == 0) break;
    // A chunk is a count and three colour bytes, written in reverse: 5, 1, 2, 3 fills five pixels
    // with 3, 2, 1. A run longer than the space left is cut at the end of the picture.
    for (int32_t i = 0; i < chunk[0] && filled < pixels; ++i, ++filled) {
      *p++ = chunk[3];
      *p++ = chunk[2];
      *p++ = chunk[1];
    }
  }
  return true;
}

void QonBGDtrp::DoClose() {
  layers_.clear();
  dataStart_ = 0;
  ResetDecode();
  open_ = false;
}

// Leaves picture_ alone, because BeginDecode calls this first and a kind 'A' picture is unpacked
// only once, on opening.
int32_t QonBGDtrp::ResetDecode() {
  currentImage_ = 0;
  line_ = 0;
  decoding_ = false;
  return 0;
}

int32_t QonBGDtrp::GetPaletteCount(int32_t image, int32_t resolution) {
  if (!open_) return -1;
  if (!ValidImage(image) || resolution < -3 || resolution > 0) return QON_BG_BAD_ARGUMENT;
  return layers_[static_cast<size_t>(image)].paletteEntries;
}

int32_t QonBGDtrp::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!ValidImage(image) || resolution < -3 || resolution > 0 || out == nullptr) return QON_BG_BAD_ARGUMENT;
  const QonBGTrpLayer& l = layers_[static_cast<size_t>(image)];
  if (l.paletteEntries == 0) return 0;
  // The palette follows the 60-byte layer header and a 40-byte bitmap header. It takes four bytes
  // an entry, so out needs 1024 bytes for an 8-bit layer.
  if (!SeekTo(l.position + 100)) return -1;
  const int32_t bytes = 4 * l.paletteEntries;
  return stream_->Read(out, bytes, nullptr) == bytes ? 0 : -1;
}
