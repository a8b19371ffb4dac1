// The resize and depth nodes of the thumbnail chain.
#include "browser/QonNFltZoom.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- QonNFltZoom ---------------------------------------------------------

namespace {

// The resampling kind of a mode; -1 keeps the kind.
int32_t KindOfMode(int32_t mode, bool withAlternate) {
  switch (mode) {
    case 0: return 10;
    case 1: return 2;
    case 2: return 4;
    // Prepare passes false, so a stored mode 3 leaves the filter's default kind in place there.
    // SetTarget passes true and gets kind 16.
    case 3: return withAlternate ? 16 : -1;
    default: return -1;
  }
}

}  // namespace

QonNFltZoom::QonNFltZoom() = default;

QonNFltZoom::~QonNFltZoom() {
  // Release ends a run still in progress before the filter is reset and the upstream detached,
  // because the filter's callbacks reach the upstream through this node.
  Release();
  if (prepared_) zoom_.ResetRun();
  SetSource(nullptr);
  ReleaseChain();
}

int16_t QonNFltZoom::RewindUpstream(void* context) {
  auto* self = static_cast<QonNFltZoom*>(context);
  QonNGIOR* up = self->GetUpstream();
  return up ? up->Rewind() : kQonNFail;
}

// The zoom filter calls this each time it needs one more source line; context is the node that
// Prepare stored in the parameters. Any result other than exactly one line counts as failure.
int16_t QonNFltZoom::SupplyLine(void* context, void* buffer) {
  auto* self = static_cast<QonNFltZoom*>(context);
  QonNGIOR* up = self->GetUpstream();
  if (!up || !buffer) return -1;
  int32_t got = 0;
  // The zoom filter's line may hold no more than the pixels (its copying
  // kernel's line is not rounded up); a longer upstream line goes through a
  // scratch line first.
  const int64_t fits = int64_t(self->in_.width) * self->in_.bytesPerPixel;
  // At 24 bits, 4 pixels need 12 bytes and a 12-byte stride is read directly. With 5 pixels, 15
  // bytes fit but a stride padded to 16 takes the scratch path.
  if (up->GetStride() <= fits) {
    up->ReadLines(1, &got, static_cast<uint8_t*>(buffer));
    return got == 1 ? 0 : -1;
  }
  // The scratch line is kept between calls and reallocated only when the upstream stride exceeds
  // it.
  if (self->scratch_.GetCount() < up->GetStride() && !self->scratch_.Alloc(up->GetStride(), true)) return -1;
  up->ReadLines(1, &got, self->scratch_.GetData());
  if (got != 1) return -1;
  // Only the pixel bytes are copied; the padding at the end of the upstream line stays behind.
  std::memcpy(buffer, self->scratch_.GetData(), size_t(fits));
  return 0;
}

int16_t QonNFltZoom::Prepare() {
  if (int16_t st = QonNFilter::Prepare()) return st;
  if (in_.bitsPerPixel != 8 && in_.bitsPerPixel != 24 && in_.bitsPerPixel != 32) return kQonNZoomBadDepth;
  SetLine(0);
  // The filter is set up once. A repeated call runs just the base step, the depth check and the
  // line reset.
  if (prepared_) return 0;
  FilterInfo kind;
  // params_ is handed to the filter as its parameter block, so a filter with another block size is
  // refused, as is one that asks for a prescan.
  if (zoom_.Init(&kind) != 0 || kind.prescan != 0 || kind.paramSize != QonFAreaBase::kParamSize) return kQonNFail;
  // The defaults go in first, otherwise they could overwrite the callbacks, mode and depth set
  // below.
  zoom_.SetDefaultParam(&params_);
  params_.rewindCallback = &QonNFltZoom::RewindUpstream;
  params_.callbackContext = this;
  if (int32_t kind10 = KindOfMode(mode_, false); kind10 >= 0) params_.mode = kind10;
  QonNGIOR* up = GetUpstream();
  const int32_t size = up ? up->GetInfoSize() : 0;
  if (size <= 0) return kQonNFail;
  // The block holds at least a whole BitmapInfo even if the upstream reports less, since SetTarget
  // writes header fields into it. Zeroing gives a defined value to bytes the upstream does not
  // fill.
  if (!info_.Alloc(std::max<int32_t>(size, int32_t(sizeof(plat::BitmapInfo))), true)) return kQonNFail;
  std::memset(info_.GetData(), 0, size_t(info_.GetCount()));
  if (up->GetInfo(reinterpret_cast<plat::BitmapInfo*>(info_.GetData())) != 0) return kQonNFail;
  description_.Init();
  description_.width = description_.imageWidth = in_.width;
  description_.height = description_.imageHeight = in_.height;
  description_.bitsPerPixel = in_.bitsPerPixel;
  params_.destBitsPerPixel = out_.bitsPerPixel;
  // Set last, so after a failed step SetTarget still refuses to start a run.
  prepared_ = 1;
  return 0;
}

