// Base tag element, the element factory and the "text" element.
#include "QonBasicLibs/colour/QonZcmsElement.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QonBasicLibs/colour/QonZcmsElementArray.h"
#include "QonBasicLibs/colour/QonZcmsElementCurve.h"
#include "QonBasicLibs/colour/QonZcmsElementLut.h"
#include "QonBasicLibs/colour/QonZcmsElementProfileSequenceDesc.h"
#include "QonBasicLibs/colour/QonZcmsElementRecords.h"
#include "QonBasicLibs/colour/QonZcmsElementTxtDesc.h"
#include "QonBasicLibs/colour/QonZcmsElementXYZ.h"
#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// Reads, creates and dumps tag elements held as raw big-endian blocks. CreateFromData picks the
// class from the first four bytes, and that class's constructor decides whether to adopt the
// buffer. Field access goes through bounds-checked getters that answer 0 past the end. For a dump,
// a typed element builds its body text with this printf-style helper or its own getter, and
// FinishDump then has the base class put the summary line in front.
void QonZcmsAppendFormat(std::string* text, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second pass for long texts needs its own copy.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminating zero: 255 characters still fit the buffer, 256 take the second
  // pass.
  if (size_t(n) < sizeof small) {
    text->append(small, size_t(n));
  } else {
    const size_t at = text->size();
    // One extra character gives vsnprintf room for its zero, which the last resize cuts off again.
    text->resize(at + size_t(n) + 1);
    std::vsnprintf(text->data() + at, size_t(n) + 1, format, again);
    text->resize(at + size_t(n));
  }
  va_end(again);
}

QonZcmsElement::~QonZcmsElement() { std::free(data_); }

uint32_t QonZcmsElement::GetType() const { return size_ >= 4 && data_ ? QonZGetBigEndian32(data_) : 0; }

uint32_t QonZcmsElement::Get32(uint64_t offset) const {
  // The offset is 64 bits wide, so adding 4 to an offset near the 32-bit limit does not wrap round
  // and pass the test.
  return data_ && offset + 4 <= size_ ? QonZGetBigEndian32(data_ + offset) : 0;
}
uint16_t QonZcmsElement::Get16(uint64_t offset) const {
  return data_ && offset + 2 <= size_ ? QonZGetBigEndian16(data_ + offset) : 0;
}
uint8_t QonZcmsElement::Get8(uint64_t offset) const { return data_ && offset < size_ ? data_[offset] : 0; }

bool QonZcmsElement::Dump(QonZStringEx2* out) {
  if (!out) return false;
  const uint32_t t = GetType();
  std::string formatted;
  QonZcmsAppendFormat(&formatted, "[%c%c%c%c] total:%d bytes\r\n", int((t >> 24) & 0xFF), int((t >> 16) & 0xFF),
                      int((t >> 8) & 0xFF), int(t & 0xFF), int(size_));
  // As a C text: a zero type byte ends the line there.
  std::string line(formatted.c_str());
  // The old text of out is taken over before SetBuffer replaces it.
  line.append(out->GetString());
  out->SetBuffer(line.data(), int(line.size()));
  return false;
}

bool QonZcmsElement::DumpDetail(QonZStringEx2* out) {
  if (out) out->Empty();
  return false;
}

bool QonZcmsElement::CopyTo(void* buffer, uint32_t capacity) const {
  if (!buffer || capacity < size_) return false;
  if (size_) std::memcpy(buffer, data_, size_);
  return true;
}

// Changes the stored bytes only; the object keeps its C++ class.
void QonZcmsElement::SetType(uint32_t type) {
  if (data_ && size_ >= 4) QonZPutBigEndian32(data_, type);
}

// The caller must free the returned block with free. The fields are cleared before DataReleased
// runs, so an override already sees an empty element, and the destructor then frees nothing.
uint8_t* QonZcmsElement::DetachData(uint32_t* size) {
  uint8_t* d = data_;
  if (size) *size = size_;
  data_ = nullptr;
  size_ = 0;
  DataReleased();
  return d;
}

// When memory is short, a newly constructed element stays empty, with null data and size 0. A
// nonzero type needs a size of at least 4.
void QonZcmsElement::AllocateFresh(uint32_t size, uint32_t type) {
  data_ = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!data_) return;
  size_ = size;
  if (type) QonZPutBigEndian32(data_, type);
}

