// Fuzz target: "8BIM" image-resource sections parsed from an APP13 payload,
// their IPTC record taken out and put back, and the section written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZIptc.h"
#include "QonBasicLibs/metadata/QonZPSFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The same bytes through the storage reader, with a length that may run
  // past them.
  QonZStorageMemBrowse storage(data, int32_t(size));
  QonZPSImageResource read;
  read.ReadFrom(&storage, size > 0 ? int64_t(size) + data[0] - 128 : 0);

  QonZPSImageResource resources;
  if (resources.Parse(data, int32_t(size)) != 0) return 0;
  std::unique_ptr<QonZIptcRecord> record(resources.GetIptcRecord());
  if (resources.SetIptcRecord(record.get()) != 0) abort();
  QonZBuffer<uint8_t> out;
  if (resources.GetCount() > 0) {
    if (resources.WriteTo(&out) != 0) abort();
    // Written blocks parse back into as many blocks.
    QonZPSImageResource back;
    if (back.Parse(out.GetData() + 14, out.GetCount() - 14) != 0 || back.GetCount() != resources.GetCount()) abort();
  }
  return 0;
}