int16_t QonNFltZoom::SetTarget(int32_t width, int32_t height, int32_t bits, int32_t mode) {
  if (bits != -1 && bits != in_.bitsPerPixel) {
    if (bits != 48 && bits != 64) return -1;
    out_.bitsPerPixel = bits;
    out_.bytesPerPixel = bits / 8;
    params_.destBitsPerPixel = bits;
  }
  // The mode is stored before the size and preparation checks, so a call that returns -1 there
  // still leaves it for a later Prepare to pick up.
  mode_ = mode;
  if (int32_t kind = KindOfMode(mode, true); kind >= 0) params_.mode = kind;
  // A target without pixels would be a scale request to the zoom filter.
  if (width < 1 || height < 1) return -1;
  // Lines are padded to a multiple of 4 bytes: 5 pixels of 3 bytes give (15 + 3) & ~3 = 16. The
  // 64-bit arithmetic lets an oversized width be refused instead of overflowing.
  const int64_t stride = (int64_t(out_.bytesPerPixel) * width + 3) & ~int64_t(3);
  if (out_.bytesPerPixel < 1 || stride > INT32_MAX) return -1;
  out_.bytesPerLine = int32_t(stride);
  out_.width = params_.destWidth = width;
  out_.height = params_.destHeight = height;
  sameSize_ = (width == in_.width && height == in_.height) ? 1 : 0;
  if (!prepared_ || !info_.GetData()) return -1;
  auto* header = reinterpret_cast<plat::BitmapInfo*>(info_.GetData());
  header->header.width = width;
  // A negative height marks the bitmap as top-down.
  header->header.height = -height;
  header->header.bitCount = uint16_t(out_.bitsPerPixel);
  header->header.sizeImage = uint32_t(std::min<int64_t>(QonNImageBytes(out_.bytesPerLine, height), UINT32_MAX));
  // A run for an earlier target must end before the filter is started again with changed
  // parameters.
  if (started_) zoom_.EndRun();
  started_ = 0;
  SetLine(0);
  const int16_t st = mode == 3 ? zoom_.ExecutePyramid(&description_, nullptr, &QonNFltZoom::SupplyLine, &params_)
                               : zoom_.Execute(&description_, nullptr, &QonNFltZoom::SupplyLine, &params_);
  // EndRun is called even though the start failed, and started_ stays 0, so ReadLines, SkipLines
  // and Rewind deliver nothing.
  if (st != 0) {
    zoom_.EndRun();
    return -1;
  }
  started_ = 1;
  return 0;
}

int16_t QonNFltZoom::SetTargetFlags(int32_t width, int32_t height, int32_t bits, int32_t smooth, int32_t fine) {
  // fine wins over smooth when both are set.
  return SetTarget(width, height, bits, fine ? 2 : smooth ? 1 : 0);
}

int16_t QonNFltZoom::SetParams(const void* block) {
  if (!block) return -1;
  const auto* p = static_cast<const QonNFltZoomParams*>(block);
  // The block has no fine field, so this route reaches only modes 0 and 1.
  return SetTargetFlags(p->width, p->height, p->bitsPerPixel, p->smooth, 0);
}

int16_t QonNFltZoom::GetInfo(plat::BitmapInfo* out) {
  QonNGIOR* up = GetUpstream();
  if (!out || !info_.GetData() || !up) return kQonNFail;
  // The caller's buffer must hold the upstream's GetInfoSize bytes, which may be more than a bare
  // header.
  const int32_t size = std::min<int32_t>(up->GetInfoSize(), info_.GetCount());
  if (size <= 0) return kQonNFail;
  std::memcpy(out, info_.GetData(), size_t(size));
  return 0;
}

void QonNFltZoom::WidenLines(uint8_t* buffer, int32_t lines) const {
  const int32_t channels = out_.bitsPerPixel == 48 ? 3 : 4;
  for (int32_t l = 0; l < lines; ++l) {
    auto* p = reinterpret_cast<uint16_t*>(buffer + int64_t(l) * out_.bytesPerLine);
    for (int32_t x = 0; x < out_.width; ++x, p += channels) {
      // Dropping 4 bits turns a 12-bit value into a table index: 2048 gives 128 and 4095 gives
      // 255. Values from 4096 up are held at 255.
      for (int32_t c = 0; c < 3; ++c) p[c] = decode_.Get(c, uint8_t(std::min(p[c] >> 4, 255)));
    }
  }
}

