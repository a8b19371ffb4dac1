// One TIFF field: entry and value packing, typed access and the dump line.
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZTime.h"

namespace {

constexpr int16_t kFail = -1;
constexpr uint64_t kMaxDataBytes = INT32_MAX;

// count x type size in 64 bits; 0 for a type without a size.
uint64_t ByteSize(uint32_t count, uint32_t type) {
  int32_t size = GetTiffTypeSize(type);
  return size < 0 ? 0 : uint64_t{count} * uint32_t(size);
}

template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Unsigned word of 2, 4 or 8 bytes in the given order.
uint64_t ReadOrdered(const uint8_t* p, int unit, bool bigEndian) {
  uint64_t v = 0;
  for (int i = 0; i < unit; ++i) v |= uint64_t{p[bigEndian ? unit - 1 - i : i]} << (8 * i);
  return v;
}
void WriteOrdered(uint8_t* p, uint64_t v, int unit, bool bigEndian) {
  for (int i = 0; i < unit; ++i) p[bigEndian ? unit - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t ReadHost(const uint8_t* p, int unit) {
  switch (unit) {
    case 2: return Load<uint16_t>(p);
    case 4: return Load<uint32_t>(p);
    default: return Load<uint64_t>(p);
  }
}
void WriteHost(uint8_t* p, uint64_t v, int unit) {
  switch (unit) {
    case 2: {
      uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(p, &w, 2);
      break;
    }
    case 4: {
      uint32_t w = static_cast<uint32_t>(v);
      std::memcpy(p, &w, 4);
      break;
    }
    default: std::memcpy(p, &v, 8); break;
  }
}

// Reorders bytes values between file order and host order: words of 2
// bytes for 16-bit types, of 4 for 32-bit types and rational halves, of 8
// for DOUBLE; single bytes and the IPTC tag are copied as they are.
void Reorder(uint8_t* dst, const uint8_t* src, uint64_t bytes, uint32_t type, uint16_t id, bool bigEndian,
             bool toFile) {
  int size = GetTiffTypeSize(type);
  int unit = type == QON_TIFF_DOUBLE ? 8 : (size > 4 ? 4 : size);
  if (id == QON_TIFF_TAG_IPTC || unit <= 1) {
    std::memcpy(dst, src, bytes);
    return;
  }
  for (uint64_t i = 0; i + uint64_t(unit) <= bytes; i += uint64_t(unit)) {
    if (toFile) {
      WriteOrdered(dst + i, ReadHost(src + i, unit), unit, bigEndian);
    } else {
      WriteHost(dst + i, ReadOrdered(src + i, unit, bigEndian), unit);
    }
  }
}

// printf-style append to a growing line.
void Appendf(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* s, const char* format, ...) {
  char piece[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n > 0) s->append(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
}

// Caller's buffer re-allocated to n elements with its own owns flag.
template <class T>
T* Reserve(QonZBuffer<T>* out, uint32_t n) {
  if (out == nullptr || n == 0 || n > uint32_t(INT32_MAX)) return nullptr;
  return out->AllocAndLink(static_cast<int32_t>(n), out->IsOwner());
}

}  // namespace

int16_t QonZTiffExifTag::Assign(const QonZTiffExifTag& other) {
  if (&other == this) return 0;
  id_ = other.id_;
  type_ = other.type_;
  count_ = other.count_;
  valueOffset_ = other.valueOffset_;
  int32_t n = other.data_.GetCount();
  data_.AllocAndLink(n, data_.IsOwner());
  if (n > 0) {
    if (data_.GetData() == nullptr) {
      count_ = 0;
      return kFail;
    }
    std::memcpy(data_.GetData(), other.data_.GetData(), size_t(n));
  }
  return 0;
}

uint32_t QonZTiffExifTag::Word(uint32_t index) const {
  const uint8_t* p = data_.GetData();
  switch (GetTiffTypeSize(type_)) {
    case 1: return p[index];
    case 2: return Load<uint16_t>(p + 2 * size_t(index));
    default: return Load<uint32_t>(p + 4 * size_t(index));
  }
}

// ---- file entry and value bytes ------------------------------------------

int16_t QonZTiffExifTag::ReadEntry(const uint8_t* entry, uint32_t entryPos, bool bigEndian) {
  if (entry == nullptr) return kFail;
  // The entry describes the whole tag: values of an earlier use go.
  data_.AllocAndLink(0, data_.IsOwner());
  id_ = ReadUInt16(entry, bigEndian);
  type_ = ReadUInt16(entry + 2, bigEndian);
  count_ = ReadUInt32(entry + 4, bigEndian);
  valueOffset_ = ReadUInt32(entry + 8, bigEndian);
  if (count_ == 0) return 0;
  if (GetTiffTypeSize(type_) < 0) return kFail;
  uint64_t bytes = ByteSize(count_, type_);
  if (bytes > kMaxDataBytes) return kFail;
  if (bytes > 4) return 0;
  int16_t st = SetValueBytes(entry + 8, bigEndian);
  valueOffset_ = entryPos + 8;
  return st;
}

int16_t QonZTiffExifTag::SetValueBytes(const uint8_t* bytes, bool bigEndian) {
  if (HasData() || bytes == nullptr || count_ == 0 || GetTiffTypeSize(type_) < 0) return kFail;
  uint64_t n = ByteSize(count_, type_);
  if (n > kMaxDataBytes) return kFail;
  if (data_.AllocAndLink(static_cast<int32_t>(n), data_.IsOwner()) == nullptr) return kFail;
  Reorder(data_.GetData(), bytes, n, type_, id_, bigEndian, false);
  return 0;
}

int16_t QonZTiffExifTag::WriteValueBytes(uint8_t* dst, uint32_t* paddedLength, bool bigEndian) const {
  uint64_t n = ByteSize(count_, type_);
  bool valid = GetTiffTypeSize(type_) > 0 && n <= kMaxDataBytes;
  uint32_t padded = valid ? static_cast<uint32_t>(n + (n & 1)) : 0;
  if (paddedLength) *paddedLength = padded;
  if (!valid) return kFail;
  if (dst == nullptr || n == 0) return 0;
  if (uint64_t(data_.GetCount()) < n || !HasData()) return kFail;
  Reorder(dst, data_.GetData(), n, type_, id_, bigEndian, true);
  if (n & 1) dst[n] = 0;
  return 0;
}

int16_t QonZTiffExifTag::WriteEntry(uint8_t* entry, uint32_t valueAreaOffset, bool bigEndian) const {
  if (entry == nullptr || count_ == 0 || GetTiffTypeSize(type_) < 0) return kFail;
  WriteUInt16(entry, id_, bigEndian);
  WriteUInt16(entry + 2, type_, bigEndian);
  WriteUInt32(entry + 4, count_, bigEndian);
  if (ByteSize(count_, type_) < 5) {
    std::memset(entry + 8, 0, 4);
    uint32_t padded = 0;
    return WriteValueBytes(entry + 8, &padded, bigEndian);
  }
  WriteUInt32(entry + 8, valueAreaOffset, bigEndian);
  return 0;
}

bool QonZTiffExifTag::NeedsValueArea(uint32_t* paddedLength) const {
  uint32_t padded = 0;
  if (WriteValueBytes(nullptr, &padded, false) != 0) padded = 0;
  if (paddedLength) *paddedLength = padded;
  return padded > 4;
}

// ---- typed getters ---------------------------------------------------------

namespace {

// Copies the values of tag t converted by get(i) into out, when t's type is
// one of the accepted ones.
template <class T, class Get>
int16_t CopyValues(const QonZTiffExifTag& t, QonZBuffer<T>* out, std::initializer_list<uint32_t> types, Get get) {
  bool accepted = false;
  for (uint32_t type : types) accepted |= t.GetType() == type;
  if (!accepted || !t.HasData() || uint64_t(t.GetDataSize()) < ByteSize(t.GetCount(), t.GetType())) return kFail;
  T* dst = Reserve(out, t.GetCount());
  if (dst == nullptr) return kFail;
  for (uint32_t i = 0; i < t.GetCount(); ++i) dst[i] = get(i);
  return 0;
}

template <class T>
T ValueAt(const QonZTiffExifTag& t, uint32_t i) {
  return Load<T>(t.GetData() + size_t(i) * sizeof(T));
}

}  // namespace

int16_t QonZTiffExifTag::GetByteArray(QonZBuffer<uint8_t>* out) const {
  return CopyValues(*this, out, {QON_TIFF_BYTE}, [&](uint32_t i) { return GetData()[i]; });
}
int16_t QonZTiffExifTag::GetUndefinedBytes(QonZBuffer<uint8_t>* out) const {
  return CopyValues(*this, out, {QON_TIFF_UNDEFINED}, [&](uint32_t i) { return GetData()[i]; });
}
int16_t QonZTiffExifTag::GetShortArray(QonZBuffer<uint16_t>* out) const {
  return CopyValues(*this, out, {QON_TIFF_SHORT}, [&](uint32_t i) { return ValueAt<uint16_t>(*this, i); });
}
int16_t QonZTiffExifTag::GetSShortArray(QonZBuffer<int16_t>* out) const {
  return CopyValues(*this, out, {QON_TIFF_SSHORT}, [&](uint32_t i) { return ValueAt<int16_t>(*this, i); });
}
int16_t QonZTiffExifTag::GetLongArray(QonZBuffer<uint32_t>* out) const {
  return CopyValues(*this, out, {QON_TIFF_LONG, QON_TIFF_IFD}, [&](uint32_t i) { return ValueAt<uint32_t>(*this, i); });
}
int16_t QonZTiffExifTag::GetSLongArray(QonZBuffer<int32_t>* out) const {
  return CopyValues(*this, out, {QON_TIFF_SLONG}, [&](uint32_t i) { return ValueAt<int32_t>(*this, i); });
}
int16_t QonZTiffExifTag::GetRationalArray(QonZBuffer<QonZTiffRational>* out) const {
  return CopyValues(*this, out, {QON_TIFF_RATIONAL}, [&](uint32_t i) {
    return QonZTiffRational{ValueAt<uint32_t>(*this, 2 * i), ValueAt<uint32_t>(*this, 2 * i + 1)};
  });
}
int16_t QonZTiffExifTag::GetSRationalArray(QonZBuffer<QonZTiffSRational>* out) const {
  return CopyValues(*this, out, {QON_TIFF_SRATIONAL}, [&](uint32_t i) {
    return QonZTiffSRational{ValueAt<int32_t>(*this, 2 * i), ValueAt<int32_t>(*this, 2 * i + 1)};
  });
}
int16_t QonZTiffExifTag::GetIntegerArray(QonZBuffer<uint32_t>* out) const {
  return CopyValues(*this, out, {QON_TIFF_BYTE, QON_TIFF_SHORT, QON_TIFF_LONG, QON_TIFF_IFD},
                    [&](uint32_t i) { return Word(i); });
}
int16_t QonZTiffExifTag::GetDoubleArray(QonZBuffer<double>* out) const {
  return CopyValues(*this, out,
                    {QON_TIFF_BYTE, QON_TIFF_SHORT, QON_TIFF_LONG, QON_TIFF_IFD, QON_TIFF_RATIONAL, QON_TIFF_SRATIONAL},
                    [&](uint32_t i) {
                      if (type_ == QON_TIFF_RATIONAL)
                        return double(ValueAt<uint32_t>(*this, 2 * i)) / double(ValueAt<uint32_t>(*this, 2 * i + 1));
                      if (type_ == QON_TIFF_SRATIONAL)
                        return double(ValueAt<int32_t>(*this, 2 * i)) / double(ValueAt<int32_t>(*this, 2 * i + 1));
                      return double(Word(i));
                    });
}

int16_t QonZTiffExifTag::GetAscii(QonZStringEx2* out) const {
  if (out == nullptr || type_ != QON_TIFF_ASCII || !HasData() || count_ > uint32_t(GetDataSize())) return kFail;
  out->SetBuffer(GetData(), static_cast<int>(count_));
  return 0;
}

// ---- single values ---------------------------------------------------------

bool QonZTiffExifTag::HoldsValue(uint32_t index) const {
  return HasData() && index < count_ && type_ >= QON_TIFF_BYTE && type_ <= QON_TIFF_DOUBLE &&
         uint64_t(GetDataSize()) >= ByteSize(count_, type_);
}

int16_t QonZTiffExifTag::GetIntegerAt(int32_t* out, uint32_t index) const {
  if (out == nullptr || !HoldsValue(index)) return kFail;
  const uint8_t* p = GetData();
  switch (type_) {
    case QON_TIFF_BYTE:
    case QON_TIFF_ASCII:
    case QON_TIFF_UNDEFINED: *out = p[index]; return 0;
    case QON_TIFF_SHORT: *out = ValueAt<uint16_t>(*this, index); return 0;
    case QON_TIFF_LONG:
    case QON_TIFF_SLONG: *out = static_cast<int32_t>(ValueAt<uint32_t>(*this, index)); return 0;
    case QON_TIFF_SBYTE: *out = static_cast<int8_t>(p[index]); return 0;
    case QON_TIFF_SSHORT: *out = ValueAt<int16_t>(*this, index); return 0;
    case QON_TIFF_RATIONAL: {
      uint32_t num = ValueAt<uint32_t>(*this, 2 * index), den = ValueAt<uint32_t>(*this, 2 * index + 1);
      if (den == 0) return kFail;
      *out = static_cast<int32_t>(num / den);
      return 0;
    }
    case QON_TIFF_SRATIONAL: {
      int32_t num = ValueAt<int32_t>(*this, 2 * index), den = ValueAt<int32_t>(*this, 2 * index + 1);
      if (den == 0 || (num == INT32_MIN && den == -1)) return kFail;
      *out = num / den;
      return 0;
    }
    default: {
      double d = type_ == QON_TIFF_FLOAT ? double(ValueAt<float>(*this, index)) : ValueAt<double>(*this, index);
      // Truncated toward zero; NaN and values beyond 32 bits have no integer.
      if (!(d > -2147483649.0 && d < 4294967296.0)) return kFail;
      double t = std::trunc(d);
      *out = t < 0 ? static_cast<int32_t>(t) : static_cast<int32_t>(static_cast<uint32_t>(t));
      return 0;
    }
  }
}

int16_t QonZTiffExifTag::GetDoubleAt(double* out, uint32_t index) const {
  if (out == nullptr || !HoldsValue(index)) return kFail;
  const uint8_t* p = GetData();
  switch (type_) {
    case QON_TIFF_BYTE:
    case QON_TIFF_ASCII:
    case QON_TIFF_UNDEFINED: *out = p[index]; return 0;
    case QON_TIFF_SHORT: *out = ValueAt<uint16_t>(*this, index); return 0;
    case QON_TIFF_LONG: *out = ValueAt<uint32_t>(*this, index); return 0;
    case QON_TIFF_SBYTE: *out = static_cast<int8_t>(p[index]); return 0;
    case QON_TIFF_SSHORT: *out = ValueAt<int16_t>(*this, index); return 0;
    case QON_TIFF_SLONG: *out = ValueAt<int32_t>(*this, index); return 0;
    case QON_TIFF_FLOAT: *out = ValueAt<float>(*this, index); return 0;
    case QON_TIFF_DOUBLE: *out = ValueAt<double>(*this, index); return 0;
    case QON_TIFF_RATIONAL: {
      uint32_t den = ValueAt<uint32_t>(*this, 2 * index + 1);
      double q = den == 0 ? -1e10 : double(ValueAt<uint32_t>(*this, 2 * index)) / den;
      *out = q >= 1e9 ? 1e9 : q;
      return 0;
    }
    default: {  // SRATIONAL
      int32_t den = ValueAt<int32_t>(*this, 2 * index + 1);
      if (den == 0) {
        *out = -1e10;
        return 0;
      }
      double q = double(ValueAt<int32_t>(*this, 2 * index)) / den;
      *out = q >= 1e9 ? 1e9 : (q <= -1e9 ? -1e9 : q);
      return 0;
    }
  }
}

// ---- setters ---------------------------------------------------------------

int16_t QonZTiffExifTag::SetValues(uint16_t id, uint32_t type, const void* values, int32_t count) {
  if (values == nullptr || count < 1) return kFail;
  uint64_t n = ByteSize(uint32_t(count), type);
  uint8_t* dst = n <= kMaxDataBytes ? data_.AllocAndLink(static_cast<int32_t>(n), data_.IsOwner()) : nullptr;
  id_ = id;
  type_ = type;
  if (dst == nullptr) {
    data_.AllocAndLink(0, data_.IsOwner());
    count_ = 0;
    return kFail;
  }
  std::memcpy(dst, values, n);
  count_ = uint32_t(count);
  return 0;
}

int16_t QonZTiffExifTag::SetByteArray(uint16_t id, const uint8_t* bytes, int32_t count) {
  return SetValues(id, QON_TIFF_BYTE, bytes, count);
}
int16_t QonZTiffExifTag::SetByteArray(uint16_t id, const QonZBuffer<uint8_t>& bytes) {
  return SetValues(id, QON_TIFF_BYTE, bytes.GetData(), bytes.GetCount());
}
int16_t QonZTiffExifTag::SetUndefined(uint16_t id, const uint8_t* bytes, int32_t count) {
  return SetValues(id, QON_TIFF_UNDEFINED, bytes, count);
}
int16_t QonZTiffExifTag::SetAscii(uint16_t id, const char* text) {
  if (text == nullptr) return kFail;
  size_t n = std::strlen(text);
  if (n >= kMaxDataBytes) return kFail;
  return SetValues(id, QON_TIFF_ASCII, text, static_cast<int32_t>(n + 1));
}
int16_t QonZTiffExifTag::SetAscii(uint16_t id, const QonZStringEx2& text) { return SetAscii(id, text.GetString()); }
int16_t QonZTiffExifTag::SetShort(uint16_t id, uint16_t value) { return SetValues(id, QON_TIFF_SHORT, &value, 1); }
int16_t QonZTiffExifTag::SetShortArray(uint16_t id, const uint16_t* values, int32_t count) {
  return SetValues(id, QON_TIFF_SHORT, values, count);
}
int16_t QonZTiffExifTag::SetShortArray(uint16_t id, const QonZBuffer<uint16_t>& values) {
  return SetValues(id, QON_TIFF_SHORT, values.GetData(), values.GetCount());
}
int16_t QonZTiffExifTag::SetLong(uint16_t id, uint32_t value) { return SetValues(id, QON_TIFF_LONG, &value, 1); }
int16_t QonZTiffExifTag::SetLongArray(uint16_t id, const uint32_t* values, int32_t count) {
  return SetValues(id, QON_TIFF_LONG, values, count);
}
int16_t QonZTiffExifTag::SetLongArray(uint16_t id, const QonZBuffer<uint32_t>& values) {
  return SetValues(id, QON_TIFF_LONG, values.GetData(), values.GetCount());
}
int16_t QonZTiffExifTag::SetRational(uint16_t id, uint32_t numerator, uint32_t denominator) {
  QonZTiffRational r{numerator, denominator};
  return SetValues(id, QON_TIFF_RATIONAL, &r, 1);
}
int16_t QonZTiffExifTag::SetRationalArray(uint16_t id, const QonZBuffer<QonZTiffRational>& values) {
  return SetValues(id, QON_TIFF_RATIONAL, values.GetData(), values.GetCount());
}
int16_t QonZTiffExifTag::SetSRational(uint16_t id, int32_t numerator, int32_t denominator) {
  QonZTiffSRational r{numerator, denominator};
  return SetValues(id, QON_TIFF_SRATIONAL, &r, 1);
}
int16_t QonZTiffExifTag::SetSRationalArray(uint16_t id, const QonZBuffer<QonZTiffSRational>& values) {
  return SetValues(id, QON_TIFF_SRATIONAL, values.GetData(), values.GetCount());
}

int16_t QonZTiffExifTag::SetDateTimeNow(uint16_t id) {
  QonZTime now;
  int32_t y, mo, d, h, mi, se;
  int16_t st = now.SetCurrent();
  if (st == 0) st = now.GetLocal(&y, &mo, &d, &h, &mi, &se);
  if (st != 0) return st;
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
  return SetAscii(id, text);
}

// ---- dump ------------------------------------------------------------------

int16_t QonZTiffExifTag::Dump(QonZStringEx2* out, const QonZTiffExifTagName* names) const {
  if (out == nullptr) return 0;
  if (names == nullptr) names = g_QonZTiffExifDefaultTagNames;
  std::string line;
  Appendf(&line, "(%5u)[0x%08x] ", unsigned{id_}, valueOffset_);
  const char* name = "UNKNOWN";
  for (const QonZTiffExifTagName* e = names;; ++e) {
    if (e->id == id_) {
      name = e->name ? e->name : "";
      break;
    }
    if (e->id == 0) break;
  }
  line += name;
  line += ":";

  int32_t count = static_cast<int32_t>(count_);
  int32_t shown = count > 10 ? 10 : count;
  static const char* const kHeads[] = {nullptr,          "BYTE[%d] = ",     "ASCII[%d] = ",  "SHORT[%d] = ",
                                       "LONG[%d] = ",    "RATIONAL[%d] =",  "SBYTE[%d] = ",  "UNDEFINED[%d] = ",
                                       "SSHORT[%d] = ",  "SLONG[%d] = ",    "SRATIONAL[%d] =", nullptr,
                                       nullptr,          "IFD[%d] = "};
  if (type_ > QON_TIFF_IFD || kHeads[type_] == nullptr) {
    line += "UNKNOWN\n";
    out->SetBuffer(line.data(), static_cast<int>(line.size()));
    return 0;
  }
  Appendf(&line, kHeads[type_], count);
  uint64_t needed = shown > 0 ? ByteSize(uint32_t(shown), type_) : 0;
  if (!HasData() || uint64_t(GetDataSize()) < needed) {
    line += "No Data\n";
  } else if (type_ == QON_TIFF_ASCII) {
    // The whole text, bounded by the data in case the terminator is missing.
    size_t n = strnlen(reinterpret_cast<const char*>(GetData()), size_t(GetDataSize()));
    line += "\"";
    line.append(reinterpret_cast<const char*>(GetData()), n);
    line += "\"\n";
  } else {
    const uint8_t* p = GetData();
    for (int32_t i = 0; i < shown; ++i) {
      uint32_t u = uint32_t(i);
      switch (type_) {
        case QON_TIFF_BYTE: Appendf(&line, " 0x%02x(%3u)", p[i], p[i]); break;
        case QON_TIFF_SHORT: {
          unsigned v = ValueAt<uint16_t>(*this, u);
          Appendf(&line, " 0x%04x(%5u)", v, v);
          break;
        }
        case QON_TIFF_LONG:
        case QON_TIFF_IFD: {
          uint32_t v = ValueAt<uint32_t>(*this, u);
          Appendf(&line, " 0x%08x(%10u)", v, v);
          break;
        }
        case QON_TIFF_RATIONAL: {
          uint32_t num = ValueAt<uint32_t>(*this, 2 * u), den = ValueAt<uint32_t>(*this, 2 * u + 1);
          Appendf(&line, " %u/%u(%10.4f)", num, den, den == 0 ? 0.0 : double(num) / den);
          break;
        }
        case QON_TIFF_SBYTE: {
          int v = static_cast<int8_t>(p[i]);
          Appendf(&line, " 0x%02x(%4d)", static_cast<unsigned>(v), v);
          break;
        }
        case QON_TIFF_UNDEFINED: {
          int c = (p[i] >= 0x20 && p[i] <= 0x7E) ? p[i] : 0xA5;
          Appendf(&line, " 0x%02x'%c'", p[i], c);
          break;
        }
        case QON_TIFF_SSHORT: {
          int v = ValueAt<int16_t>(*this, u);
          Appendf(&line, " 0x%04x(%6d)", static_cast<unsigned>(v), v);
          break;
        }
        case QON_TIFF_SLONG: {
          int32_t v = ValueAt<int32_t>(*this, u);
          Appendf(&line, " 0x%08x(%11d)", static_cast<uint32_t>(v), v);
          break;
        }
        default: {  // SRATIONAL
          int32_t num = ValueAt<int32_t>(*this, 2 * u), den = ValueAt<int32_t>(*this, 2 * u + 1);
          Appendf(&line, " %d/%d(%10.4f)", num, den, den == 0 ? 0.0 : double(num) / den);
          break;
        }
      }
    }
    line += "\n";
  }
  out->SetBuffer(line.data(), static_cast<int>(line.size()));
  return 0;
}
