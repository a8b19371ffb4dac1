// The JFIF writer with its JFXX thumbnail, and its codec-layer encoder.
#include "codecs/formats/jpeg/QonB_EjpgJFXX.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/formats/jpeg/QonBGEjpgv6.h"

// Compresses 24-bit lines to JPEG in memory and, on Close, sends the result to an output storage,
// with a thumbnail segment when one was asked for. The calls run Open, SetImageFormat and the
// other setters, BeginEncode, one WriteLine per row, EndEncode, Close. BeginEncode fixes the
// thumbnail size, WriteLine feeds the row to both compressor and shrinker, and WriteOutput codes
// the shrunk picture and merges it. The codec-layer class forwards to this writer through a
// storage wrapped round its stream. Destroying an open writer frees its buffers and writes
// nothing.
QonB_EjpgJFXX::~QonB_EjpgJFXX() { FreeAll(); }

// Users go before what they use: the compressor holds the sink and the sink holds the memory.
// Nulling the pointers lets Close and the destructor both call this.
void QonB_EjpgJFXX::FreeAll() {
  delete compressor_;
  compressor_ = nullptr;
  delete sink_;
  sink_ = nullptr;
  delete memory_;
  memory_ = nullptr;
  delete scaler_;
  scaler_ = nullptr;
}

int32_t QonB_EjpgJFXX::Open() {
  if (open_) return -1;
  FreeAll();
  // Each object needs the one before it, so a null compressor_ covers a failure of any of the
  // three.
  memory_ = new (std::nothrow) QonZStorageMemoryWrite;
  if (memory_) sink_ = new (std::nothrow) QonB_JpegFIOZStorage(memory_);
  if (sink_) compressor_ = new (std::nothrow) QonBJpegCompressor(sink_);
  if (compressor_ == nullptr) {
    FreeAll();
    return -5;
  }
  int32_t status = compressor_->Start();
  if (status != 0) {
    FreeAll();
    return status;
  }
  boxWidth_ = boxHeight_ = 160;
  canvasWidth_ = canvasHeight_ = 160;
  quality_ = 75;
  thumbQuality_ = 75;
  letterbox_ = false;
  red_ = green_ = blue_ = 0;
  exact_ = true;
  width_ = height_ = bits_ = extra_ = linesWritten_ = rowBytes_ = 0;
  horizontal_ = vertical_ = unitMode_ = 0;
  encoding_ = false;
  open_ = true;
  return 0;
}

int32_t QonB_EjpgJFXX::Close() {
  if (!open_) return -1;
  // open_ stays true and the buffers stay alive until WriteOutput has run, because it checks the
  // one and reads the others.
  int32_t status = compressor_->Close();
  if (status == 0) status = WriteOutput();
  open_ = false;
  encoding_ = false;
  FreeAll();
  return status;
}

int32_t QonB_EjpgJFXX::SetImageFormat(int32_t width, int32_t height, int32_t bits, int32_t extra) {
  if (!open_) return -1;
  if (bits != 24 || extra != 0) return -2;
  int32_t status = compressor_->SetImageSize(width, height, bits);
  width_ = width;
  height_ = height;
  bits_ = bits;
  extra_ = extra;
  // Rows are padded to four bytes: width 5 gives 15, rounded up to 16. The 64-bit product keeps a
  // large width from overflowing before the rounding.
  rowBytes_ = static_cast<int32_t>((static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3});
  return status;
}

int32_t QonB_EjpgJFXX::GetImageFormat(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                      int32_t* extra) {
  if (!open_) return -1;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = bits_;
  if (extra) *extra = extra_;
  return 0;
}

int32_t QonB_EjpgJFXX::WriteLine(const uint8_t* line) {
  if (!open_ || !encoding_) return -1;
  int32_t status = compressor_->WriteLine(line);
  if (status == 0 && scaler_) status = scaler_->PutLine(line);
  ++linesWritten_;
  return status;
}

int32_t QonB_EjpgJFXX::BeginEncode() {
  if (!open_ || encoding_) return -1;
  // Quality and density reach the compressor only here, so setting them later does not alter the
  // main image.
  compressor_->SetQuality(quality_);
  compressor_->SetDensity(unitMode_, horizontal_, vertical_);
  int32_t status = compressor_->StartCompress();
  if (status != 0) return status;
  linesWritten_ = 0;
  delete scaler_;
  scaler_ = nullptr;
  ComputeThumbnailSize();
  // A very flat picture can shrink to nothing: 5000 x 10 in a 160 box divides by 31.25, which
  // leaves height 0, and the file is written without a thumbnail.
  if (thumbWidth_ > 0 && thumbHeight_ > 0) {
    scaler_ = new (std::nothrow) QonB_Thumbnail;
    if (scaler_ == nullptr) return -5;
    if (scaler_->Begin(width_, height_, thumbWidth_, thumbHeight_) < 1) return -3;
  }
  encoding_ = true;
  return 0;
}

