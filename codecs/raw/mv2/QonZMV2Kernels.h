// The row window of the MV2 demosaic and its interpolation kernels.
//
// A site's phase is its place in the 2 x 2 Bayer cell: 0 and 3 are the two
// non-green colours, 1 and 2 green (1 on the row of 0, 2 on the row of 3);
// along a row the phase is phase XOR (x AND 1). Output pixels are four
// 16-bit words: channel 2 the colour of phase-0 sites, channel 1 green,
// channel 0 the colour of phase-3 sites; the fourth word is left alone.
#pragma once

#include <cstdint>

// Five rows y-2 .. y+2 around the line being worked. Each row pointer
// addresses the element three pixels left of the line's pixel 0: pixel x is
// element x + 3, and the 5 x 5 neighbourhood of x is elements x + 1 .. x + 5.
struct QonZMV2Rows {
  uint32_t reserved = 0;
  const uint16_t* row[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// A kernel: one interpolated 16-bit value at pixel x of the middle row.
using QonZMV2Kernel = uint16_t (*)(const QonZMV2Rows& rows, int32_t x);

constexpr int32_t kMV2DirectKernels = 15;
constexpr int32_t kMV2GreenSiteKernels = 3;

// Green at the non-green sites: 0 (L+R+U+D)/4, 1 U, 2 R, 3 D, 4 L, 5 (R+U)/2,
// 6 (U+D)/2, 7 (L+U)/2, 8 (R+D)/2, 9 (L+R)/2, 10 (L+D)/2, 11 (R+L+U)/3,
// 12 (R+D+U)/3, 13 (R+L+D)/3, 14 (L+D+U)/3.
extern const QonZMV2Kernel MV2KernelsDirect[kMV2DirectKernels];
// The other non-green colour: 0 all four diagonals /4, 1 UL, 2 UR, 3 DR,
// 4 DL, 5 (UL+UR)/2, 6 (DR+UL)/2, 7 (DL+UL)/2, 8 (DR+UR)/2, 9 (DL+UR)/2,
// 10 (DL+DR)/2, 11 (UR+DL+UL)/3, 12 (UL+DR+UR)/3, 13 (DL+UR+DR)/3,
// 14 (DR+UL+DL)/3.
extern const QonZMV2Kernel MV2KernelsDiagonal[kMV2DirectKernels];
// Green sites, colour of the row: 0 (L+R)/2, 1 L, 2 R.
extern const QonZMV2Kernel MV2KernelsHorizontal[kMV2GreenSiteKernels];
// Green sites, colour of the column: 0 (U+D)/2, 1 U, 2 D.
extern const QonZMV2Kernel MV2KernelsVertical[kMV2GreenSiteKernels];

// Phase of pixel x of a line whose pixel 0 has phase p: for p below 4 the
// Bayer alternation, 4..7 and 8..11 alternate within their group of four,
// other phases give -1.
inline int32_t MV2PhaseAt(int32_t p, int32_t x) {
  const int32_t odd = x & 1;
  if (p < 0) return -1;
  if (p < 4) return odd ^ p;
  if (p < 8) return (odd ^ (p - 4)) + 4;
  if (p < 12) return (odd ^ (p - 8)) + 8;
  return -1;
}
