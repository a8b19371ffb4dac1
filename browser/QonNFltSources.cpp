// The source nodes of the thumbnail chain.
#include "browser/QonNFltSources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageCacheBlock.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonE/server/QonEImageServer.h"
#include "browser/QonNImageFunctions.h"
#include "codecs/formats/access/QonBGIORDerive.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJYCbCrWriter.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

// General refusal or failure status. Some methods use further negative values beside it: -2 when
// there is nothing to open, -3 when the line reader of a tiled image can't be had, -4 when an open
// node has lost its object.
constexpr int16_t kFail = -1;
// DecodeNext may work through markers without delivering a line; this many
// calls in a row without one end the image.
constexpr int32_t kIdleDecodeLimit = 1 << 16;
// The most the decoded-line ring of QonNFltJpegRead2 may take.
constexpr int64_t kMaxRingBytes = int64_t(256) << 20;

// A 40-byte top-down header of width x height at bits per pixel, with the
// image size bytesPerLine x height (saturated to 32 bits).
void FillHeader(plat::BitmapInfoHeader* h, int32_t width, int32_t height, int32_t bits, int32_t bytesPerLine) {
  std::memset(h, 0, sizeof *h);
  h->size = 40;
  h->width = width;
  // The negative height marks the bitmap as top-down, matching the order in which the nodes
  // deliver their lines.
  h->height = -height;
  h->planes = 1;
  h->bitCount = uint16_t(bits);
  h->compression = plat::kBitmapRgb;
  // The product is taken in 64 bits and capped before the cast, so an image above 4 GiB reports
  // UINT32_MAX instead of a small wrapped size.
  h->sizeImage = uint32_t(std::min<int64_t>(QonNImageBytes(bytesPerLine, height), UINT32_MAX));
}

bool MakeInfoBlock(QonZBuffer<uint8_t>* info, int32_t width, int32_t height, int32_t bits, int32_t bytesPerLine) {
  if (!info->Alloc(40, true)) return false;
  FillHeader(reinterpret_cast<plat::BitmapInfoHeader*>(info->GetData()), width, height, bits, bytesPerLine);
  return true;
}

// Copies the stored 40-byte header only. It fails without touching out when no header has been
// made or when Release has emptied it.
int16_t CopyInfo(const QonZBuffer<uint8_t>& info, plat::BitmapInfo* out) {
  if (!out || !info.GetData() || info.GetCount() < 40) return kQonNFail;
  std::memcpy(out, info.GetData(), 40);
  return 0;
}

uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// ---- QonNFltStorage ------------------------------------------------------

QonNFltStorage::QonNFltStorage() = default;

QonNFltStorage::~QonNFltStorage() {
  if (open_) Release();
  ReleaseChain();
}

// Opens storage through a reader and loads image 0. With cached set, the node puts its own block
// cache in front of the caller's storage and reads through that; otherwise it only borrows the
// storage. A refused open returns the reader's status and leaves the node closed and empty, so
// Open can be tried again.
int16_t QonNFltStorage::Open(QonZStorage* storage, int32_t formatCode, bool cached) {
  if (open_) return kFail;
  if (!storage) return kFail;
  QonZStorage* source = storage;
  if (cached) {
    auto* cache = new (std::nothrow) QonZStorageCacheBlock(storage, kQonNStorageCacheBlockSize, kQonNStorageCacheBlocks);
    if (!cache) return kFail;
    storage_ = cache;
    ownsStorage_ = 1;
    source = cache;
  } else {
    storage_ = storage;
    ownsStorage_ = 0;
  }
  reader_ = new (std::nothrow) QonBGIOR24;
  ownsReader_ = 1;
  int16_t status = reader_ ? reader_->OpenStorage(source, formatCode, QonNGetReaderChooser()) : kFail;
  if (status == 0) status = reader_->LoadImage(0);
  if (status != 0) {
    // The reader goes first because it still refers to the storage or cache that is deleted after
    // it.
    if (reader_) reader_->Close();
    delete reader_;
    reader_ = nullptr;
    ownsReader_ = 0;
    if (ownsStorage_) delete storage_;
    storage_ = nullptr;
    ownsStorage_ = 0;
    return status;
  }
  open_ = 1;
  return 0;
}

