// One ICC tag's data as stored in a profile (type signature, 4 reserved
// bytes, type-specific content, all numbers big-endian), the base of the
// typed tag elements, and the "text" element. Elements own their data
// buffer, which is a heap block of malloc (freed with free).
#pragma once

#include <cstdint>
#include <string>

class QonZStringEx2;

// The big-endian value of a four-character signature.
constexpr uint32_t QonZcmsSignature(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

class QonZcmsElement {
public:
  QonZcmsElement() = default;
  virtual ~QonZcmsElement();
  QonZcmsElement(const QonZcmsElement&) = delete;
  QonZcmsElement& operator=(const QonZcmsElement&) = delete;

  // The big-endian value of the first four data bytes; 0 without data.
  virtual uint32_t GetType() const;
  virtual uint32_t GetSize() const { return size_; }
  // Puts "[type] total:N bytes" CR LF in front of the text in out; false.
  virtual bool Dump(QonZStringEx2* out);
  // Detailed tables; the base empties out and answers false.
  virtual bool DumpDetail(QonZStringEx2* out);
  // Copies the data when capacity is at least the size.
  virtual bool CopyTo(void* buffer, uint32_t capacity) const;

  // Writes the type into the first four bytes when there is data.
  void SetType(uint32_t type);
  // Hands the data (and its size) to the caller; the element is left empty.
  uint8_t* DetachData(uint32_t* size);
  const uint8_t* GetData() const { return data_; }

  // The element of the type named by the first four bytes, adopting the
  // buffer when it passes the type's size rule (check GetData to see whether
  // it did). Null for no data, size 0 or an unknown type.
  static QonZcmsElement* CreateFromData(uint8_t* data, uint32_t size);
  // A fresh element of type "XYZ ", "curv" or "text"; null for others.
  static QonZcmsElement* CreateEmpty(uint32_t type);

protected:
  void Adopt(uint8_t* data, uint32_t size) {
    data_ = data;
    size_ = size;
  }
  // Fresh zeroed data of the size, with the type written when not 0.
  void AllocateFresh(uint32_t size, uint32_t type);
  // Adopts data of exactly the size; anything else gets fresh data.
  void AdoptExactOrFresh(uint8_t* data, uint32_t size, uint32_t exact, uint32_t type) {
    if (data && size == exact)
      Adopt(data, size);
    else
      AllocateFresh(exact, type);
  }
  // Unsigned big-endian fields of the data; 0 when they lie past the end.
  uint32_t Get32(uint64_t offset) const;
  uint16_t Get16(uint64_t offset) const;
  uint8_t Get8(uint64_t offset) const;
  // Replaces out by body, lets the base dump put its line in front; true.
  bool FinishDump(QonZStringEx2* out, const std::string& body);
  // Told when the data leaves the element (DetachData), so views over it
  // can be dropped.
  virtual void DataReleased() {}

  uint32_t size_ = 0;
  uint8_t* data_ = nullptr;
};

// printf-style append to a dump text.
void QonZcmsAppendFormat(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The ICC "text" type: a zero-terminated text from data byte 8 on.
class QonZcmsElementText : public QonZcmsElement {
public:
  // Null data: fresh 12 bytes of type "text"; at least 12 bytes: adopted;
  // fewer: empty.
  QonZcmsElementText(uint8_t* data, uint32_t size);
  // The text, ending at the first zero or at the end of the data; empty
  // without data.
  std::string GetText() const;
  bool Dump(QonZStringEx2* out) override;
};
