// MV2 root object, pattern set and raw context: construction and table loading.
#include "codecs/raw/mv2/QonZMV2.h"

#include <memory>

#include "QonBasicLibs/core/QonZStorageFile.h"

// Builds the MV2 objects and fills the two pattern tables from a storage or a file. The path
// overload of LoadTables opens the file and passes it to the storage overload, which has
// ReadTables check and store the entries and then sets the loaded flag. The develop and judge
// pointers address members of their own object, so they own nothing and the destructors merely
// clear them.
QonZMV2PatternSet::QonZMV2PatternSet() : developPointer(&develop), judgePointer(&judge) {}

QonZMV2PatternSet::~QonZMV2PatternSet() {
  developPointer = nullptr;
  judgePointer = nullptr;
}

int16_t QonZMV2PatternSet::ReadTables(QonZStorage* storage) {
  if (storage == nullptr) return -1;
  for (int32_t i = 0; i < 2; ++i) {
    // Buffers 0 and 1 go with table 0, 2 and 3 with table 1; they are dropped first because they
    // would not match the new entries.
    derived[2 * i].Free();
    derived[2 * i + 1].Free();
    QonZBuffer<uint32_t>& table = tables[i];
    table.Free();
    uint8_t head[4];
    if (QonZStorageReadExact(storage, head, 4) != 0) return -1;
    const uint32_t count = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                           uint32_t(head[3]) << 24;
    // Matching the judge's size also bounds the byte count below: 1024 entries take 4096 bytes.
    if (count != uint32_t(judge.GetTableSize(i))) return -1;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[count * 4]);
    if (!bytes || QonZStorageReadExact(storage, bytes.get(), int32_t(count * 4)) != 0) return -1;
    uint32_t* entries = table.Alloc(int32_t(count), true);
    if (entries == nullptr) return -1;
    // Green sites have three kernels per colour, the others fifteen.
    const uint32_t kernels = i == 0 ? kMV2DirectKernels : kMV2GreenSiteKernels;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* b = &bytes[4 * k];
      const uint32_t e = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      // Both halves must name an existing kernel: 0x000E0003 holds 3 and 14, which passes in table
      // 0 and is refused in table 1.
      if ((e & 0xFFFF) >= kernels || (e >> 16) >= kernels) {
        table.Free();
        return -1;
      }
      entries[k] = e;
    }
  }
  return 0;
}

QonZMV2RawContext::QonZMV2RawContext()
    : developPointer(&rawDevelop), judgePointer(&rawJudge), firstNumber(34), secondNumber(819) {}

QonZMV2RawContext::~QonZMV2RawContext() {
  developPointer = nullptr;
  judgePointer = nullptr;
}

QonZMV2::QonZMV2() = default;

QonZMV2::~QonZMV2() = default;

int16_t QonZMV2::LoadTables(QonZStorage* storage) {
  // Cleared before reading, so after a failed reload GetTable returns null even if one table was
  // read.
  flags[2] = 0;
  const int16_t st = patterns.ReadTables(storage);
  if (st == 0) flags[2] = 1;
  return st;
}

int16_t QonZMV2::LoadTables(const char* path) {
  flags[2] = 0;
  if (path == nullptr) return -1;
  std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(path));
  if (!file || file->Open(1) != 0) return -1;
  // The status is held so that the file is closed whether or not the tables were accepted.
  const int16_t st = LoadTables(static_cast<QonZStorage*>(file.get()));
  file->QonZFile4html::Close();
  return st;
}