// Unlike the other Release methods here, this one returns 0 on a closed node too. The reader is
// closed and deleted before the cache it reads from, and the caller's own storage is left alone
// because ownsStorage_ is 0 for it.
int16_t QonNFltStorage::Release() {
  if (reader_) {
    reader_->Close();
    if (ownsReader_) delete reader_;
  }
  reader_ = nullptr;
  ownsReader_ = 0;
  if (ownsStorage_) delete storage_;
  storage_ = nullptr;
  ownsStorage_ = 0;
  open_ = 0;
  QonNFilter::Release();
  return 0;
}

int16_t QonNFltStorage::GetInfo(plat::BitmapInfo* out) {
  if (!open_ || !out) return kQonNFail;
  return reader_->FillBitmapInfo(out);
}

// A short read is not a failure: got holds the lines that arrived and the line counter moves by
// just that many. Null is returned only when no line came or the node is closed.
uint8_t* QonNFltStorage::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (got) *got = 0;
  if (!open_) return nullptr;
  int32_t n = 0;
  uint8_t* result = reader_->ReadLines(count, &n, buffer);
  if (got) *got = n;
  if (n > 0) AdvanceLine(n);
  return n > 0 ? result : nullptr;
}

int64_t QonNFltStorage::GetImageBytes() { return QonNImageBytes(GetStride(), GetHeight()); }
// reader_ is null while the node is closed, so open_ is tested first and a closed node reports a
// size of 0.
int32_t QonNFltStorage::GetHeight() { return open_ ? reader_->GetHeight() : 0; }
int32_t QonNFltStorage::GetWidth() { return open_ ? reader_->GetWidth() : 0; }
int32_t QonNFltStorage::GetStride() { return open_ ? reader_->GetBytesPerLine() : 0; }

// Chooses a format code from the file name's extension alone, without looking at the content. -2
// means unknown; 0 is a valid code (bmp), so callers must not test for zero as a failure.
int32_t QonNFltStorage::GetFormatCode(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: in "scan.v2/page" the dot is at 4 and the
  // slash at 7, so the name has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -2;
  std::string ext = fileName.substr(dot + 1);
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 127 can have.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif") return 1;
  if (ext == "tif" || ext == "tiff") return 18;
  if (ext == "bmp") return 0;
  return -2;
}

// ---- QonNFltRectSource ---------------------------------------------------

int16_t QonNFltRectSource::GetInfo(plat::BitmapInfo* out) { return CopyInfo(info_, out); }

// Takes the size from the node's own getters, so the rectangle and, where the stride depends on
// it, the output depth must be set before this is called.
bool QonNFltRectSource::MakeInfo(int32_t bits) {
  return MakeInfoBlock(&info_, GetWidth(), GetHeight(), bits, GetStride());
}

// ---- QonNFltTccb ---------------------------------------------------------

QonNFltTccb::QonNFltTccb() = default;

QonNFltTccb::~QonNFltTccb() {
  if (open_) Release();
  ReleaseChain();
}

// Stores the image and the rectangle and makes the header at once, so GetInfo can answer before
// Open. With neither an image nor a rectangle the rectangle becomes empty, which Open refuses with
// -2.
void QonNFltTccb::SetTccb(QonZTccb* tccb, const QonZRect* rect) {
  tccb_ = tccb;
  if (rect) rect_ = *rect;
  else if (tccb) tccb->GetRect(&rect_);
  else rect_ = QonZRect(0, 0, 0, 0);
  MakeInfo(32);
}

// A null tccb means "use what SetTccb stored", and rect is then ignored; Rewind depends on this to
// reopen the same rectangle.
int16_t QonNFltTccb::Open(QonZTccb* tccb, const QonZRect* rect) {
  if (open_) return kFail;
  if (tccb) SetTccb(tccb, rect);
  if (!tccb_ || rect_.right <= rect_.left || rect_.bottom <= rect_.top) return -2;
  // Release empties the header block, so a reopening has to make it again.
  if (!info_.GetData()) MakeInfo(32);
  lines_ = tccb_->OpenSequential(rect_, false, 0, 0, 0x11, nullptr, nullptr);
  if (!lines_) return -3;
  open_ = 1;
  SetLine(0);
  return 0;
}

