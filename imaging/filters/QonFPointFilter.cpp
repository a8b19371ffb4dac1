// The shared run of the recolouring point filters.
#include "imaging/filters/QonFPointFilter.h"

#include <cstring>

// Checks the pixel format, keeps a run's description and reader, then for each output line reads
// into the caller's buffer and hands that same buffer to ProcessLine. A BeginRun has to succeed
// first, because ProcessNextLine takes both its reader and its width from there.
int16_t QonFPointFilter::CheckBitsPerPixel(int32_t bits) {
  return (bits == 24 || bits == 32 || bits == 48 || bits == 64) ? 0 : kFilterBadFormat;
}

int16_t QonFPointFilter::BeginRun(const FilterRunDescription* in, FilterRunDescription* out,
                                  FilterLineReader reader) {
  const int16_t st = CheckBitsPerPixel(in->bitsPerPixel);
  if (st != 0) return st;
  // Nothing is stored before the format check passes, so a refused run leaves the earlier
  // description and reader in place.
  run_ = *in;
  if (out) *out = *in;
  reader_ = reader;
  return 0;
}

int16_t QonFPointFilter::BeginRun(const FilterRunDescription* in, FilterRunDescription* out,
                                  FilterLineReader reader, const void* params, void* block, size_t size) {
  const int16_t st = BeginRun(in, out, reader);
  if (st != 0) return st;
  if (params)
    std::memcpy(block, params, size);
  else
    SetDefaultParam(block);
  return 0;
}

int16_t QonFPointFilter::ProcessNextLine(void* lineContext, void* outLine) {
  if (!reader_) return kFilterFailed;
  const int16_t st = reader_(lineContext, outLine);
  if (st != 0) return st;
  return ProcessLine(outLine, run_.width);
}
