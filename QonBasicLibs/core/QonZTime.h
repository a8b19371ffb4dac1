// Calendar time stamp: seconds since 1970-01-01 00:00 UTC, -1 for no valid
// time. File modification times, thumbnail-cache stamps and Exif dates pass
// through it. Held and computed in 64 bits; its stored form in a container
// chunk keeps the 32-bit field: four 32-bit numbers 1 (version), the time,
// 0, 0 in the container's byte order.
#pragma once

#include <cstdint>

class QonZFileFormat;

class QonZTime {
public:
  static constexpr int64_t kInvalid = -1;

  int64_t GetValue() const { return time_; }
  void SetValue(int64_t seconds) { time_ = seconds; }

  int16_t SetCurrent();
  // The file's last modification; -1 (value unchanged) when it cannot be examined.
  int16_t SetFromFileModified(const char* path);
  // From local fields (month 1-12). dst 0 standard time, 1 daylight-saving
  // time, anything else lets the library decide. -1 (value -1) when the
  // fields cannot be represented.
  int16_t SetLocal(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                   int32_t dst);
  // Local fields (month 1-12); -1 with the outputs untouched for the value
  // -1 or a time the library cannot convert. Safe from any thread.
  int16_t GetLocal(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                   int32_t* second) const;
  // Seconds since 1970 of local fields (month 1-12). dst 0 standard time, 1
  // daylight-saving time, -1 (or any other value) lets the time zone rules
  // decide. Where the clock is set back, one local reading names two
  // instants: with dst -1, *out gets the one the library picks and
  // otherReading (may be null) the other one; otherwise otherReading gets
  // *out. 0, or -1 with both outputs untouched when the fields cannot be
  // represented.
  static int16_t FromLocal(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                           int32_t dst, int64_t* out, int64_t* otherReading = nullptr);

  // Writes the 16-byte stored form as chunk data. A time outside the 32-bit
  // field is stored as -1 (no valid time) rather than as a wrong date.
  int16_t WriteTo(QonZFileFormat* container) const;
  // Reads the stored form: -10708 for a version other than 1.
  int16_t ReadFrom(QonZFileFormat* container);

private:
  int64_t time_ = kInvalid;
};