// Copies line by line until count is reached or the reader runs out. The buffer must hold count
// times the stride, and the offset is computed in 64 bits so that large bands don't overflow.
uint8_t* QonNFltTccb::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  int32_t n = 0;
  if (open_ && lines_ && buffer && count > 0) {
    const int32_t stride = GetStride();
    while (n < count) {
      const uint8_t* line = lines_->ReadLine();
      if (!line) break;
      std::memcpy(buffer + int64_t(n) * stride, line, size_t(stride));
      ++n;
    }
  }
  if (got) *got = n;
  AdvanceLine(n);
  return n > 0 ? buffer : nullptr;
}

// The sequential reader is only read forwards here, so going back means closing it and opening a
// new one. Release keeps tccb_ and rect_, which is what makes the reopening possible.
int16_t QonNFltTccb::Rewind() {
  if (open_) Release();
  SetLine(0);
  return Open(nullptr, nullptr);
}

int16_t QonNFltTccb::Release() {
  if (!open_) return kFail;
  if (!tccb_ || !lines_) return -4;
  QonZTccb::CloseSequential(lines_);
  lines_ = nullptr;
  info_.Alloc(0, true);
  open_ = 0;
  return 0;
}

int16_t QonNFltTccb::GetClassName(char* out) {
  if (out) std::strcpy(out, "QonNFltTccb");
  return 0;
}

// Lines are skipped by reading them and dropping the result; the count returned is smaller than n
// when the image ends first.
int32_t QonNFltTccb::SkipLines(int32_t n) {
  if (!open_ || !lines_) return 0;
  int32_t k = 0;
  while (k < n && lines_->ReadLine()) ++k;
  AdvanceLine(k);
  return k;
}

// ---- QonNFltImageServer --------------------------------------------------

QonNFltImageServer::QonNFltImageServer() = default;

QonNFltImageServer::~QonNFltImageServer() {
  if (open_) Release();
  ReleaseChain();
}

// Rounds the line up to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes, and (15 + 3) & ~3
// gives 16.
int32_t QonNFltImageServer::GetStride() { return int32_t((int64_t(GetWidth()) * outputBits_ / 8 + 3) & ~int64_t(3)); }

// Accepts a server delivering 32 or 64 bits per pixel and an output of 24 or 32. A null server
// falls back to the stored one, and -2 is returned if there is none either.
int16_t QonNFltImageServer::Open(QonEImageServer* server, int32_t outputBits) {
  if (open_) return kFail;
  if (server) server_ = server;
  if (!server_) return -2;
  if (outputBits != 24 && outputBits != 32) return kFail;
  // From here on the server's rectangle is begun, so each later failure has to call EndRect before
  // it returns; after success Release does it.
  if (server_->BeginRect(nullptr, nullptr) != 0) return kFail;
  const int32_t bits = server_->GetBitsPerPixel();
  QonZRect rect;
  if ((bits != 32 && bits != 64) || server_->GetRect(&rect) != 0 || rect.right <= rect.left ||
      rect.bottom <= rect.top || int64_t(rect.right) - rect.left > (INT32_MAX / 8) - 4) {
    server_->EndRect();
    return kFail;
  }
  serverBits_ = bits;
  outputBits_ = outputBits;
  rect_ = rect;
  if (outputBits_ != serverBits_ && !conversion_.Alloc(GetWidth() * serverBits_ / 8, true)) {
    server_->EndRect();
    return kFail;
  }
  if (!MakeInfo(outputBits_)) {
    server_->EndRect();
    return kFail;
  }
  open_ = 1;
  SetLine(0);
  return 0;
}