uint8_t* QonNFltZoom::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  // Requests are cut to the lines left; at the end count is 0 and the result is null.
  count = std::min(count, out_.height - GetLine());
  int32_t n = 0;
  if (started_ && buffer) {
    for (; n < count; ++n) {
      if (zoom_.ProcessNextLine(this, buffer + int64_t(n) * out_.bytesPerLine) != 0) break;
    }
    // Widening works in place and must happen once per line, so it covers just the n lines
    // produced by this call.
    if (n > 0 && (out_.bitsPerPixel == 48 || out_.bitsPerPixel == 64)) WidenLines(buffer, n);
  }
  if (got) *got = n;
  if (n <= 0) return nullptr;
  AdvanceLine(n);
  return buffer;
}

int16_t QonNFltZoom::Rewind() {
  if (!started_ || !zoom_.Rewind()) return kQonNFail;
  SetLine(0);
  return 0;
}

int64_t QonNFltZoom::GetImageBytes() { return QonNImageBytes(out_.bytesPerLine, out_.height); }

int32_t QonNFltZoom::SkipLines(int32_t n) {
  if (!started_ || n <= 0) return 0;
  // The filter may skip fewer lines than asked, so the counter moves by what it reports.
  const int32_t k = zoom_.SkipLines(n);
  AdvanceLine(k);
  return k;
}

int16_t QonNFltZoom::Release() {
  if (started_) zoom_.EndRun();
  started_ = 0;
  // Without the info block, GetInfo and SetTarget both fail.
  info_.Alloc(0, true);
  return 0;
}

// ---- QonNFlt16to8 --------------------------------------------------------

QonNFlt16to8::QonNFlt16to8() = default;

QonNFlt16to8::~QonNFlt16to8() {
  Release();
  ReleaseChain();
}

int16_t QonNFlt16to8::Prepare16to8(int32_t addAlpha) {
  if (int16_t st = QonNFilter::Prepare()) return st;
  if (in_.bitsPerPixel != 16 && in_.bitsPerPixel != 48 && in_.bitsPerPixel != 64) return kQonNFail;
  addAlpha_ = addAlpha;
  // Sample width halves: 2, 6 and 8 bytes per pixel become 1, 3 and 4. Added alpha affects only
  // the 6-byte case, which then gives 4.
  out_.bytesPerPixel = (addAlpha && in_.bytesPerPixel == 6) ? 4 : in_.bytesPerPixel / 2;
  out_.bitsPerPixel = out_.bytesPerPixel * 8;
  out_.bytesPerLine = int32_t((int64_t(in_.width) * out_.bytesPerPixel + 3) & ~int64_t(3));
  // A repeated call reuses the block, then clears it and fills it from the upstream again.
  if (!info_.GetData()) {
    const int32_t size = GetUpstream()->GetInfoSize();
    if (size <= 0 || !info_.Alloc(std::max<int32_t>(size, int32_t(sizeof(plat::BitmapInfo))), true)) {
      info_.Alloc(0, true);
      return kQonNFail;
    }
  }
  std::memset(info_.GetData(), 0, size_t(info_.GetCount()));
  auto* header = reinterpret_cast<plat::BitmapInfo*>(info_.GetData());
  if (GetUpstream()->GetInfo(header) != 0) return kQonNFail;
  header->header.sizeImage = uint32_t(std::min<int64_t>(QonNImageBytes(out_.bytesPerLine, in_.height), UINT32_MAX));
  header->header.bitCount = uint16_t(out_.bitsPerPixel);
  // The default conversion also needs no added alpha.
  defaultConversion_ = (gammas_[0] == 1.8 && gammas_[1] == 1.8 && gammas_[2] == 1.8 && gains_[0] == 255 &&
                        gains_[1] == 255 && gains_[2] == 255 && !(addAlpha_ && in_.bytesPerPixel == 6))
                           ? 1
                           : 0;
  SetLine(0);
  return 0;
}

