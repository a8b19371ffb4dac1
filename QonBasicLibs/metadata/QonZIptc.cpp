// IPTC-NAA data sets and records.
#include "QonBasicLibs/metadata/QonZIptc.h"

#include <cstring>
#include <new>

namespace {
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
constexpr uint8_t kTagMarker = 0x1C;
// From here on the top bit of the two-byte length would be set, and that bit marks the extended
// form.
constexpr uint32_t kExtendedFrom = 32768;

// Octets needed to hold a length of 32768 or more (2 to 4).
int32_t LengthOctets(uint32_t length) {
  // 70000 is 0x11170: bits remain above 8 and above 16 but not above 24, so n is 3. The bound of 4
  // also prevents a shift by 32, which is undefined.
  int32_t n = 1;
  while (n < 4 && (length >> (8 * n)) != 0) ++n;
  return n;
}
}  // namespace

QonZIptcElem::QonZIptcElem(const QonZIptcElem& other)
    : QonZContainer(other), record_(other.record_), dataSet_(other.dataSet_) {}

QonZIptcElem& QonZIptcElem::operator=(const QonZIptcElem& other) {
  if (&other != this) {
    QonZContainer::operator=(other);
    record_ = other.record_;
    dataSet_ = other.dataSet_;
  }
  return *this;
}