// Delivers lines in the output depth, converting through conversion_ when the server's depth
// differs. A server error ends the loop, and the lines finished before it are still returned and
// counted.
uint8_t* QonNFltImageServer::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  int32_t n = 0;
  // A server is never asked for a line past its rectangle.
  count = std::min(count, GetHeight() - GetLine());
  if (open_ && server_ && buffer && count > 0) {
    const int32_t stride = GetStride(), width = GetWidth();
    for (; n < count; ++n) {
      uint8_t* line = buffer + int64_t(n) * stride;
      // With equal depths the server writes straight into the caller's buffer and conversion_ is
      // not needed, which is why Open doesn't allocate it in that case.
      if (outputBits_ == serverBits_) {
        if (server_->ReadLine(line) != 0) break;
        continue;
      }
      const uint8_t* in = conversion_.GetData();
      if (server_->ReadLine(conversion_.GetData()) != 0) break;
      // The depths differ here, so a 32-bit server means 24-bit output: the first three bytes of
      // each pixel are kept and the fourth is dropped.
      if (serverBits_ == 32) {
        for (int32_t x = 0; x < width; ++x) {
          line[3 * x] = in[4 * x];
          line[3 * x + 1] = in[4 * x + 1];
          line[3 * x + 2] = in[4 * x + 2];
        }
      } else if (outputBits_ == 24) {
        for (int32_t x = 0; x < width; ++x) {
          // From 8 bytes per pixel the odd ones are kept. In little-endian 16-bit samples these
          // are the high bytes, so 0x1234 becomes 0x12.
          line[3 * x] = in[8 * x + 1];
          line[3 * x + 1] = in[8 * x + 3];
          line[3 * x + 2] = in[8 * x + 5];
        }
      } else {
        for (int32_t x = 0; x < width; ++x) {
          line[4 * x] = in[8 * x + 1];
          line[4 * x + 1] = in[8 * x + 3];
          line[4 * x + 2] = in[8 * x + 5];
          line[4 * x + 3] = in[8 * x + 7];
        }
      }
    }
  }
  if (got) *got = n;
  AdvanceLine(n);
  return n > 0 ? buffer : nullptr;
}

// The server pointer is saved first because Release clears server_. On a node that was already
// released the pointer is null and Open returns -2.
int16_t QonNFltImageServer::Rewind() {
  QonEImageServer* server = server_;
  const int32_t bits = outputBits_;
  if (open_) Release();
  SetLine(0);
  return Open(server, bits);
}

// The node is closed and forgets the server whatever EndRect answers; the status only passes that
// answer on.
int16_t QonNFltImageServer::Release() {
  if (!open_) return kFail;
  if (!server_) return -4;
  const int16_t status = server_->EndRect();
  open_ = 0;
  server_ = nullptr;
  info_.Alloc(0, true);
  conversion_.Alloc(0, true);
  return status;
}

int16_t QonNFltImageServer::GetClassName(char* out) {
  if (out) std::strcpy(out, "QonNFltImageServer");
  return 0;
}

// Reads the lines into a scratch row and discards them. The row is sized by the server's depth,
// not the output's, because ReadLine writes unconverted pixels. The request is cut to the lines
// left, so the server is not read past its rectangle.
int32_t QonNFltImageServer::SkipLines(int32_t n) {
  if (!open_ || !server_) return 0;
  n = std::min(n, GetHeight() - GetLine());
  if (n <= 0) return 0;
  QonZBuffer<uint8_t> scratch;
  if (!scratch.Alloc(GetWidth() * serverBits_ / 8, true)) return 0;
  int32_t k = 0;
  while (k < n && server_->ReadLine(scratch.GetData()) == 0) ++k;
  AdvanceLine(k);
  return k;
}

// ---- QonNFltJpegBase -----------------------------------------------------

QonNFltJpegBase::QonNFltJpegBase() = default;

QonNFltJpegBase::~QonNFltJpegBase() {
  if (open_) Release();
  Drop();
  ReleaseChain();
}

// The decoder only borrows the sink, so that pointer is cleared before anything is freed. The sink
// in turn was built from the header and goes before it. Calling this on an empty node does nothing
// harmful, so failure paths and destructors can both use it.
void QonNFltJpegBase::Drop() {
  if (decoder_) decoder_->sink = nullptr;
  decoder_.reset();
  sink_.reset();
  header_.reset();
  bytesPerLine_ = 0;
}

