// The MV2 demosaic core: the root object with its pattern sets, each a
// judge, a develop object and the pattern tables loaded from a data file.
//
// Pattern table file (little-endian): for table 0 then table 1, a 32-bit
// entry count (256, then 1024) and that many 32-bit entries. Table 0 serves
// the non-green sites, table 1 the green sites. An entry's low 16 bits name
// the kernel of the first missing colour, its high 16 bits the second's.
//
// The shipped table (resources/MV2PatternTable.bin, written by
// make_pattern_table.py beside this file) names for each mask the kernels
// with the least squared error over a set of training photographs mosaicked
// at 12 bits; masks the photographs never show keep the full averages.
//
// Built once at engine start; LoadTables runs once after it, and from then
// on the objects are read-only and shared by the demosaic stage's threads.
#pragma once

#include <cstdint>
#include <mutex>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/raw/mv2/QonZMV2RawDevelop.h"
#include "codecs/raw/mv2/QonZMV2RawJudge.h"

// A record of the derived buffers, filled by the demosaic stage.
struct QonZMV2DerivedRecord {
  uint32_t words[5];
};

class QonZMV2PatternSet {
public:
  QonZMV2PatternSet();
  QonZMV2PatternSet(const QonZMV2PatternSet&) = delete;
  QonZMV2PatternSet& operator=(const QonZMV2PatternSet&) = delete;
  ~QonZMV2PatternSet();

  // Reads both tables: 0 when both were read, else -1 (a table read before
  // stays loaded). A table of the wrong count, cut short, or naming a kernel
  // that does not exist (15 or more, 3 or more at green sites) is refused.
  int16_t ReadTables(QonZStorage* storage);

  uint32_t word0 = 0;
  QonZMV2RawDevelop develop;
  QonZMV2RawJudge judge;
  QonZMV2RawDevelop* developPointer = nullptr;
  QonZMV2RawJudge* judgePointer = nullptr;
  // Table 0: non-green sites (256 entries); table 1: green sites (1024).
  QonZBuffer<uint32_t> tables[2];
  // Two per table, emptied whenever their table is read again.
  QonZBuffer<QonZMV2DerivedRecord> derived[4];
  QonZBuffer<uint8_t> buffers[2];
  uint32_t word1 = 0;
};

// A record of the raw context's buffers: 32 bytes holding a buffer of its own.
struct QonZMV2ContextRecord {
  QonZBuffer<uint8_t> data;
};

// The raw develop context of the develop root: a develop object and a judge
// with four working buffers and the numbers 34 and 819.
class QonZMV2RawContext {
public:
  QonZMV2RawContext();
  QonZMV2RawContext(const QonZMV2RawContext&) = delete;
  QonZMV2RawContext& operator=(const QonZMV2RawContext&) = delete;
  ~QonZMV2RawContext();

  QonZMV2RawDevelop rawDevelop;
  QonZMV2RawJudge rawJudge;
  QonZMV2RawDevelop* developPointer = nullptr;
  QonZMV2RawJudge* judgePointer = nullptr;
  int32_t firstNumber = 0;
  int32_t secondNumber = 0;
  QonZBuffer<QonZMV2ContextRecord> buffers[4];
};

// The second pattern set of the root is the raw context.
using QonZMV2SecondPatternSet = QonZMV2RawContext;

class QonZMV2 : public QonZMV2Object {
public:
  QonZMV2();
  ~QonZMV2() override;

  // Opens the file as a storage and reads the tables; the loaded flag is set
  // on success. -1 when the file cannot be opened, else ReadTables' result.
  int16_t LoadTables(const char* path);
  // The same from a storage already open.
  int16_t LoadTables(QonZStorage* storage);
  bool IsLoaded() const { return flags[2] != 0; }

  const QonZMV2RawJudge& GetJudge() const { return *patterns.judgePointer; }
  const QonZMV2RawDevelop& GetDevelop() const { return *patterns.developPointer; }
  // Table 0 (non-green sites) or 1 (green sites); null until loaded.
  const uint32_t* GetTable(int32_t i) const { return IsLoaded() ? patterns.tables[i & 1].GetData() : nullptr; }

  // Line work of the table-driven demosaic stage. The work arrays belong to
  // the engine, which every such stage shares: DevelopLine holds the line
  // lock from their growth to the end of the line.
  //
  // 0 when both tables have as many entries as the judge has patterns for
  // their site kind (256 non-green, 1024 green), else -1.
  int16_t CheckTables() const;
  // One line: window holds the seven lines -3..+3, each pointing three
  // pixels left of pixel 0; output receives width pixels of four words.
  // The judge's pattern of each pixel picks its kernels through the table of
  // its site kind, and the developer interpolates. 0, or -1 when a work
  // array cannot grow (nothing written).
  int16_t DevelopLine(uint16_t* output, const uint16_t* const* window, int32_t phase, int32_t width, int32_t step);
  // Frees both work arrays. 0.
  int16_t ReleaseLineWork();
  // The entries the work arrays hold (they grow to the widest line).
  int32_t GetLineWorkCapacity() const;

  QonZMV2PatternSet patterns;
  QonZMV2SecondPatternSet second;
  uint8_t flags[3] = {0, 0, 0};

private:
  mutable std::mutex lineLock_;
  QonZBuffer<uint32_t> linePatterns_;
  QonZBuffer<uint32_t> lineKernels_;
};
