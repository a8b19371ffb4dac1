// Copies of a develop-parameter set against the reference steps they stand
// on, and the times of reading and writing its ".mvd" file.
#include <benchmark/benchmark.h>

#include <string>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/tests/QonGDevelopParamSets.h"

namespace {

// A counted object for the reference steps.
class Counted : public QonZObjContents {
public:
  bool CanDelete() override { return true; }
};

// Dup and its release: seventeen groups' preset arrays taken and let go.
void BM_DevelopParamDup(benchmark::State& state) {
  const QonGDevelopParam edited = qon_test::EditedSet();
  for (auto _ : state) {
    QonGDevelopParam* copy = edited.Dup();
    benchmark::DoNotOptimize(copy);
    delete copy;
  }
}
BENCHMARK(BM_DevelopParamDup);

// The same seventeen reference steps alone: each Assign takes a reference
// to the source's object and lets go of the one held.
void BM_SeventeenObjRefAssigns(benchmark::State& state) {
  QonZObjRef sources[17], targets[17];
  for (QonZObjRef& s : sources) s.SetLocked(new Counted);
  for (int i = 0; i < 17; ++i) targets[i].Assign(sources[i]);
  for (auto _ : state) {
    for (int i = 0; i < 17; ++i) targets[i].Assign(sources[i]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SeventeenObjRefAssigns);

void BM_DevelopParamWriteFile(benchmark::State& state) {
  qon_test::TempFolder tmp;
  qon_test::ParamFileEnvironment env(15, "MORVELIN Vantor 1.0 (1.0.3)");
  const QonGDevelopParam edited = qon_test::EditedSet();
  QonYPathSpecA path;
  path.SetPath(tmp.File("IMG_0001.mvd").c_str());
  for (auto _ : state) {
    if (edited.WriteFile(path, state.range(0) != 0) != 0) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_DevelopParamWriteFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DevelopParamReadFile(benchmark::State& state) {
  qon_test::TempFolder tmp;
  qon_test::ParamFileEnvironment env(15, "MORVELIN Vantor 1.0 (1.0.3)");
  QonYPathSpecA path;
  path.SetPath(tmp.File("IMG_0001.mvd").c_str());
  if (qon_test::EditedSet().WriteFile(path, state.range(0) != 0) != 0) state.SkipWithError("write failed");
  for (auto _ : state) {
    QonGDevelopParam p;
    if (p.ReadFile(path) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p.isRaw);
  }
}
BENCHMARK(BM_DevelopParamReadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
