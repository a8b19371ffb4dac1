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
