// The prescan driver and the block-wise automatic correction of the
// thumbnail code.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZBlend.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFPGE7.h"

namespace {

// The per-run fields of a context for one accessor, cleared on scope exit
// with the accessor closed.
class LineSourceScope {
public:
  // Takes over the accessor and lends it to the context, where the ReadLine functions look for it.
  // They take no accessor argument, so these fields must be set before a filter pulls its first
  // line.
  LineSourceScope(FilterGammaContext* c, QonZTccbSequential* s, int32_t width, int32_t lineBytes) : c_(c), s_(s) {
    c->lineSource = s;
    c->lineWidth = width;
    c->lineBytes = lineBytes;
  }
  // The context lets go of the accessor before it is closed, so it is not left pointing at a
  // closed one.
  ~LineSourceScope() {
    c_->lineSource = nullptr;
    c_->lineWidth = c_->lineBytes = 0;
    if (s_) QonZTccb::CloseSequential(s_);
  }
  // A copy would close the same accessor a second time.
  LineSourceScope(const LineSourceScope&) = delete;
  LineSourceScope& operator=(const LineSourceScope&) = delete;

private:
  FilterGammaContext* c_;
  QonZTccbSequential* s_;
};

QonZTccbSequential* OpenInput(QonZTccb* image, const QonZRect& r) {
  return image->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
}

// The text into a buffer of size bytes with its closing zero, cut before a
// character that would not fit whole (UTF-8: never before a continuation
// byte).
void CopyReport(const char* text, char* out, size_t size) {
  // With a size of 0, size - 1 below would wrap round to a huge count.
  if (!out || size == 0) return;
  const size_t length = text ? std::strlen(text) : 0;
  // For a 3-byte buffer and "aé" (61 C3 A9), n starts at 2. Byte 2 is a continuation byte, so n
  // drops to 1, where C3 starts a character, and only "a" is copied.
  size_t n = std::min(length, size - 1);
  if (n < length)
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

// What one run of 32-bit pixels goes through.
struct Correction {
  // Borrowed: AutoCorrectTccb owns the filter and keeps it alive until the block walk has
  // returned.
  QonFPGE7* pge7 = nullptr;   // null when inactive
  bool tone = false;          // the three tables below apply
  uint8_t table[3][256] = {};
};

// Table 0 serves the lowest byte. For 0x80102030 the lookups are table[0][0x30], table[1][0x20]
// and table[2][0x10], while the top byte 0x80 passes through unchanged.
uint32_t MapPixel(const Correction& k, uint32_t px) {
  const uint32_t b = k.table[0][px & 0xFF], g = k.table[1][(px >> 8) & 0xFF], r = k.table[2][(px >> 16) & 0xFF];
  return (px & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Called by ApplyToBlocksInPlace with a whole block or part of one row. The tone tables run first,
// so the QonFPGE7 filter sees pixels already toned and masked. It assumes 4-byte pixels, which
// AutoCorrectTccb checks before the walk.
int16_t CorrectRun(void* context, uint8_t* bytes, int32_t count, int32_t /*bytesPerPixel*/, const uint8_t* select,
                   const uint8_t* blend, uint8_t* workBytes) {
  const Correction& k = *static_cast<const Correction*>(context);
  auto* pixels = reinterpret_cast<uint32_t*>(bytes);
  const auto* sel = reinterpret_cast<const uint32_t*>(select);
  const auto* bld = reinterpret_cast<const uint32_t*>(blend);
  if (k.tone) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t px = pixels[i], mapped = MapPixel(k, px);
      if (!sel && !bld) {
        pixels[i] = mapped;
        continue;
      }
      // The colour channels the selection byte names (all without one).
      uint32_t channels = 0x00FFFFFFu;
      if (sel) {
        // A nonzero selection byte selects its channel in full, with no partial strength:
        // 0x00FF0001 gives channels 0x00FF00FF. The top byte of the selection is not looked at.
        channels = 0;
        for (int c = 0; c < 3; ++c)
          if ((sel[i] >> (8 * c)) & 0xFF) channels |= 0xFFu << (8 * c);
      }
      if (!bld)
        pixels[i] = (px & ~channels) | (mapped & channels);
      else if (QonZBlendHasEffect(bld[i], channels))
        pixels[i] = QonZBlendPixel(mapped, px, bld[i], channels);
    }
  }
  if (!k.pge7) return 0;
  if (!bld) return k.pge7->ApplyMasked(pixels, count, sel);
  auto* work = reinterpret_cast<uint32_t*>(workBytes);
  // The filter works on a copy because the blend below still needs the unfiltered pixels as its
  // base. If the filter fails, pixels keeps just the tone result.
  std::memcpy(work, pixels, size_t(count) * 4);
  const int16_t st = k.pge7->ApplyMasked(work, count, sel);
  if (st != 0) return st;
  QonZBlendRow(work, pixels, bld, count, 0xFFFFFFFFu);
  return 0;
}

}  // namespace

int16_t FilterGammaContext::RunFilterPreScan(QonZTccb* image, QonFBase* filter, void* result, const QonZRect* rect,
                                             const CMY3CorrectionSettings* settings) {
  if (!image || !filter) return kFilterFailed;
  int16_t status = filter->Init(nullptr);
  if (status != 0) return status;
  if (settings) {
    // Correction settings fit only a QonFCMY3. For another filter the call fails, and ResetRun is
    // still due because Init has already run.
    auto* cmy3 = dynamic_cast<QonFCMY3*>(filter);
    if (!cmy3) {
      filter->ResetRun();
      return kFilterFailed;
    }
    cmy3->SetCorrectionSettings(settings);
  }
  QonZRect valid;
  image->GetRect(&valid);
  const QonZRect r = rect ? *rect : valid;
  const int32_t bpp = image->GetBytesPerPixel();
  FilterRunDescription d = DescribeRun(image, r, bpp * 8, 0);
  QonZTccbSequential* input = OpenInput(image, r);
  if (!input) {
    filter->ResetRun();
    return kChainNoAccessor;
  }
  {
    // The byte count describes the image's own row, which ReadLineCopy copies whole; the
    // converting readers go by the width in pixels. The product is formed in 64 bits before it is
    // narrowed.
    LineSourceScope scope(this, input, r.Width(), int32_t(int64_t(r.Width()) * bpp));
    FilterLineReader reader = ReadLineCopy;
    // A nonzero answer means the filter refuses the image's own depth. Lines are then converted on
    // the way in, 32 to 64 bits or 64 to 32, which needs the gamma tables.
    if (filter->CheckBitsPerPixel(bpp * 8) != 0) {
      if (bpp == 4)
        d.bitsPerPixel = 64, reader = ReadLine32As64;
      else
        d.bitsPerPixel = 32, reader = ReadLine64As32;
      if (!decodeTable || !encodeTable) status = kFilterFailed;
    }
    if (status == 0) status = filter->PreScan(&d, reader, this, result, 0);
  }
  // Runs after the inner scope has closed the accessor, on success and on failure alike.
  filter->ResetRun();
  return status;
}

// Works in three stages: an optional prescan measures the tone parameters, the filters turn their
// parameters into tables or internal state, and ApplyToBlocksInPlace runs CorrectRun over the
// pixels. Returns 0 or the first nonzero status.
int16_t FilterGammaContext::AutoCorrectTccb(QonZTccb* image, CMY3Param* cmy3Param, uint8_t prescan,
                                            PGE7Param* pge7Param, uint8_t usePge7, const QonZRect* rect,
                                            void* callbackContext, FilterProgressCallback progress, char* report,
                                            size_t reportSize, QonZTccb* selectMask,
                                            const CMY3CorrectionSettings* settings, QonZTccb* blendMask) {
  // Empties the report first, so the early returns below leave a valid empty string.
  CopyReport(nullptr, report, reportSize);
  if (!image) return kFilterFailed;
  QonZRect valid;
  image->GetRect(&valid);
  const QonZRect r = rect ? *rect : valid;
  if (r.IsEmpty()) {
    if (prescan && cmy3Param) QonFCMY3::ResetParam(cmy3Param);
    if (usePge7 && pge7Param) QonFPGE7::ResetParam(pge7Param);
    return 0;
  }
  // Either a parameter block or the flag asks for a stage. With the flag alone, the filter's
  // default parameters are used.
  const bool wantCmy3 = cmy3Param || prescan, wantPge7 = pge7Param || usePge7;
  if (!wantCmy3 && !wantPge7) return 0;
  if (image->GetBytesPerPixel() != 4 || (selectMask && selectMask->GetBytesPerPixel() != 4) ||
      (blendMask && blendMask->GetBytesPerPixel() != 4) || !decodeTable || !encodeTable)
    return kFilterFailed;

  std::unique_ptr<QonFCMY3> cmy3(wantCmy3 ? new (std::nothrow) QonFCMY3 : nullptr);
  std::unique_ptr<QonFPGE7> pge7(wantPge7 ? new (std::nothrow) QonFPGE7 : nullptr);
  std::unique_ptr<Correction> k(new (std::nothrow) Correction);
  int16_t status = 0;
  if ((wantCmy3 && !cmy3) || (wantPge7 && !pge7) || !k) status = kChainNoBuffer;
  if (status == 0 && cmy3) {
    status = cmy3->Init(nullptr);
    if (status == 0) status = cmy3->SetSampleStep(-1, -1);
    if (status == 0) status = cmy3->SetSampleTarget(300, 300);
    if (status == 0 && settings) status = cmy3->SetCorrectionSettings(settings);
  }
  // Set even when Init fails, so the cleanup at the end is skipped only if Init was never tried.
  bool pge7Started = false;
  if (status == 0 && pge7) {
    status = pge7->Init(nullptr);
    pge7Started = true;
  }
  FilterRunDescription d = DescribeRun(image, r, 64, 0);

  CMY3Param tone{};
  if (status == 0 && cmy3) {
    // The prescan works on this local copy. The caller's parameters are overwritten only after it
    // succeeds.
    if (cmy3Param)
      tone = *cmy3Param;
    else
      cmy3->SetDefaultParam(&tone);
    if (prescan) {
      QonZTccbSequential* input = OpenInput(image, r);
      if (!input) {
        status = kChainNoAccessor;
      } else {
        LineSourceScope scope(this, input, r.Width(), int32_t(int64_t(r.Width()) * 8));
        status = cmy3->PreScan(&d, ReadLine32As64, this, &tone, 0);
      }
      if (status == 0) {
        if (cmy3Param) *cmy3Param = tone;
        CopyReport(cmy3->GetReport(), report, reportSize);
      }
    }
    // No line reader is passed: the pixels do not go through this filter, only its tone tables are
    // fetched below.
    if (status == 0) status = cmy3->Execute(&d, nullptr, nullptr, &tone);
  }
  std::unique_ptr<PGE7Param> hue(new (std::nothrow) PGE7Param);
  if (status == 0 && !hue) status = kChainNoBuffer;
  if (status == 0 && pge7) {
    if (pge7Param)
      *hue = *pge7Param;
    else
      pge7->SetDefaultParam(hue.get());
    // The tone stage was described with 64-bit pixels, but CorrectRun hands this filter the
    // image's own 32-bit ones.
    d.bitsPerPixel = 32;
    status = pge7->Execute(&d, nullptr, nullptr, hue.get());
  }

  if (status == 0) {
    k->tone = cmy3 && QonFCMY3::IsParamActive(tone);
    k->pge7 = pge7 && QonFPGE7::IsParamActive(*hue) ? pge7.get() : nullptr;
    if (k->tone) {
      for (int32_t c = 0; c < 3; ++c) {
        const uint16_t* t = cmy3->GetToneTable(c);
        for (int32_t i = 0; i < 256; ++i) {
          // Folds decoding, tone curve and encoding into one 8-bit lookup per channel. A curve
          // value of 4087 still goes through the encode table, while 4088 and above become 255
          // directly.
          const uint16_t v = t[decodeTable->Get(c, uint8_t(i))];
          k->table[c][i] = v > 4087 ? 255 : encodeTable->Get(c, v);
        }
      }
    }
    if (!k->tone && !k->pge7) {
      // With nothing active the pixels stay untouched, but progress still hears once that the
      // whole area is done, and its status is returned.
      if (progress) status = progress(callbackContext, r, r);
    } else {
      status = ApplyToBlocksInPlace(image, r, CorrectRun, k.get(), callbackContext, progress, selectMask, blendMask);
    }
  }
  // Must come after the block walk, since k points at this filter while the walk runs.
  if (pge7 && pge7Started) {
    pge7->EndRun();
    pge7->ResetRun();
  }
  if (cmy3) {
    cmy3->EndRun();
    cmy3->ResetRun();
  }
  return status;
}
