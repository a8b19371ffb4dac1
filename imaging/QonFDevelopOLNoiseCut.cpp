// The separable 11-tap low-pass after the demosaic.
#include "imaging/QonFDevelopOLNoiseCut.h"

#include <algorithm>
#include <cstring>
#include <new>

uint16_t QonFDevelopOLNoiseCut::Filter(const int32_t s[11]) {
  // The taps add up to 3495 + 2 * 307 = 4109, so eleven samples of 1000 give 1000 again. Negative
  // taps can push the sum below 0 or above 65535 next to strong edges, hence the clamp.
  int64_t sum = int64_t(kTaps[0]) * s[5];
  for (int32_t k = 1; k <= 5; ++k) sum += int64_t(kTaps[k]) * (s[5 - k] + s[5 + k]);
  return uint16_t(std::clamp<int64_t>(sum / kTapSum, 0, 65535));
}

int16_t QonFDevelopOLNoiseCut::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopOLNoiseCut::SetDefaultParam(void*) { return 0; }

int16_t QonFDevelopOLNoiseCut::CheckBitsPerPixel(int32_t bits) { return bits == 64 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopOLNoiseCut::Execute(const FilterRunDescription* in, FilterRunDescription* out,
                                       FilterLineReader reader, const void*) {
  if (!in) return kFilterFailed;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  scratch_.reset(new (std::nothrow) uint16_t[size_t(std::max(in->width, 1)) * 4]);
  if (!scratch_) return kNoWorkLine;
  given_ = reader;
  // The base class fills its 11-line window through Source, so every line in the window is already
  // filtered horizontally.
  return SetupBuffers(in, Source, 11);
}

int16_t QonFDevelopOLNoiseCut::ResetRun() {
  scratch_.reset();
  return 0;
}

int16_t QonFDevelopOLNoiseCut::EndRun() {
  ResetRun();
  return QonFBuffer::EndRun();
}

// The horizontal pass: the next source line filtered along itself.
int16_t QonFDevelopOLNoiseCut::Source(void* self, void* line) {
  auto* me = static_cast<QonFDevelopOLNoiseCut*>(self);
  if (!me->given_ || !me->scratch_) return kFilterFailed;
  uint16_t* in = me->scratch_.get();
  // The window reader passes the filter object as context, so the caller's own context has to come
  // from context_, which ProcessNextLine sets.
  if (const int16_t st = me->given_(me->context_, in)) return st;
  auto* out = static_cast<uint16_t*>(line);
  const int32_t w = me->run_.width;
  // Four 16-bit samples make 8 bytes per pixel. The copy supplies the borders and the fourth
  // sample, while filtering reads from in so that filtered values never feed later ones.
  std::memcpy(out, in, size_t(w) * 8);
  if (w < 11) return 0;
  int32_t s[11];
  for (int32_t x = 5; x <= w - 6; ++x)
    for (int32_t c = 0; c < 3; ++c) {
      for (int32_t k = 0; k < 11; ++k) s[k] = in[4 * (x - 5 + k) + c];
      out[4 * x + c] = Filter(s);
    }
  return 0;
}

// The vertical pass over the 11-line window.
int16_t QonFDevelopOLNoiseCut::ProcessNextLine(void* lineContext, void* outLine) {
  // Must be set before GetLineWindow, which may call Source.
  context_ = lineContext;
  uint8_t* win[11] = {};
  if (const int16_t st = GetLineWindow(this, win)) return st;
  const uint16_t* rows[11];
  for (int32_t k = 0; k < 11; ++k) rows[k] = reinterpret_cast<const uint16_t*>(win[k]);
  auto* out = static_cast<uint16_t*>(outLine);
  const int32_t w = run_.width;
  // Row 5 is the centre of the window and supplies what the loop does not write.
  std::memcpy(out, rows[5], size_t(w) * 8);
  int32_t s[11];
  for (int32_t x = 5; x <= w - 6; ++x)
    for (int32_t c = 0; c < 3; ++c) {
      for (int32_t k = 0; k < 11; ++k) s[k] = rows[k][4 * x + c];
      out[4 * x + c] = Filter(s);
    }
  return 0;
}