int32_t QonZIptcElem::GetEncodedSize() const {
  const int64_t header = length_ < kExtendedFrom ? 5 : 5 + LengthOctets(length_);
  const int64_t size = header + length_;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

// Returns the number of bytes consumed, or 0 when no data set can be read.
int32_t QonZIptcElem::ParseFrom(const uint8_t* bytes, int64_t available) {
  if (bytes == nullptr || available < 5 || bytes[0] != kTagMarker) return 0;
  int64_t header = 5;
  uint64_t length = (uint32_t{bytes[3]} << 8) | bytes[4];
  if (bytes[3] & 0x80) {
    // In the extended form the two bytes hold the number of length octets that follow; the octets
    // 01 11 70 give 70000.
    const int64_t n = static_cast<int64_t>(length & 0x7FFF);
    // More than four octets cannot be a length this record can hold.
    if (n > 4 || header + n > available) return 0;
    length = 0;
    for (int64_t i = 0; i < n; ++i) length = (length << 8) | bytes[5 + i];
    header += n;
  }
  // The header is at most `available` here, so the difference cannot be negative when it is cast
  // to unsigned.
  if (static_cast<uint64_t>(available - header) < length) return 0;
  if (header + static_cast<int64_t>(length) > INT32_MAX) return 0;
  SetData(bytes + header, static_cast<uint32_t>(length));
  if (length > 0 && data_ == nullptr) return 0;
  record_ = bytes[1];
  dataSet_ = bytes[2];
  return static_cast<int32_t>(header + static_cast<int64_t>(length));
}

int32_t QonZIptcElem::WriteTo(uint8_t* buffer, int64_t capacity) const {
  const int32_t size = GetEncodedSize();
  // A capacity of 0 means no limit.
  if (buffer == nullptr || (capacity != 0 && capacity < size)) return -1;
  buffer[0] = kTagMarker;
  buffer[1] = record_;
  buffer[2] = dataSet_;
  uint8_t* p = buffer + 5;
  if (length_ < kExtendedFrom) {
    buffer[3] = static_cast<uint8_t>(length_ >> 8);
    buffer[4] = static_cast<uint8_t>(length_);
  } else {
    const int32_t n = LengthOctets(length_);
    buffer[3] = static_cast<uint8_t>(0x80 | (n >> 8));
    buffer[4] = static_cast<uint8_t>(n);
    for (int32_t i = n - 1; i >= 0; --i) *p++ = static_cast<uint8_t>(length_ >> (8 * i));
  }
  if (length_ > 0) std::memcpy(p, data_, length_);
  return size;
}

QonZIptcRecord* QonZIptcRecord::Clone() const {
  auto* copy = new (std::nothrow) QonZIptcRecord();
  if (copy == nullptr) return nullptr;
  for (int32_t i = 0; i < count_; ++i) {
    // The partial copy is dropped, so the caller gets either a complete record to own or null.
    if (copy->AddElem(*GetElem(i)) < 0) {
      delete copy;
      return nullptr;
    }
  }
  return copy;
}

int32_t QonZIptcRecord::AddElem(const QonZIptcElem& elem) {
  auto* copy = new (std::nothrow) QonZIptcElem(elem);
  // A copy constructor cannot return an error; missing data behind a nonzero length shows that its
  // allocation failed.
  if (copy == nullptr || (elem.GetLength() > 0 && copy->GetData() == nullptr)) {
    delete copy;
    return -1;
  }
  return Add(copy);
}

int16_t QonZIptcRecord::Parse(const uint8_t* bytes, int32_t length) {
  DeleteAll();
  if (bytes == nullptr || length < 1) return 0;
  int32_t at = 0;
  while (true) {
    QonZIptcElem elem;
    const int32_t taken = elem.ParseFrom(bytes + at, length - at);
    // Bytes that do not form a data set end the parse. After at least one good data set this
    // counts as success, which lets the zero padding from WriteToLongs through.
    if (taken == 0) return count_ > 0 ? 0 : kFail;
    if (AddElem(elem) < 0) return kFail;
    at += taken;
    if (at >= length) return 0;
  }
}

int16_t QonZIptcRecord::ParseFromBytes(const QonZBuffer<uint8_t>& bytes) {
  return Parse(bytes.GetData(), bytes.GetCount());
}

int16_t QonZIptcRecord::ParseFromLongs(const QonZBuffer<uint32_t>& longs) {
  // Widened first, as the count times 4 can exceed 32 bits. A rejected count returns before Parse,
  // so the old data sets stay.
  const int64_t n = int64_t{longs.GetCount()} * 4;
  if (n > INT32_MAX) return kFail;
  return Parse(reinterpret_cast<const uint8_t*>(longs.GetData()), static_cast<int32_t>(n));
}

int32_t QonZIptcRecord::GetEncodedSize() const {
  int64_t total = 0;
  for (int32_t i = 0; i < count_; ++i) total += GetElem(i)->GetEncodedSize();
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int16_t QonZIptcRecord::WriteTo(uint8_t* block, int64_t capacity) const {
  if (count_ == 0) return 0;
  if (block == nullptr) return kFail;
  int64_t written = 0;
  for (int32_t i = 0; i < count_; ++i) {
    int64_t room = 0;
    // A capacity below 1 means no limit and is passed on as a room of 0.
    if (capacity >= 1) {
      room = capacity - written;
      // A full block ends the write: a remaining room of 0 must not read as
      // "no limit" to the data set.
      if (room < 1) break;
    }
    const int32_t n = GetElem(i)->WriteTo(block + written, room);
    if (n < 0) break;
    written += n;
  }
  // A break above leaves `written` short of the total, which is how an early stop is reported; the
  // data sets already written stay in the block.
  return written == GetEncodedSize() ? 0 : kFail;
}

int16_t QonZIptcRecord::WriteToBytes(QonZBuffer<uint8_t>* out) const {
  if (out == nullptr) return kFail;
  const int32_t size = GetEncodedSize();
  if (out->AllocAndLink(size, true) == nullptr) return size == 0 ? 0 : kFail;
  return WriteTo(out->GetData(), size);
}

int16_t QonZIptcRecord::WriteToLongs(QonZBuffer<uint32_t>* out) const {
  if (out == nullptr) return kFail;
  const int32_t size = GetEncodedSize();
  // Rounds up to whole words: 13 bytes take 4 words, and the last 3 bytes are padding.
  const int32_t words = static_cast<int32_t>((int64_t{size} + 3) / 4);
  if (out->AllocAndLink(words, true) == nullptr) return size == 0 ? 0 : kFail;
  auto* bytes = reinterpret_cast<uint8_t*>(out->GetData());
  std::memset(bytes + size, 0, static_cast<size_t>(words) * 4 - static_cast<size_t>(size));
  return WriteTo(bytes, size);
}
