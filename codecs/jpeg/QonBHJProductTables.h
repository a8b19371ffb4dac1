// The eight RGB-to-YCbCr product tables of the encoder's source: entry v of
// the table of coefficient c is trunc(c x v x 256), c held at single
// precision. Built once per process (thread-safe), then only read.
#pragma once

#include <cstdint>

enum QonBHJProduct {
  kProductYR = 0,   // 0.299
  kProductYG,       // 0.587
  kProductYB,       // 0.114
  kProductCbR,      // -0.16874
  kProductCbG,      // -0.33126
  kProductHalf,     // 0.5: Cb from B and Cr from R
  kProductCrG,      // -0.41869
  kProductCrB,      // -0.08131
  kProductCount
};

// Builds the tables on first use; later calls do nothing.
void BuildProductTables();
// Table t (BuildProductTables must have run).
const int32_t* GetProductTable(int32_t t);

// The same products without a table: entry v of table t is
// sign x ((multiplier x v) >> shift), exactly (multiplier below 2^24, so the
// product fits 32 bits). negate is 0 or -1.
struct QonBHJProductForm {
  uint32_t multiplier;
  uint32_t shift;
  int32_t negate;
};
// The form of table t; false when some entry of a table does not follow
// its form (then only the tables may be used).
bool GetProductForm(int32_t t, QonBHJProductForm* form);