// Attaches a decoder, reads the header and lets the derived class choose the line format through
// MakeSink, which must also set a positive line size. Only YCbCr images with a positive size are
// accepted. A QonBHError thrown on the way is turned into kFail.
int16_t QonNFltJpegBase::Open(QonZStorage* storage) {
  if (open_) return kFail;
  if (!storage) return kFail;
  bool ok = false;
  try {
    decoder_.reset(new (std::nothrow) QonBHJpegReadStorage());
    header_.reset(new (std::nothrow) QonBHJImageInfo());
    ok = decoder_ && header_ && decoder_->Attach(storage, 1) && decoder_->ReadHeader(header_.get(), false) &&
         header_->colourKind == QON_JPEG_COLOUR_YCBCR && header_->width > 0 && header_->height > 0;
    if (ok) {
      sink_.reset(MakeSink(header_.get(), &bytesPerLine_));
      ok = sink_ != nullptr && bytesPerLine_ > 0;
    }
  } catch (const QonBHError&) {
    ok = false;
  }
  if (!ok) {
    // Detaching has to come before Drop, which destroys the decoder.
    if (decoder_ && decoder_->attached) decoder_->Detach();
    Drop();
    return kFail;
  }
  // The header pass has already read from the storage, so it is rewound before decoding starts.
  // The sink is connected only once the header is known, since it is built from it.
  decoder_->RewindStorage();
  decoder_->sink = sink_.get();
  open_ = 1;
  SetLine(0);
  return 0;
}

int32_t QonNFltJpegBase::GetHeight() { return header_ ? header_->height : 0; }
int32_t QonNFltJpegBase::GetWidth() { return header_ ? header_->width : 0; }

int16_t QonNFltJpegBase::GetInfo(plat::BitmapInfo* out) {
  if (!out || !header_) return kQonNFail;
  FillHeader(&out->header, GetWidth(), GetHeight(), 24, bytesPerLine_);
  return 0;
}

// Decodes until one more line has been delivered. Success is judged by linesDelivered, not by
// DecodeNext's result alone: a call that returns false but has still delivered a line counts as a
// line.
bool QonNFltJpegBase::DecodeLine(uint8_t* line) {
  if (!open_ || !decoder_) return false;
  const int32_t before = decoder_->linesDelivered;
  for (int32_t idle = 0; idle < kIdleDecodeLimit; ++idle) {
    if (!decoder_->DecodeNext(line)) return decoder_->linesDelivered != before;
    if (decoder_->linesDelivered != before) return true;
  }
  return false;
}

// Lines are placed bytesPerLine_ apart, the size MakeSink reported, so the buffer must hold count
// times that. Decoding stops at the first line that can't be delivered and the earlier ones are
// kept.
uint8_t* QonNFltJpegBase::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  int32_t n = 0;
  if (open_ && buffer) {
    while (n < count && DecodeLine(buffer + int64_t(n) * bytesPerLine_)) ++n;
  }
  if (got) *got = n;
  AdvanceLine(n);
  return n > 0 ? buffer : nullptr;
}

int16_t QonNFltJpegBase::Release() {
  if (!open_) return kFail;
  if (decoder_) decoder_->Detach();
  Drop();
  open_ = 0;
  return 0;
}

QonBHJImageWriter* QonNFltJpegRead::MakeSink(const QonBHJImageInfo* header, int32_t* bytesPerLine) {
  // Adds 3 to the 3 bytes per pixel and clears the low two bits, which rounds the line up to 4
  // bytes: width 5 gives 18 & ~3 = 16, width 4 gives 15 & ~3 = 12.
  const int64_t line = ((int64_t(header->width) + 1) * 3) & ~int64_t(3);
  if (line > INT32_MAX) return nullptr;
  *bytesPerLine = int32_t(line);
  return new (std::nothrow) QonBHJDIBWriter(header);
}

QonBHJImageWriter* QonNFltJpegReadYCbCr::MakeSink(const QonBHJImageInfo* header, int32_t* bytesPerLine) {
  // The line size comes from the sink itself because a line holds three planes one after another,
  // not pixels. If the sink can't be made, the null result makes Open fail.
  auto* sink = new (std::nothrow) QonBHJYCbCrWriter(header);
  if (sink) *bytesPerLine = sink->GetRowBytes();
  return sink;
}

