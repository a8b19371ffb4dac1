// Headerless pixel files read into tiled images: the RGB pair (a ".qpr" text
// line "W H X Y" beside a ".rgb" of W x H red, green, blue triples) and the
// fixed-frame sensor dumps. Every reader writes 32-bit pixels (B, G, R, A)
// line by line with transfer mode 17 and returns 0 when every row was
// written, kTccbFileNoDecoder otherwise (1 on a progress cancel); the rows
// written before a failure stay in the image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;
class QonZProgress;

constexpr int16_t kTccbFileNoDecoder = -26005;  // 0x9A6B
constexpr int16_t kTccbFileNoEncoder = -26006;  // 0x9A6A
constexpr int16_t kTccbFileDeleteFailed = -10712;
constexpr int16_t kTccbFileRenameFailed = -10714;

// Either file of the pair may be named.
int16_t LoadRgbPair(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha, QonZProgress* progress);
int16_t LoadKodakRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha);
int16_t LoadNikonRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha);
int16_t LoadFujiRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha);
int16_t LoadMamiyaRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha);
// Four-colour frame: each pixel carries one channel byte, the others are 0.
int16_t LoadSharpRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode);

// The four-colour frame's channel factors k0..k3, with the determinant and
// the solved vector they come from.
void GetSharpChannelFactors(double k[4], double* determinant, double r[3]);

// Writes base.qpr and base.rgb from the image's valid rectangle through
// exclusively created temporaries renamed over the targets: an old pair stays
// until replaced. 0, kTccbFileNoEncoder, a rename status, or 1 on cancel.
int16_t SaveRgbPair(QonZTccb* tccb, const char* baseName, QonZProgress* progress);
// The rectangle the pair's ".qpr" names; 0 or kTccbFileNoDecoder.
int16_t GetRgbPairRect(QonZRect* out, const char* name);

// Scans a ".qpr" line: W and H at least 0, and X + W, Y + H within 32 bits.
bool ParseRgbPairLine(const char* line, int32_t* w, int32_t* h, int32_t* x, int32_t* y);

// Shared by the savers: removes a stale temporary and creates it anew,
// exclusively and never through a link; null on failure.
std::FILE* TccbCreateTempFile(const char* path, const char* mode);
// The rename the savers use (tests may replace it; null restores rename(2)).
// Returns 0 or kTccbFileRenameFailed.
using TccbRenameFunction = int (*)(const char* from, const char* to);
void SetTccbRenameFunction(TccbRenameFunction function);
int16_t TccbRenameFile(const char* from, const char* to);
