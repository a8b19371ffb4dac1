// Bounded accessors of the ICC text-description view.
#include "QonBasicLibs/colour/QonZcmsValueTextDescription.h"

// Each field after the ASCII text has no fixed place, so the accessors first read the ASCII count
// at offset 0 and work out later offsets from it. This check also rejects null content, which lets
// callers index the bytes once it has succeeded. Offsets are 64-bit, so a count near 2^32 cannot
// wrap back into range.
bool QonZcmsValueTextDescription::ReadU32(uint64_t offset, uint32_t* value) const {
  if (!content_ || offset + 4 > size_) return false;
  const uint8_t* p = content_ + offset;
  *value = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return true;
}

uint64_t QonZcmsValueTextDescription::GetContentSize() const {
  uint32_t ascii = 0, unicode = 0;
  if (!ReadU32(0, &ascii) || !ReadU32(uint64_t{ascii} + 8, &unicode)) return 0;
  // The total follows from the counts alone and may exceed the available bytes; counts 5 and 3
  // give 5 + 6 + 82 = 93.
  return uint64_t{ascii} + 2 * uint64_t{unicode} + 82;
}

const char* QonZcmsValueTextDescription::GetAsciiText() const {
  uint32_t ascii = 0;
  if (!ReadU32(0, &ascii) || ascii == 0) return nullptr;
  // With count 5 the scan covers offsets 4 to 8, or stops earlier where the content ends.
  const uint64_t end = uint64_t{ascii} + 4 < size_ ? uint64_t{ascii} + 4 : size_;
  for (uint64_t i = 4; i < end; ++i)
    if (content_[i] == 0) return reinterpret_cast<const char*>(content_ + 4);
  return nullptr;
}

uint32_t QonZcmsValueTextDescription::GetUnicodeLanguageCode() const {
  uint32_t ascii = 0, code = 0;
  if (!ReadU32(0, &ascii) || !ReadU32(uint64_t{ascii} + 4, &code)) return 0;
  return code;
}

uint32_t QonZcmsValueTextDescription::GetUnicodeCount() const {
  uint32_t ascii = 0, count = 0;
  if (!ReadU32(0, &ascii) || !ReadU32(uint64_t{ascii} + 8, &count)) return 0;
  return count;
}

// The offset itself is not checked against the size, so callers test it before reading.
bool QonZcmsValueTextDescription::ScriptCodeOffset(uint64_t* offset) const {
  uint32_t ascii = 0, unicode = 0;
  if (!ReadU32(0, &ascii) || !ReadU32(uint64_t{ascii} + 8, &unicode)) return false;
  *offset = uint64_t{ascii} + 12 + 2 * uint64_t{unicode};
  return true;
}

uint16_t QonZcmsValueTextDescription::GetScriptCodeCode() const {
  uint64_t at = 0;
  if (!ScriptCodeOffset(&at) || at + 2 > size_) return 0;
  return static_cast<uint16_t>((content_[at] << 8) | content_[at + 1]);
}

uint8_t QonZcmsValueTextDescription::GetScriptCodeCount() const {
  uint64_t at = 0;
  if (!ScriptCodeOffset(&at) || at + 3 > size_) return 0;
  return content_[at + 2];
}