// Reports how many luma samples share one chroma sample in each direction. The vertical steps are
// 1, so a reader takes chroma from every decoded line; the horizontal ones come from the sink, or
// are 1 without it.
void QonNFltJpegReadYCbCr::GetSampling(int32_t* cbVertical, int32_t* cbHorizontal, int32_t* crVertical,
                                       int32_t* crHorizontal) const {
  const auto* sink = static_cast<const QonBHJYCbCrWriter*>(GetSink());
  if (cbVertical) *cbVertical = 1;
  if (crVertical) *crVertical = 1;
  if (cbHorizontal) *cbHorizontal = sink ? sink->cbDivisor : 1;
  if (crHorizontal) *crHorizontal = sink ? sink->crDivisor : 1;
}

int32_t QonNFltJpegReadYCbCr::GetCbOffset() const {
  const auto* sink = static_cast<const QonBHJYCbCrWriter*>(GetSink());
  return sink ? sink->paddedWidth : 0;
}

// A line is the padded luma, then Cb, then Cr. With a padded width of 16 and a Cb divisor of 2, Cb
// starts at 16 and Cr at 16 + 8 = 24.
int32_t QonNFltJpegReadYCbCr::GetCrOffset() const {
  const auto* sink = static_cast<const QonBHJYCbCrWriter*>(GetSink());
  return sink ? sink->paddedWidth + sink->paddedWidth / sink->cbDivisor : 0;
}

// ---- QonNFltJpegRead2 ----------------------------------------------------

QonNFltJpegRead2::QonNFltJpegRead2() = default;

QonNFltJpegRead2::~QonNFltJpegRead2() {
  if (open_) Release();
  Drop();
  ReleaseChain();
}

// Frees the reader and the three plane zooms and nulls their pointers. It also copes with a
// half-finished Open, where some of them were never made.
void QonNFltJpegRead2::Drop() {
  if (reader_) {
    reader_->Release();
    delete reader_;
    reader_ = nullptr;
  }
  for (QonFZoom*& zoom : zooms_) {
    if (zoom) zoom->EndRun();
    delete zoom;
    zoom = nullptr;
  }
}

