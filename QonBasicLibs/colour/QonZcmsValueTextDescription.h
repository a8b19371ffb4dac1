// View over the content of an ICC textDescriptionType tag (the bytes after the
// tag's 8-byte head): ASCII count, ASCII text, Unicode language code, Unicode
// count, Unicode text, ScriptCode code and count, Macintosh description. The
// counts are big-endian. The view knows how many content bytes exist and never
// reads past them, so a damaged tag yields 0 or no text instead of a stray read.
#pragma once

#include <cstdint>

class QonZcmsValueTextDescription {
public:
  // content: first byte of the content (may be null); size: bytes available there.
  QonZcmsValueTextDescription(const uint8_t* content, uint32_t size) : content_(content), size_(size) {}

  void SetContent(const uint8_t* content, uint32_t size) {
    content_ = content;
    size_ = size;
  }
  void FreeContent() {
    content_ = nullptr;
    size_ = 0;
  }
  // ASCII count + 2 x Unicode count + 82; 0 without content or when the
  // Unicode count lies outside the available bytes.
  uint64_t GetContentSize() const;
  // The zero-terminated ASCII text; null when the count is 0 or the text is
  // not terminated within its count and the available bytes.
  const char* GetAsciiText() const;
  // The Unicode and ScriptCode fields; 0 without content or when they lie
  // outside the available bytes.
  uint32_t GetUnicodeLanguageCode() const;
  uint32_t GetUnicodeCount() const;
  uint16_t GetScriptCodeCode() const;
  uint8_t GetScriptCodeCount() const;

protected:
  // Big-endian 32-bit value at offset; false when it does not fit.
  bool ReadU32(uint64_t offset, uint32_t* value) const;
  // Offset of the ScriptCode code; false when the counts cannot be read.
  bool ScriptCodeOffset(uint64_t* offset) const;

  const uint8_t* content_;
  uint32_t size_;
};