void QonNFlt16to8::SetGamma(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1,
                            uint8_t gain2) {
  // Unchanged settings return early and save rebuilding the encode table.
  if (gamma0 == gammas_[0] && gamma1 == gammas_[1] && gamma2 == gammas_[2] && gain0 == gains_[0] &&
      gain1 == gains_[1] && gain2 == gains_[2])
    return;
  encode_.Init(gamma0, gamma1, gamma2, gain0, gain1, gain2, 0);
  gammas_[0] = gamma0;
  gammas_[1] = gamma1;
  gammas_[2] = gamma2;
  gains_[0] = gain0;
  gains_[1] = gain1;
  gains_[2] = gain2;
  defaultConversion_ = (gamma0 == 1.8 && gamma1 == 1.8 && gamma2 == 1.8 && gain0 == 255 && gain1 == 255 &&
                        gain2 == 255 && !(addAlpha_ && in_.bytesPerPixel == 6))
                           ? 1
                           : 0;
}

int16_t QonNFlt16to8::SetGammaTenths(int32_t tenths) {
  // 22 gives a gamma of about 2.2.
  const double g = tenths * 0.1;
  SetGamma(g, g, g, 255, 255, 255);
  return 0;
}

int16_t QonNFlt16to8::SetParams(const void* block) {
  if (!block) return 0;
  const auto* p = static_cast<const QonNFlt16to8Params*>(block);
  SetGamma(p->gamma[0], p->gamma[1], p->gamma[2], p->gain[0], p->gain[1], p->gain[2]);
  return 0;
}

int16_t QonNFlt16to8::GetInfo(plat::BitmapInfo* out) {
  if (!out || !info_.GetData()) return kQonNFail;
  std::memcpy(out, info_.GetData(), 40);
  return 0;
}

uint8_t* QonNFlt16to8::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  // Cleared first so that the early returns report no lines. A non-null return alone does not mean
  // lines were delivered; callers must check got.
  if (got) *got = 0;
  QonNGIOR* up = GetUpstream();
  count = std::min(count, in_.height - GetLine());
  if (!up || !buffer || in_.bytesPerLine <= 0) return buffer;
  QonZBuffer<uint8_t> scratch;
  // The upstream writes lines of its own stride, which may exceed this node's input line, so the
  // larger of the two is allocated.
  if (!scratch.Alloc(std::max(in_.bytesPerLine, up->GetStride()), true)) return nullptr;
  const uint8_t* t0 = encode_.GetTable(0);
  const uint8_t* t1 = encode_.GetTable(1);
  const uint8_t* t2 = encode_.GetTable(2);
  auto map = [](const uint8_t* table, uint16_t v) -> uint8_t {
    // Samples beyond the last table entry become 255, which keeps the lookup inside the table.
    return v > GammaEncodeTable::kEntries - 1 ? uint8_t(255) : table[v];
  };
  int32_t n = 0;
  for (; n < count; ++n) {
    int32_t one = 0;
    up->ReadLines(1, &one, scratch.GetData());
    if (one != 1) break;
    const auto* in = reinterpret_cast<const uint16_t*>(scratch.GetData());
    uint8_t* out = buffer + int64_t(n) * out_.bytesPerLine;
    const int32_t w = in_.width;
    switch (in_.bytesPerPixel) {
      case 2:
        // Single-channel samples skip the gamma tables and are only scaled, so 2048 becomes 128.
        for (int32_t x = 0; x < w; ++x) out[x] = uint8_t(std::min(in[x] >> 4, 255));
        break;
      case 6:
        for (int32_t x = 0; x < w; ++x, in += 3) {
          uint8_t* o = out + int64_t(x) * out_.bytesPerPixel;
          o[0] = map(t0, in[0]);
          o[1] = map(t1, in[1]);
          o[2] = map(t2, in[2]);
          if (out_.bytesPerPixel == 4) o[3] = 255;
        }
        break;
      case 8:
        for (int32_t x = 0; x < w; ++x, in += 4) {
          uint8_t* o = out + int64_t(x) * 4;
          o[0] = map(t0, in[0]);
          o[1] = map(t1, in[1]);
          o[2] = map(t2, in[2]);
          // The fourth sample is scaled linearly, without gamma or gain.
          o[3] = uint8_t(std::min(in[3] >> 4, 255));
        }
        break;
      default:
        break;
    }
  }
  if (got) *got = n;
  AdvanceLine(n);
  return buffer;
}

int64_t QonNFlt16to8::GetImageBytes() { return QonNImageBytes(out_.bytesPerLine, GetHeight()); }

int16_t QonNFlt16to8::Release() {
  // Prepare16to8 allocates the block anew when it finds none.
  info_.Alloc(0, true);
  return 0;
}

int16_t QonNFlt16to8::GetClassName(char* out) {
  // out needs room for 13 bytes, including the terminating zero.
  if (out) std::strcpy(out, "QonNFlt16to8");
  return 0;
}
