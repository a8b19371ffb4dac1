// Fuzz target: IPTC records parsed from bytes and from 32-bit elements,
// cloned, encoded into exact, short and unchecked blocks and parsed back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QonBasicLibs/metadata/QonZIptc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QonZBuffer<uint8_t> bytes(int32_t(size), true);
  if (size > 0) std::memcpy(bytes.GetData(), data, size);
  QonZIptcRecord record;
  if (record.ParseFromBytes(bytes) != 0) return 0;
  QonZBuffer<uint32_t> longs(int32_t(size / 4), true);
  if (longs.GetData()) std::memcpy(longs.GetData(), data, size / 4 * 4);
  QonZIptcRecord fromLongs;
  fromLongs.ParseFromLongs(longs);

  std::unique_ptr<QonZIptcRecord> copy(record.Clone());
  if (!copy) return 0;
  QonZBuffer<uint8_t> encoded;
  if (copy->WriteToBytes(&encoded) != 0) abort();
  QonZBuffer<uint32_t> words;
  if (copy->WriteToLongs(&words) != 0) abort();
  // A block one byte short must refuse, without writing past it.
  const int32_t n = copy->GetEncodedSize();
  if (n > 1) {
    std::unique_ptr<uint8_t[]> shortBlock(new uint8_t[size_t(n - 1)]);
    if (copy->WriteTo(shortBlock.get(), n - 1) == 0) abort();
  }
  // The encoding parses back into as many data sets with the same bytes.
  QonZIptcRecord back;
  if (back.ParseFromBytes(encoded) != 0 || back.GetCount() != record.GetCount()) abort();
  for (int32_t i = 0; i < back.GetCount(); ++i) {
    const QonZIptcElem* a = back.GetElem(i);
    const QonZIptcElem* b = record.GetElem(i);
    if (a->GetLength() != b->GetLength() || a->GetDataSetNumber() != b->GetDataSetNumber() ||
        a->GetRecordNumber() != b->GetRecordNumber() || std::memcmp(a->GetData(), b->GetData(), a->GetLength()) != 0)
      abort();
  }
  return 0;
}