int32_t QonB_EjpgJFXX::EndEncode() {
  if (!open_ || !encoding_) return -1;
  int32_t status = compressor_->FinishCompress();
  encoding_ = false;
  return status;
}

int32_t QonB_EjpgJFXX::SetQuality(int32_t value) {
  if (!open_) return -1;
  quality_ = value;
  return 0;
}

int32_t QonB_EjpgJFXX::SetThumbnailBox(int32_t width, int32_t height) {
  if (!open_) return -1;
  boxWidth_ = width;
  boxHeight_ = height;
  return 0;
}

int32_t QonB_EjpgJFXX::SetThumbnailQuality(int32_t value) {
  if (!open_) return -1;
  thumbQuality_ = value;
  return 0;
}

int32_t QonB_EjpgJFXX::SetThumbnailFit(bool letterbox, uint8_t red, uint8_t green, uint8_t blue) {
  if (!open_) return -1;
  letterbox_ = letterbox;
  red_ = red;
  green_ = green;
  blue_ = blue;
  return 0;
}

int32_t QonB_EjpgJFXX::SetThumbnailExact(bool exact) {
  if (!open_) return -1;
  exact_ = exact;
  return 0;
}

int32_t QonB_EjpgJFXX::SetDensity(int32_t horizontal, int32_t vertical, int32_t unitMode) {
  if (!open_) return -1;
  horizontal_ = horizontal;
  vertical_ = vertical;
  unitMode_ = unitMode;
  return 0;
}

// Picks one divisor for both sides, so the proportions hold. For 1600 x 800 in a 160 x 160 box, sx
// is 10 and sy is 5: fill takes 5 and gives 320 x 160, fitting takes 10 and gives 160 x 80.
void QonB_EjpgJFXX::ComputeThumbnailSize() {
  thumbWidth_ = thumbHeight_ = 0;
  if (boxWidth_ <= 0 || boxHeight_ <= 0) return;
  canvasWidth_ = boxWidth_;
  canvasHeight_ = boxHeight_;
  double sx = static_cast<double>(width_) / boxWidth_;
  double sy = static_cast<double>(height_) / boxHeight_;
  // A divisor below 1 would enlarge, so a picture smaller than the box keeps its size.
  if (sx < 1.0) sx = 1.0;
  if (sy < 1.0) sy = 1.0;
  double s;
  if (!letterbox_ && !exact_) {
    // Fill: the picture covers the canvas and is cut around its centre.
    s = static_cast<int64_t>(width_ / sy) <= boxWidth_ ? sx : sy;
  } else {
    s = static_cast<int64_t>(width_ / sy) > boxWidth_ ? sx : sy;
  }
  thumbWidth_ = static_cast<int32_t>(width_ / s);
  thumbHeight_ = static_cast<int32_t>(height_ / s);
  // Exact mode trims the canvas to the picture, which leaves no border to paint; it also rules out
  // filling above.
  if (exact_) {
    canvasWidth_ = thumbWidth_;
    canvasHeight_ = thumbHeight_;
  }
}