// Opens the planar reader and prepares the output size, where -1 keeps the source's width or
// height. Each plane gets its own zoom, and all three pull their lines through Supply from one
// shared ring of decoded lines, so the image is decoded once.
int16_t QonNFltJpegRead2::Open(QonZStorage* storage, int32_t width, int32_t height) {
  if (open_) return kFail;
  // A target of 0 (or below -1) would be divided by.
  if (width == 0 || height == 0 || width < -1 || height < -1) return kFail;
  Drop();
  reader_ = new (std::nothrow) QonNFltJpegReadYCbCr;
  if (!reader_) return kFail;
  if (int16_t st = reader_->Open(storage)) {
    delete reader_;
    reader_ = nullptr;
    return st;
  }
  sourceWidth_ = reader_->GetWidth();
  sourceHeight_ = reader_->GetHeight();
  lineSize_ = reader_->GetStride();
  reader_->GetSampling(&cbVertical_, &cbHorizontal_, &crVertical_, &crHorizontal_);
  // An odd size rounds up so that the last luma sample still has a chroma sample: width 5 at step
  // 2 gives 3.
  chromaWidth_ = cbHorizontal_ == 1 ? sourceWidth_ : (sourceWidth_ + 1) / 2;
  chromaHeight_ = cbVertical_ == 1 ? sourceHeight_ : (sourceHeight_ + 1) / 2;
  cbOffset_ = reader_->GetCbOffset();
  crOffset_ = reader_->GetCrOffset();
  // Halved chroma needs the zooms even at the original size, because they also bring the chroma
  // planes up to the output size.
  resample_ = (width != -1 || height != -1 || cbHorizontal_ == 2 || cbVertical_ == 2) ? 1 : 0;
  outWidth_ = width != -1 ? width : sourceWidth_;
  outHeight_ = height != -1 ? height : sourceHeight_;
  const int64_t stride = 3 * (int64_t(outWidth_) + 1);
  if (stride > INT32_MAX) {
    Drop();
    return kFail;
  }
  outStride_ = int32_t(stride);
  auto fail = [this] {
    Drop();
    return kFail;
  };
  if (resample_) {
    // Each plane zoom reads ahead ceil(step) + 1 lines (its own ring) before
    // the next plane asks for the first of them again, so the ring holds
    // the ceiling of the ratio plus two (one more for the chroma's rounding).
    const int64_t ceilRatio = (int64_t(sourceHeight_) + outHeight_ - 1) / outHeight_;
    if (ceilRatio + 2 > INT32_MAX) return fail();
    // Reducing 3000 lines to 200 gives a ratio of 15 and a ring of 17 lines; 1000 to 200 gives 5 +
    // 2 = 7, which is raised to 14.
    ringSize_ = std::max(int32_t(ceilRatio + 2), 14);
    const int32_t crWidth = crHorizontal_ == 1 ? sourceWidth_ : (sourceWidth_ + 1) / 2;
    const int32_t crHeight = crVertical_ == 1 ? sourceHeight_ : (sourceHeight_ + 1) / 2;
    const int32_t widths[3] = {sourceWidth_, chromaWidth_, crWidth};
    const int32_t heights[3] = {sourceHeight_, chromaHeight_, crHeight};
    FilterLineReader supply[3] = {&SupplyY, &SupplyCb, &SupplyCr};
    for (int i = 0; i < 3; ++i) {
      zooms_[i] = new (std::nothrow) QonFZoom;
      if (!zooms_[i]) return fail();
    }
    // The defaults are filled in first and then overridden. All three zooms share this block, so
    // every plane comes out at the same size with 8 bits per sample. The context is this object's
    // address, so the node must not move while it is open.
    zooms_[0]->SetDefaultParam(&params_);
    params_.destWidth = outWidth_;
    params_.destHeight = outHeight_;
    params_.destBitsPerPixel = 8;
    params_.mode = 16;
    params_.callbackContext = this;
    for (int i = 0; i < 3; ++i) {
      planes_[i].Init();
      planes_[i].width = planes_[i].imageWidth = widths[i];
      planes_[i].height = planes_[i].imageHeight = heights[i];
      planes_[i].bitsPerPixel = 8;
      // The zoom gets a supply function instead of pixel data. The ring and the counters it works
      // on are set up after this loop, and lines are pulled later by ProcessNextLine.
      if (zooms_[i]->Execute(&planes_[i], nullptr, supply[i], &params_) != 0) return fail();
      if (!planeLines_[i].Alloc(outWidth_, true)) return fail();
    }
  } else {
    ringSize_ = 1;
  }
  // The product is checked in 64 bits first; below the limit the 32-bit multiplication in the
  // allocation can't overflow.
  if (int64_t(ringSize_) * lineSize_ > kMaxRingBytes || !ring_.Alloc(ringSize_ * lineSize_, true)) return fail();
  // -1 stands for nothing decoded yet, so the first decoded line gets index 0 and goes into slot
  // 0.
  ringWrite_ = -1;
  decoded_ = -1;
  requests_[0] = requests_[1] = requests_[2] = 0;
  open_ = 1;
  SetLine(0);
  return 0;
}

int16_t QonNFltJpegRead2::SupplyY(void* context, void* buffer) {
  return static_cast<QonNFltJpegRead2*>(context)->Supply(kY, static_cast<uint8_t*>(buffer));
}
int16_t QonNFltJpegRead2::SupplyCb(void* context, void* buffer) {
  return static_cast<QonNFltJpegRead2*>(context)->Supply(kCb, static_cast<uint8_t*>(buffer));
}
int16_t QonNFltJpegRead2::SupplyCr(void* context, void* buffer) {
  return static_cast<QonNFltJpegRead2*>(context)->Supply(kCr, static_cast<uint8_t*>(buffer));
}

