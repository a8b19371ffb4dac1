// Owner of a zoom work area. The area filters (zoom and rotation) inherit
// QonZAreaBase and fill the buffers of its QonZRealZoom; the vertical 2x
// resize stage keeps one as a local.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

// The cubic of the middle interval (s2 to s3) of six samples, with the
// elimination factors 1/4, 17/64, 64/239 and 4/15 on differences scaled by
// 128; every division truncates toward zero. d receives the five scaled
// differences D1..D5, m the four eliminated values M1..M4. T is the integer
// width of the arithmetic (32 bits for the zoom kernels, 64 for callers
// whose samples outgrow 32-bit intermediates).
template <class T>
void FitSixSampleCubic(const int32_t* s, T* d, T* m, T* a, T* b, T* c) {
  for (int k = 0; k < 5; ++k) d[k] = T(128) * (T(s[k + 1]) - T(s[k]));
  m[0] = d[1] - d[0];
  m[1] = d[2] - m[0] / 4 - d[1];
  m[2] = d[3] - (17 * m[1]) / 64 - d[2];
  m[3] = (64 * (d[4] - (17 * m[2]) / 64 - d[3])) / 239;
  m[2] = (64 * (m[2] - m[3])) / 239;
  m[1] = (4 * (m[1] - m[2])) / 15;
  *a = m[2] - m[1];
  *b = 384 * m[1];
  *c = 128 * (d[2] - 2 * m[1] - m[2]);
}

class QonZRealZoom {
public:
  QonZRealZoom() = default;
  QonZRealZoom(const QonZRealZoom&) = delete;
  QonZRealZoom& operator=(const QonZRealZoom&) = delete;
  virtual ~QonZRealZoom() = default;

  // Frees both work arrays, forgets the samples and clears the flag.
  void Clear() {
    buffer0.reset();
    buffer1.reset();
    samples = nullptr;
    flag = 0;
  }
  // Clear, then both arrays of six i32 and the flag set; false when memory
  // runs out (the object is then cleared).
  bool Allocate();
  // Fits the cubic of the interval s2 .. s3 to the six samples pointed at
  // (both arrays must exist): D1..D5 go to the first array, M1..M4 to the
  // second, the coefficients to a, b, c.
  void Fit() {
    FitSixSampleCubic<int32_t>(samples, First(), Second(), &words[0], &words[1], &words[2]);
  }
  // The value at f (1/1024, 0 .. 1023) past s2, in 32-bit steps; negative
  // values become 0.
  int32_t Evaluate(int32_t f) const {
    const int64_t t = f / 8;
    // The steps stay inside 32 bits for samples of 8-bit range.
    const int64_t v = samples[2] + ((((int64_t(words[0]) * t + words[1]) * t) / 128 + words[2]) * t / 128) / 16384;
    return v < 0 ? 0 : int32_t(v);
  }
  // The same with 64-bit intermediates and one final division (16-bit
  // samples).
  int32_t EvaluateWide(int32_t f) const {
    const int64_t t = f / 8;
    const int64_t v = samples[2] + (((int64_t(words[0]) * t + words[1]) * t) / 128 + words[2]) * t / 2097152;
    return v < 0 ? 0 : int32_t(v);
  }

  int32_t* First() const { return reinterpret_cast<int32_t*>(buffer0.get()); }
  int32_t* Second() const { return reinterpret_cast<int32_t*>(buffer1.get()); }

  // The two work buffers (six i32 each once allocated), freed with the object.
  std::unique_ptr<uint8_t[]> buffer0;
  std::unique_ptr<uint8_t[]> buffer1;
  int32_t count = 0;
  const int32_t* samples = nullptr;  // s0 .. s5
  int32_t words[3] = {0, 0, 0};      // a, b, c
  uint8_t flag = 0;                  // the arrays are allocated
};

inline bool QonZRealZoom::Allocate() {
  Clear();
  buffer0.reset(new (std::nothrow) uint8_t[6 * sizeof(int32_t)]);
  buffer1.reset(new (std::nothrow) uint8_t[6 * sizeof(int32_t)]);
  if (!buffer0 || !buffer1) {
    Clear();
    return false;
  }
  flag = 1;
  return true;
}

class QonZAreaBase {
public:
  QonZAreaBase() = default;
  virtual ~QonZAreaBase() = default;

  QonZRealZoom zoom;
};