int32_t QonB_EjpgJFXX::EncodeThumbnail(QonB_JpegFIO* sink, const uint8_t* pixels, int32_t quality) {
  int64_t canvasRow = (int64_t{canvasWidth_} * 3 + 3) & ~int64_t{3};
  int64_t thumbRow = (int64_t{thumbWidth_} * 3 + 3) & ~int64_t{3};
  auto* canvas = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(canvasRow * canvasHeight_)));
  if (canvas == nullptr) return -5;
  // Positive offsets cut the picture, negative ones leave a border. With 320 on a canvas of 160,
  // dx is 80 and column 0 shows picture column 80; with height 80 on 160, dy is -40 and the
  // picture starts at row 40.
  int32_t dx = (thumbWidth_ - canvasWidth_) / 2;
  int32_t dy = (thumbHeight_ - canvasHeight_) / 2;
  for (int32_t y = 0; y < canvasHeight_; ++y) {
    uint8_t* out = canvas + canvasRow * y;
    int32_t ty = y + dy;
    for (int32_t x = 0; x < canvasWidth_; ++x, out += 3) {
      int32_t tx = x + dx;
      if (tx >= 0 && tx < thumbWidth_ && ty >= 0 && ty < thumbHeight_) {
        std::memcpy(out, pixels + thumbRow * ty + tx * 3, 3);
      } else {
        out[0] = blue_;
        out[1] = green_;
        out[2] = red_;
      }
    }
  }
  QonBJpegCompressor compressor(sink);
  int32_t status = compressor.Start();
  if (status == 0) status = compressor.SetImageSize(canvasWidth_, canvasHeight_, 24);
  if (status == 0) {
    compressor.SetQuality(quality);
    status = compressor.StartCompress();
  }
  for (int32_t y = 0; status == 0 && y < canvasHeight_; ++y) status = compressor.WriteLine(canvas + canvasRow * y);
  if (status == 0) status = compressor.FinishCompress();
  // Close runs after a failure too, but its status counts only if nothing failed earlier.
  int32_t closed = compressor.Close();
  if (status == 0) status = closed;
  std::free(canvas);
  return status;
}

int32_t QonB_EjpgJFXX::WriteOutput() {
  if (!open_ || memory_ == nullptr || output_ == nullptr) return -1;
  memory_->Shrink();
  // The sink reads at the storage's current position and its OpenRead does not seek, so the
  // rewrite needs this rewind.
  memory_->Seek(0, QON_SEEK_BEGIN);
  if (scaler_ == nullptr) {
    int32_t size = memory_->GetSize();
    if (size < 1) return -1;
    // The whole stream reaches the output or the write fails.
    if (QonZStorageWriteExact(output_, memory_->GetData(), size) != 0) return -1;
    return 0;
  }
  int32_t q = thumbQuality_ < 0 ? quality_ : thumbQuality_;
  uint8_t* pixels = scaler_->End();
  if (pixels == nullptr) return -1;
  QonZStorageMemoryWrite thumb;
  int32_t size = 0;
  int32_t status = 0;
  // Codes the thumbnail again at lower quality until it fits: from 75 it tries 55, 35, 15 and 0,
  // then gives up. The storage is emptied each time so that no bytes of a longer attempt remain.
  for (;;) {
    thumb.SetSize(0);
    thumb.Seek(0, QON_SEEK_BEGIN);
    QonB_JpegFIOZStorage thumbSink(&thumb);
    status = EncodeThumbnail(&thumbSink, pixels, q);
    if (status != 0) break;
    size = thumb.GetSize();
    if (size <= QON_JFXX_MAX_THUMBNAIL) break;
    if (q <= 0) {
      status = -4;
      break;
    }
    q = q - 20 < 0 ? 0 : q - 20;
  }
  std::free(pixels);
  if (status != 0) return status;
  auto* segment = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 6));
  if (segment == nullptr) return -5;
  // The identifier with its terminating zero, then extension code 0x10 for a JPEG-coded thumbnail.
  // At the limit, 65525 + 6 plus the two length bytes makes 65533, within the segment's 16-bit
  // length.
  std::memcpy(segment, "JFXX\0\x10", 6);
  std::memcpy(segment + 6, thumb.GetData(), static_cast<size_t>(size));
  QonB_JpegFIOZStorage out(output_), in(memory_);
  status = RewriteJpegWithApp0(JpegRewriteRequest{&out, &in, segment, size + 6});
  std::free(segment);
  return status;
}

int16_t QonBGEjpgJFXXStorage::Write(const void* src, int32_t* length) {
  if (length == nullptr || stream_ == nullptr) return -1;
  int32_t written = stream_->Write(static_cast<const uint8_t*>(src), *length);
  if (written <= 0) {
    *length = 0;
    return -1;
  }
  *length = written;
  return 0;
}

// inner_ keeps the address of storage_, so storage_ must stay declared before it: built first,
// destroyed last.
QonBGEjpgJFXX::QonBGEjpgJFXX(QonBGFioBase* stream) : stream_(stream), storage_(stream), inner_(&storage_) {}

QonBGEjpgJFXX::~QonBGEjpgJFXX() = default;

int32_t QonBGEjpgJFXX::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t) {
  // Only image 0 exists here, and ids outside 2 to 5 are refused.
  if (image != 0 || id < 2 || id > 5) return -1;
  if (id == QON_BG_PROP_RESOLUTION) return 0;
  return QonBGJpegTextProperty(id, out, item);
}
