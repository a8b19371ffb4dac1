// JPEG base input.
#include "QonE/inputs/QonEImageServerInputJpegBase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/jpeg/JpegEncodeParams.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/JpegWriteFacade.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

// The frame's size from its header whatever its colour type; (-1, -1)
// without a readable header. The storage's position is kept.
QonZPoint FrameSize(QonZStorage* storage) {
  QonZPoint result(-1, -1);
  const int32_t position = QonZStorageTell(storage);
  {
    QonBHJpegReadStorage reader;
    QonBHJImageInfo info;
    if (reader.Attach(storage, 1) && reader.ReadHeader(&info, false)) result = QonZPoint(info.width, info.height);
  }
  QonZStorageSeek(storage, position, QON_SEEK_BEGIN);
  return result;
}

}  // namespace


namespace {

// DecodeNext may return without a row while it works through the markers
// and scans before the next one; this many calls in a row without a row
// count as a decoder that no longer moves.
constexpr int32_t kIdleCallLimit = 1 << 16;

}  // namespace

QonEImageServerInputJpegBase::QonEImageServerInputJpegBase() = default;

QonEImageServerInputJpegBase::~QonEImageServerInputJpegBase() {
  // Here CloseFormat still resolves to this class: an input dropped while
  // open ends its decoder before the storage input's destructor runs.
  Detach();
  ReleaseDecoder();
}

const int32_t* QonEImageServerInputJpegBase::GetReductionList() {
  static const int32_t kList[] = {1, 2, 4, 8, 0};
  return kList;
}

QonEImageServerInput* QonEImageServerInputJpegBase::CreateNew() {
  return new (std::nothrow) QonEImageServerInputJpegBase();
}

int16_t QonEImageServerInputJpegBase::SetAcceptAllColourTypes(uint8_t on) {
  acceptAll_ = on;
  return 0;
}

void QonEImageServerInputJpegBase::ReleaseDecoder() {
  if (decoder_) decoder_->Detach();
  nextDecoderRow_ = -1;
  decoderReady_ = 0;
  decoder_.reset();
  sink_.reset();
  header_.reset();
  lineBuffer_.clear();
  lineBuffer_.shrink_to_fit();
}

int16_t QonEImageServerInputJpegBase::SetupDecoder(QonZStorage* storage) {
  ReleaseDecoder();
  if (storage == nullptr) return kFail;
  decoder_.reset(new (std::nothrow) QonBHJpegReadStorage());
  header_.reset(new (std::nothrow) QonBHJImageInfo());
  if (!decoder_ || !header_) {
    ReleaseDecoder();
    return kFail;
  }
  int32_t f = GetReduction();
  if (!decoder_->Attach(storage, f)) {
    if (f > 1 && GetTargetSize() > 0) {
      decoder_->RewindStorage();
      if (!decoder_->Attach(storage, 1)) {
        ReleaseDecoder();
        return kFail;
      }
      // The pixels now come at full size: the node's reduction (and with it
      // the placement GetInfo reports) follows.
      f = 1;
      reduction_ = 1;
    } else {
      ReleaseDecoder();
      return kFail;
    }
  }
  if (!decoder_->ReadHeader(header_.get(), true)) {
    ReleaseDecoder();
    return kFail;
  }
  const bool grey = acceptGrey_ && header_->colourKind == QON_JPEG_COLOUR_GREY;
  if (header_->colourKind != QON_JPEG_COLOUR_YCBCR && !acceptAll_ && !grey) {
    ReleaseDecoder();
    return kFail;
  }
  // A frame without pixels (or a size the frame header never gave) has no
  // rows to serve.
  if (header_->outputWidth <= 0 || header_->outputHeight <= 0 || header_->width <= 0) {
    ReleaseDecoder();
    return kFail;
  }
  try {
    sink_.reset(new (std::nothrow) QonBHJDIBWriter(header_.get()));
  } catch (const QonBHError&) {
    sink_.reset();
  }
  if (!sink_) {
    ReleaseDecoder();
    return kFail;
  }
  if (f == 1) decoder_->RewindStorage();
  decoder_->sink = sink_.get();
  // The sink hands out rows of the frame's width; a reduced row is shorter.
  const size_t pixels = static_cast<size_t>(std::max(header_->outputWidth, header_->width));
  try {
    lineBuffer_.assign(pixels * 3 + 4, 0);
  } catch (const std::bad_alloc&) {
    ReleaseDecoder();
    return kFail;
  }
  decoderReady_ = 1;
  nextDecoderRow_ = 0;
  return 0;
}

bool QonEImageServerInputJpegBase::DecodeRow() {
  if (!decoderReady_ || !decoder_) return false;
  const int32_t before = decoder_->linesDelivered;
  for (int32_t idle = 0; idle < kIdleCallLimit; ++idle) {
    if (!decoder_->DecodeNext(lineBuffer_.data())) return false;
    if (decoder_->linesDelivered != before) return true;
  }
  return false;
}