bool QonZcmsElement::FinishDump(QonZStringEx2* out, const std::string& body) {
  if (!out) return false;
  out->SetBuffer(body.data(), int(body.size()));
  // The qualified call bypasses virtual dispatch. A plain Dump would re-enter the derived
  // override, which calls FinishDump again without end.
  QonZcmsElement::Dump(out);
  return true;
}

// A non-null result does not prove that the buffer was taken. A "text" block of 10 bytes yields an
// element whose GetData is null, and the buffer still belongs to the caller.
QonZcmsElement* QonZcmsElement::CreateFromData(uint8_t* data, uint32_t size) {
  if (!data || size < 4) return nullptr;
  switch (QonZGetBigEndian32(data)) {
    // Signatures have exactly four characters, so shorter names carry a trailing space; without it
    // the call would not compile.
    case QonZcmsSignature("XYZ "): return new QonZcmsElementXYZ(data, size);
    case QonZcmsSignature("curv"): return new QonZcmsElementCurve(data, size);
    case QonZcmsSignature("sig "): return new QonZcmsElementSignature(data, size);
    case QonZcmsSignature("view"): return new QonZcmsElementView(data, size);
    case QonZcmsSignature("meas"): return new QonZcmsElementMeasurement(data, size);
    case QonZcmsSignature("dtim"): return new QonZcmsElementDateTime(data, size);
    case QonZcmsSignature("desc"): return new QonZcmsElementTxtDesc(data, size);
    case QonZcmsSignature("pseq"): return new QonZcmsElementProfileSequenceDesc(data, size);
    case QonZcmsSignature("ui08"): return new QonZcmsElementUI8Array(data, size);
    case QonZcmsSignature("ui16"): return new QonZcmsElementUI16Array(data, size);
    case QonZcmsSignature("ui32"): return new QonZcmsElementUI32Array(data, size);
    case QonZcmsSignature("uf32"): return new QonZcmsElementU16Fixed16Array(data, size);
    case QonZcmsSignature("sf32"): return new QonZcmsElementS15Fixed16Array(data, size);
    case QonZcmsSignature("mft1"): return new QonZcmsElementLut8(data, size);
    case QonZcmsSignature("mft2"): return new QonZcmsElementLut16(data, size);
    case QonZcmsSignature("ncl2"): return new QonZcmsElementNamedColor2(data, size);
    case QonZcmsSignature("scrn"): return new QonZcmsElementScreening(data, size);
    case QonZcmsSignature("bfd "): return new QonZcmsElementUcrBg(data, size);
    case QonZcmsSignature("crdi"): return new QonZcmsElementCrdInfo(data, size);
    case QonZcmsSignature("text"): return new QonZcmsElementText(data, size);
    default: return nullptr;
  }
}

// Null data tells the constructors to allocate a fresh block of their own.
QonZcmsElement* QonZcmsElement::CreateEmpty(uint32_t type) {
  switch (type) {
    case QonZcmsSignature("XYZ "): return new QonZcmsElementXYZ(nullptr, 0);
    case QonZcmsSignature("curv"): return new QonZcmsElementCurve(nullptr, 0);
    case QonZcmsSignature("text"): return new QonZcmsElementText(nullptr, 0);
    default: return nullptr;
  }
}

// Twelve bytes are the 8-byte header and 4 bytes of text. A shorter buffer is not adopted and
// remains the caller's.
QonZcmsElementText::QonZcmsElementText(uint8_t* data, uint32_t size) {
  if (!data)
    AllocateFresh(12, QonZcmsSignature("text"));
  else if (size >= 12)
    Adopt(data, size);
}

std::string QonZcmsElementText::GetText() const {
  if (!data_ || size_ <= 8) return {};
  const char* begin = reinterpret_cast<const char*>(data_ + 8);
  // strnlen stops at the end of the block, so a text without a closing zero is returned whole.
  return std::string(begin, strnlen(begin, size_ - 8));
}

bool QonZcmsElementText::Dump(QonZStringEx2* out) {
  std::string body;
  if (data_) body = GetText();
  return FinishDump(out, body);
}
