// The payloads of the sixteen JPEG application segments APP0 to APP15 that a
// JPEG writer puts after SOI: APP1 the Exif block, APP2 the ICC profile,
// APP13 the IPTC record inside a Photoshop image-resource block. An entry
// holds exactly the bytes that follow the segment's length word; the writer
// adds marker and length.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"

class QonZTiffExif;

class JpegAppSegments {
public:
  static constexpr int32_t kCount = 16;

  JpegAppSegments() { ConstructJpegAppSegments(); }
  ~JpegAppSegments() { DestroyJpegAppSegments(); }
  JpegAppSegments(const JpegAppSegments&) = delete;
  JpegAppSegments& operator=(const JpegAppSegments&) = delete;

  // Sixteen empty entries (no data, owning, no mirror).
  void ConstructJpegAppSegments();
  // Frees every entry under the buffer rules.
  void DestroyJpegAppSegments();

  // -1 for n outside 0..15; 1 when entry n is absent (out untouched); 0
  // otherwise, with out reallocated (its own owns flag kept, its mirror
  // updated) and the bytes copied. A failed reallocation leaves out empty
  // and still answers 0.
  int16_t GetJpegAppSegment(int32_t n, QonZBuffer<uint8_t>* out) const;
  // The entry itself (null for n outside 0..15); read-only view for writers.
  const QonZBuffer<uint8_t>* Entry(int32_t n) const { return n >= 0 && n < kCount ? &entries_[n] : nullptr; }
  bool Has(int32_t n) const { return n >= 0 && n < kCount && entries_[n].GetData() != nullptr; }

  // APP1 = "Exif" 0 0 + the object's Exif block. Null frees APP1. A
  // failure of the block writer leaves APP1 as it was and passes its status
  // on; -1 when memory runs out (APP1 then empty).
  int16_t SetExifAppSegment(QonZTiffExif* exif);
  // APP2 = "ICC_PROFILE" 0, chunk 1 of 1, then the whole profile. No object
  // or no profile frees APP2.
  int16_t SetIccAppSegment(const QonZTiffExif* exif);
  // APP13 = "Photoshop 3.0" 0 and one "8BIM" resource 1028 holding the
  // object's IPTC-NAA datasets as stored. No object or no record frees APP13.
  int16_t SetIptcAppSegment(const QonZTiffExif* exif);

  // Replaces entry n with a copy of count bytes (count 0 or null bytes frees
  // it): 0, -1 for a bad index or no memory.
  int16_t SetEntry(int32_t n, const uint8_t* bytes, int32_t count);
  void FreeEntry(int32_t n);

private:
  QonZBuffer<uint8_t> entries_[kCount];
};
