// The per-pixel arithmetic of the analysis scan's RGB line kernel in
// portable code and in vector lanes of three widths: the luminance of every
// pixel of three 16-bit samples, (w0 v0 + w1 v1 + w2 v2) >> 12, the
// square sums (v x v) >> 8 per channel and the sums of the luminance bins.
// Every form gives the same numbers;
// the processor only decides which one runs.
#pragma once

#include <cstdint>

enum class QonEScanLaneForm { kScalar, kSse2, kSse41, kAvx2 };

struct QonEScanLanes {
  // lum[k] := (w0 v0 + w1 v1 + w2 v2) >> 12 for the n pixels at p (6 bytes each).
  void (*luminance)(const uint8_t* p, int32_t n, const int32_t w[3], uint32_t* lum);
  // q[c] += sum over the n pixels at p of (v_c x v_c) >> 8; avail (>= n)
  // pixels can be read at p, which lets the lanes take a last short step whole.
  void (*squares)(const uint8_t* p, int32_t n, int32_t avail, uint64_t q[3]);
  // Adds the n pixels at p (each read as 8 bytes) to bins of
  // kQonEScanBinWords words, four sets of (blue, green, red, count): pixel k
  // to set k mod 4 of bin binOf[lum[k]].
  void (*addPixels)(const uint8_t* p, const uint32_t* lum, int32_t n, const uint8_t* binOf, uint32_t* bins);
};

// The words of one bin in the row bins: four sets of four words.
constexpr int32_t kQonEScanBinWords = 16;

// Whether the lane forms can take these weights: each in 0..32767 and the
// luminance numerator of white below 2^32; or, with a negative weight, each
// in -32768..32767 and every numerator within the signed 32-bit range (a
// negative one gives the luminance 0). The scalar form takes any weights.
bool QonEScanLaneWeightsFit(const int32_t w[3]);
// Whether the processor runs the form.
bool QonEScanLaneFormRuns(QonEScanLaneForm form);
// The widest form the processor runs.
QonEScanLaneForm QonEScanBestLaneForm();
// The functions of a form (the scalar ones for a form the processor lacks).
QonEScanLanes QonEScanLanesOf(QonEScanLaneForm form);