int16_t QonEImageServerInputJpegBase::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                                 QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                                 QonEImageInfo* info) {
  if (pixelFormat != -2 && pixelFormat != kFormatRGBA32) return kFail;
  if (storage == nullptr) return kFail;
  if (GetTargetSize() >= 0) {
    QonZPoint size = GetJpegImageSize(storage);
    // The size query answers YCbCr data only; data of a colour type this
    // input lets in is sized from its own frame header.
    if ((size.x <= 0 || size.y <= 0) && (acceptAll_ || acceptGrey_)) size = FrameSize(storage);
    if (size.x <= 0 || size.y <= 0) return kFail;
    SetReduction(GetReductionForSize(std::max(size.x, size.y)));
  }
  if (headerRead_) return kFail;
  const int32_t start = QonZStorageTell(storage);
  if (start < 0) return kFail;
  startPosition_ = static_cast<uint32_t>(start);
  const int16_t st = SetupDecoder(storage);
  if (st != 0) return st;
  headerRead_ = 1;
  if (outFormat) *outFormat = kFormatRGBA32;
  if (outRect) *outRect = QonZRect(0, 0, header_->outputWidth, header_->outputHeight);
  for (int i = 0; i < 4; ++i) {
    if (outMinima) outMinima[i] = 0;
    if (outMaxima) outMaxima[i] = 255;
  }
  JpegEncodeParams params;
  if (info && InitJpegEncodeParamsFromInfo(&params, *header_)) info->SetJpegEncodeParams(&params);
  return 0;
}

int16_t QonEImageServerInputJpegBase::ReadFormatLine(QonZStorage*, void* buffer, int32_t, const QonZRect*,
                                                     const QonZRect* currentRect, const uint16_t*,
                                                     const uint16_t maxima[4], int32_t row) {
  if (!headerRead_ || !header_) return kFail;
  if (!decoderReady_) return kFail;
  if (row < nextDecoderRow_) return -2;
  if (row >= header_->outputHeight) return -2;
  // A damaged row of a reduced decode fails but still counts: the decoder
  // goes on with the row after it, and so does the row count.
  while (nextDecoderRow_ < row) {
    const int32_t before = decoder_->linesDelivered;
    if (!DecodeRow() && decoder_->linesDelivered == before) return kFail;
    ++nextDecoderRow_;
  }
  const int32_t before = decoder_->linesDelivered;
  if (!DecodeRow()) {
    if (decoder_->linesDelivered != before) ++nextDecoderRow_;
    return -3;
  }
  if (buffer && currentRect) {
    const int32_t width = header_->outputWidth;
    const int32_t left = std::max(currentRect->left, 0);
    const int32_t right = std::min(currentRect->right, width);
    const uint32_t alpha = static_cast<uint32_t>(maxima ? maxima[3] & 0xFF : 0xFF) << 24;
    uint8_t* out = static_cast<uint8_t*>(buffer) + static_cast<size_t>(left - currentRect->left) * 4;
    const uint8_t* in = lineBuffer_.data() + static_cast<size_t>(left) * 3;
    // Whole words: a pixel's three bytes and the next one loaded together
    // (the line buffer has spare bytes at its end), the fourth replaced by
    // the alpha.
    for (int32_t x = left; x < right; ++x, in += 3, out += 4) {
      uint32_t v;
      std::memcpy(&v, in, 4);
      if constexpr (std::endian::native == std::endian::little) {
        v = (v & 0x00FFFFFFu) | alpha;
      } else {
        v = uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | alpha;
      }
      std::memcpy(out, &v, 4);
    }
  }
  ++nextDecoderRow_;
  return 0;
}

int16_t QonEImageServerInputJpegBase::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  const int16_t st = QonEImageServerInputStorage::BeginRect(rect, progress);
  if (st != 0) return st;
  QonZStorage* storage = GetStorage();
  QonZStorageSeek(storage, static_cast<int32_t>(startPosition_), QON_SEEK_BEGIN);
  ReleaseDecoder();
  return SetupDecoder(storage);
}

int16_t QonEImageServerInputJpegBase::EndRect() {
  const int16_t st = QonEImageServerInputStorage::EndRect();
  ReleaseDecoder();
  return st;
}

int16_t QonEImageServerInputJpegBase::CloseFormat() {
  // Detaching after a finished rectangle has no decoder left to end; that
  // is still a clean close.
  const int16_t st = headerRead_ || decoderReady_ ? 0 : kFail;
  ReleaseDecoder();
  headerRead_ = 0;
  startPosition_ = 0;
  return st;
}