// Hands a plane its next line. Each plane has its own position in requests_; the one that is ahead
// causes the decoding, and the others find the line in the ring. Failure is returned when the
// image has ended or the ring has already overwritten the line.
int16_t QonNFltJpegRead2::Supply(Plane plane, uint8_t* destination) {
  int32_t& request = requests_[plane];
  while (request > decoded_) {
    const int32_t slot = (ringWrite_ + 1) % ringSize_;
    if (!reader_ || !reader_->DecodeLine(ring_.GetData() + int64_t(slot) * lineSize_)) break;
    ringWrite_ = slot;
    ++decoded_;
  }
  // A line beyond the last decoded one, or one the ring no longer holds.
  const int32_t back = decoded_ - request;
  if (decoded_ < 0 || back < 0 || back >= ringSize_) return -1;
  // Counts back from the newest slot. With 14 slots, decoded_ 15 and ringWrite_ 1, request 12
  // gives back 3 and 1 - 3 = -2; adding the ring size turns that into slot 12.
  const int32_t slot = ((ringWrite_ - back) % ringSize_ + ringSize_) % ringSize_;
  const uint8_t* line = ring_.GetData() + int64_t(slot) * lineSize_;
  if (plane == kY) {
    std::memcpy(destination, line, size_t(sourceWidth_));
    request += 1;
  } else {
    const int32_t width = plane == kCb ? planes_[kCb].width : planes_[kCr].width;
    std::memcpy(destination, line + (plane == kCb ? cbOffset_ : crOffset_), size_t(width));
    // The chroma position moves by the vertical step, so a step of 1 uses the chroma of each
    // decoded line.
    request += plane == kCb ? cbVertical_ : crVertical_;
  }
  return 0;
}

// Converts in fixed point with factors over 16384 (1.772, 0.344, 0.714 and 1.402) and writes blue,
// green, red. Y 100, Cb 128, Cr 228 gives 100, 29, 240. The clamp is needed because strong chroma
// pushes results outside 0 to 255. Each plane must hold outWidth_ samples.
void QonNFltJpegRead2::ConvertLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out) const {
  for (int32_t x = 0; x < outWidth_; ++x) {
    const int32_t Y = y[x], Cb = cb[x] - 128, Cr = cr[x] - 128;
    out[3 * x] = Clamp255(Y + (29032 * Cb) / 16384);
    out[3 * x + 1] = Clamp255(Y + (-5638 * Cb) / 16384 - (11700 * Cr) / 16384);
    out[3 * x + 2] = Clamp255(Y + (22970 * Cr) / 16384);
  }
}

uint8_t* QonNFltJpegRead2::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  int32_t n = 0;
  if (open_ && buffer) {
    for (; n < count; ++n) {
      uint8_t* out = buffer + int64_t(n) * outStride_;
      if (resample_) {
        bool ok = true;
        // The three zooms advance together, one output line each. If one of them fails, the line
        // is dropped and not counted, and reading ends there.
        for (int i = 0; i < 3 && ok; ++i) ok = zooms_[i]->ProcessNextLine(this, planeLines_[i].GetData()) == 0;
        if (!ok) break;
        ConvertLine(planeLines_[0].GetData(), planeLines_[1].GetData(), planeLines_[2].GetData(), out);
      } else {
        // Every chroma step is 1: each decoded line converts directly.
        uint8_t* line = ring_.GetData();
        // The ring has a single line in this case, overwritten for each output line; the ring
        // positions and requests_ are not used.
        if (!reader_->DecodeLine(line)) break;
        ConvertLine(line, line + cbOffset_, line + crOffset_, out);
      }
    }
  }
  if (got) *got = n;
  AdvanceLine(n);
  return n > 0 ? buffer : nullptr;
}

// Describes the resized output, not the JPEG's own size, and therefore needs an open node.
int16_t QonNFltJpegRead2::GetInfo(plat::BitmapInfo* out) {
  if (!out || !open_) return kQonNFail;
  FillHeader(&out->header, outWidth_, outHeight_, 24, outStride_);
  return 0;
}

int16_t QonNFltJpegRead2::Release() {
  if (!open_) return kFail;
  Drop();
  open_ = 0;
  return 0;
}
