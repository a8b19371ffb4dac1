// MV2 interpolation kernels: "/ 2" and "/ 4" shift the unsigned sum, "/ 3"
// divides it.
#include "codecs/raw/mv2/QonZMV2Kernels.h"

namespace {

// Computes each missing colour of a Bayer pixel as a plain mean of one to four neighbours. The
// accessors fetch single neighbours from the row window, the macros turn them into functions of
// one signature, and the arrays at the end make those functions selectable by number. Pixel x is
// element x + 3 of its row and row 2 is the middle one, so for x = 0 the left neighbour is element
// 2. Samples are widened to 32 bits, so even four values of 65535 add up to 262140 without
// overflow.
inline uint32_t L(const QonZMV2Rows& r, int32_t x) { return r.row[2][x + 2]; }
inline uint32_t R(const QonZMV2Rows& r, int32_t x) { return r.row[2][x + 4]; }
inline uint32_t U(const QonZMV2Rows& r, int32_t x) { return r.row[1][x + 3]; }
inline uint32_t D(const QonZMV2Rows& r, int32_t x) { return r.row[3][x + 3]; }
inline uint32_t UL(const QonZMV2Rows& r, int32_t x) { return r.row[1][x + 2]; }
inline uint32_t UR(const QonZMV2Rows& r, int32_t x) { return r.row[1][x + 4]; }
inline uint32_t DL(const QonZMV2Rows& r, int32_t x) { return r.row[3][x + 2]; }
inline uint32_t DR(const QonZMV2Rows& r, int32_t x) { return r.row[3][x + 4]; }

#define QON_K1(name, a) \
  uint16_t name(const QonZMV2Rows& r, int32_t x) { return uint16_t(a(r, x)); }
// The shift drops the remainder: 5 and 6 give 5.
#define QON_K2(name, a, b) \
  uint16_t name(const QonZMV2Rows& r, int32_t x) { return uint16_t((a(r, x) + b(r, x)) >> 1); }
// Rounds down as well: 10, 10 and 12 add up to 32 and give 10.
#define QON_K3(name, a, b, c) \
  uint16_t name(const QonZMV2Rows& r, int32_t x) { return uint16_t((a(r, x) + b(r, x) + c(r, x)) / 3); }
#define QON_K4(name, a, b, c, d) \
  uint16_t name(const QonZMV2Rows& r, int32_t x) { return uint16_t((a(r, x) + b(r, x) + c(r, x) + d(r, x)) >> 2); }

// The number in each name is its index in the array below. The order of the arguments does not
// matter, as they are only summed.
QON_K4(Direct0, L, R, U, D)
QON_K1(Direct1, U)
QON_K1(Direct2, R)
QON_K1(Direct3, D)
QON_K1(Direct4, L)
QON_K2(Direct5, R, U)
QON_K2(Direct6, U, D)
QON_K2(Direct7, L, U)
QON_K2(Direct8, R, D)
QON_K2(Direct9, L, R)
QON_K2(Direct10, L, D)
QON_K3(Direct11, R, L, U)
QON_K3(Direct12, R, D, U)
QON_K3(Direct13, R, L, D)
QON_K3(Direct14, L, D, U)

QON_K4(Diagonal0, UL, DL, UR, DR)
QON_K1(Diagonal1, UL)
QON_K1(Diagonal2, UR)
QON_K1(Diagonal3, DR)
QON_K1(Diagonal4, DL)
QON_K2(Diagonal5, UL, UR)
QON_K2(Diagonal6, DR, UL)
QON_K2(Diagonal7, DL, UL)
QON_K2(Diagonal8, DR, UR)
QON_K2(Diagonal9, DL, UR)
QON_K2(Diagonal10, DL, DR)
QON_K3(Diagonal11, UR, DL, UL)
QON_K3(Diagonal12, UL, DR, UR)
QON_K3(Diagonal13, DL, UR, DR)
QON_K3(Diagonal14, DR, UL, DL)

QON_K2(Horizontal0, L, R)
QON_K1(Horizontal1, L)
QON_K1(Horizontal2, R)

QON_K2(Vertical0, U, D)
QON_K1(Vertical1, U)
QON_K1(Vertical2, D)

#undef QON_K1
#undef QON_K2
#undef QON_K3
#undef QON_K4

}  // namespace

// Positions are the kernel numbers stored in the pattern table file, so reordering this array
// would change the meaning of existing tables. The extern declaration in the header gives these
// const arrays external linkage.
const QonZMV2Kernel MV2KernelsDirect[kMV2DirectKernels] = {
    Direct0, Direct1, Direct2,  Direct3,  Direct4,  Direct5,  Direct6,  Direct7,
    Direct8, Direct9, Direct10, Direct11, Direct12, Direct13, Direct14};
const QonZMV2Kernel MV2KernelsDiagonal[kMV2DirectKernels] = {
    Diagonal0, Diagonal1, Diagonal2,  Diagonal3,  Diagonal4,  Diagonal5,  Diagonal6,  Diagonal7,
    Diagonal8, Diagonal9, Diagonal10, Diagonal11, Diagonal12, Diagonal13, Diagonal14};
// Index 0 is the full average here too, which makes it a valid fallback for any site.
const QonZMV2Kernel MV2KernelsHorizontal[kMV2GreenSiteKernels] = {Horizontal0, Horizontal1, Horizontal2};
const QonZMV2Kernel MV2KernelsVertical[kMV2GreenSiteKernels] = {Vertical0, Vertical1, Vertical2};
