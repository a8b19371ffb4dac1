// The run context of the filter drivers: one decoding and one encoding table
// with what a driver needs while it feeds a filter. It is the line context
// the drivers hand to the filters and that comes back to their line readers.
// The line conversions between the 8-bit gamma-encoded and the 16-bit linear
// pixel formats are free functions over the tables.
//
// Tables are read-only after construction and may be shared by any number of
// threads; a context's per-run fields belong to one run at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/colour/GammaDecodeTable.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "imaging/filters/GammaEncodeTable.h"

class QonFBase;
struct CMY3CorrectionSettings;
struct CMY3Param;
struct PGE7Param;
class QonZTccb;
class QonZTccbSequential;

// Progress of the filter drivers: the rows finished since the previous call
// (band, full width) and the whole rectangle; a non-zero answer stops the
// run and becomes its status.
using FilterProgressCallback = int16_t (*)(void* context, const QonZRect& band, const QonZRect& whole);

class FilterGammaContext {
public:
  // Creates and owns both tables, initialised with the given values and the
  // limit off. A table that cannot be allocated is left null.
  FilterGammaContext(double decodeGamma0, double decodeGamma1, double decodeGamma2, uint8_t decodeGain0,
                     uint8_t decodeGain1, uint8_t decodeGain2, double encodeGamma0, double encodeGamma1,
                     double encodeGamma2, uint8_t encodeGain0, uint8_t encodeGain1, uint8_t encodeGain2);
  // Uses the given tables without owning them.
  FilterGammaContext(GammaDecodeTable* decode, GammaEncodeTable* encode);
  ~FilterGammaContext();
  FilterGammaContext(const FilterGammaContext&) = delete;
  FilterGammaContext& operator=(const FilterGammaContext&) = delete;

  // Runs a filter in place over rect of image (null: its valid rectangle)
  // with this context as the line context (FilterChain.h).
  int16_t ApplyFilterToTccb(QonZTccb* image, QonFBase* filter, const void* params, const QonZRect* rect,
                            void* callbackContext, FilterProgressCallback progress, int32_t channelMode,
                            QonZTccb* selectMask, uint8_t widen, QonZTccb* blendMask);

  // The prescan of filter over rect of image (null: its valid rectangle)
  // into result, with this context as the line context: lines in the
  // image's format when the filter takes it, else a 32-bit image's lines
  // decoded to 64 bits or a 64-bit image's encoded to 32. settings, when
  // given, go to the filter first, which must then be a QonFCMY3. The
  // filter is left idle (ResetRun). kChainNoAccessor, or the filter's status.
  int16_t RunFilterPreScan(QonZTccb* image, QonFBase* filter, void* result, const QonZRect* rect,
                           const CMY3CorrectionSettings* settings);
  // Corrects rect of a 32-bit image (null: its valid rectangle) in place,
  // block by block, with the auto-correction filter (cmy3Param, derived by a
  // prescan of the image when prescan is set and then written back to
  // cmy3Param) and the hue-selective filter (pge7Param); a null block means
  // the filter's defaults. The prescan's report goes into report (at most
  // reportSize bytes with its closing zero, cut at a whole UTF-8
  // character). Masks as for the chain drivers: a selection mask picks
  // channels, a blend mask blends the corrected pixels over the image. An
  // empty rect resets the given blocks (prescan: cmy3Param to the defaults;
  // usePge7: pge7Param all off) and answers 0. Nothing to do: the progress
  // callback once with (rect, rect). kFilterFailed for an image or mask
  // other than 32 bits per pixel or a context without tables.
  int16_t AutoCorrectTccb(QonZTccb* image, CMY3Param* cmy3Param, uint8_t prescan, PGE7Param* pge7Param,
                          uint8_t usePge7, const QonZRect* rect, void* callbackContext,
                          FilterProgressCallback progress, char* report, size_t reportSize, QonZTccb* selectMask,
                          const CMY3CorrectionSettings* settings, QonZTccb* blendMask);

  GammaDecodeTable* decodeTable = nullptr;
  GammaEncodeTable* encodeTable = nullptr;
  uint8_t ownsTables = 0;
  // Set by a driver for one run and cleared afterwards.
  QonZTccbSequential* lineSource = nullptr;  // where the line readers take input lines
  int32_t lineWidth = 0;                     // pixels
  int32_t lineBytes = 0;                     // lineWidth x the filter's bits per pixel / 8
  QonFBase* pointFilter = nullptr;           // the in-place path's filter
  uint32_t* workLine = nullptr;              // the in-place path's 32-bit pixels
  QonZBuffer<uint8_t> buffer;
};

// The process-wide context (gammas 1.8, gains 255, no limits), built on first
// use and destroyed once at exit. One driver call uses it at a time.
FilterGammaContext& GetFilterGammaContext();

// Line conversions over count pixels (blue, green, red[, alpha]).
// 32 -> 64: colour through the decoding table; alpha a x 16 + 7 (at most 4087).
void DecodeLine32To64(const GammaDecodeTable& decode, uint16_t* dst, const uint8_t* src, int32_t count);
// 32 -> 48: colour through the decoding table; alpha dropped.
void DecodeLine32To48(const GammaDecodeTable& decode, uint16_t* dst, const uint8_t* src, int32_t count);
// 32 -> 24: the colour bytes copied.
void DropAlpha32To24(uint8_t* dst, const uint8_t* src, int32_t count);
// 64 -> 32: colour 255 above 4087, else through the encoding table; alpha
// a / 16 (at most 255).
void EncodeLine64To32(const GammaEncodeTable& encode, uint8_t* dst, const uint16_t* src, int32_t count);
// 48 -> 32: colour as above; the destination's alpha byte is left as it was.
void EncodeLine48To32(const GammaEncodeTable& encode, uint8_t* dst, const uint16_t* src, int32_t count);
// 24 -> 32: colour bytes copied; alpha from alpha[i x alphaStride] when a
// plane is given, else left as it was.
void ExpandLine24To32(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* alpha, int32_t alphaStride);
