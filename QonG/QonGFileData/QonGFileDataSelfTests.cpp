// The record's engine self-tests: a raw-read block from the record's set
// handed to the engine's tests on the main file.
#include <new>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/QonETest/QonETest.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// The block filled from set (null: the record's), or -1.
int16_t FillBlock(QonGFileData& record, const QonGDevelopParam* set, QonBRawReadParam* block) {
  // GetKindFlag also settles the main file, so the raw check holds even on a record that has not
  // been queried yet.
  if (!record.GetKindFlag()) return -1;
  if (!set) set = record.GetDevelopParam();
  if (!set) return -1;
  return set->SetToRawReadParam(block, record.GetMainRawReadParam(false));
}

}  // namespace

// Returns -1 without a block, a raw main file or a develop set, and otherwise the status of
// filling the block or of the test.
int16_t QonGFileData::RunDevelopReliabilityTest(const QonGDevelopParam* set, int32_t rounds, QonZProgress* progress,
                                                const TestRunner& run) {
  // With nothrow a failed allocation gives null, which is tested below. The holder keeps the block
  // for the whole test.
  QonZObjRef holder(new (std::nothrow) QonBRawReadParam());
  auto* block = static_cast<QonBRawReadParam*>(holder.object);
  if (!block) return -1;
  const int16_t st = FillBlock(*this, set, block);
  if (st != 0) return st;
  QonYPathSpecA mainPath;
  GetMainPathA(&mainPath);
  const int32_t orientation = GetUserOrientation();
  // The lambda refers to local variables, so run has to call it before returning and must not
  // store it.
  const auto test = [&](QonZProgress* counted) {
    return ::RunDevelopReliabilityTest(mainPath, block, true, orientation, false, rounds, counted);
  };
  // A given run chooses the progress object itself; progress is used only without one.
  return run ? run(test) : test(progress);
}

int16_t QonGFileData::RunConcurrentReadTest(const QonGDevelopParam* set, int32_t rounds) {
  QonZObjRef holder(new (std::nothrow) QonBRawReadParam());
  auto* block = static_cast<QonBRawReadParam*>(holder.object);
  if (!block) return -1;
  const int16_t st = FillBlock(*this, set, block);
  if (st != 0) return st;
  QonYPathSpecA mainPath;
  GetMainPathA(&mainPath);
  // The scope operator selects the engine's global test.
  return ::RunISMultiThreadTest(mainPath, block, rounds);
}
