// The MV2 develop object: applies the two kernels a pattern entry names and
// writes the three channels of a pixel. No state: worker threads share it.
#pragma once

#include <cstdint>

#include "codecs/raw/mv2/QonZMV2Kernels.h"
#include "codecs/raw/mv2/QonZMV2TypeDefine.h"

class QonZMV2RawDevelop : public QonZMV2Object {
public:
  // Phase of the sites that supply missing colour `which` (0 first, 1
  // second): 0 -> 1, 3; 1 -> 0, 3; 2 -> 3, 0; 3 -> 2, 0; others as 0.
  virtual int32_t SourcePhase(int32_t phase, int32_t which) const;
  virtual void GetOffset(uint32_t* record) const { GetOffsetRecord(record); }
  // Writes a record of zero.
  virtual void GetOffsetRecord(uint32_t* record) const { *record = 0; }
  virtual void GetKernelCounts(int32_t phase, uint16_t counts[2]) const { KernelCountsForPhase(phase, counts); }
  // (3, 3) for the green phases 1 and 2, else (15, 15).
  virtual void KernelCountsForPhase(int32_t phase, uint16_t counts[2]) const;
  // Entry: low 16 bits the kernel of the first missing colour, high 16 the
  // second. Phase 1: channel 1 = V, 2 = horizontal, 0 = vertical; phase 2:
  // 1 = V, 0 = horizontal, 2 = vertical; phase 3: 0 = V, 1 = direct,
  // 2 = diagonal; any other phase: 2 = V, 1 = direct, 0 = diagonal. Kernel
  // indexes beyond their table take kernel 0 (loaded tables never hold them).
  virtual void DevelopPixel(uint16_t* out, const QonZMV2Rows& rows, int32_t phase, uint32_t entry, int32_t x) const;
  // Pixel i (out + 4 i, entries[i], x = i * step) with the phase of that x.
  // A count below 1 does nothing.
  virtual void DevelopLine(uint16_t* out, const QonZMV2Rows& rows, int32_t phase, const uint32_t* entries,
                           int32_t count, int32_t step) const;
  virtual const char* GetName(int32_t, void*, void*) const { return "UNKNOWN"; }
  virtual int32_t Query(int32_t a, void* b, void* c) const { return QueryDefault(a, b, c); }
  virtual int32_t QueryDefault(int32_t, void*, void*) const { return 0; }
};
