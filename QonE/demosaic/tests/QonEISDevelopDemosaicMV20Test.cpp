// The MV20 demosaic and the engine's line work: with all-zero kernel tables
// it is the bilinear stage; it refuses to start without an engine or with
// tables that do not fit the judge; the work arrays follow the widest line;
// the engine reference follows the counted-reference rules; two chains share
// one engine; and with the shipped table it reaches the bilinear quality.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

#include "DemosaicTestSupport.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV20.h"
#include "QonE/server/QonEEngineObjects.h"

namespace {

using qontest::ArraySource;
using Mv20 = ::QonEISDevelopDemosaicMV20;

class QonEISDevelopDemosaicMV20 : public ::testing::Test {};
class QonEISDevelopDemosaicMV20Thread : public ::testing::Test {};

void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// A table file of the given counts whose entries are all 0 (the mean kernels).
std::vector<uint8_t> ZeroTables(uint32_t n0 = 256, uint32_t n1 = 1024) {
  std::vector<uint8_t> b;
  Put32(&b, n0);
  b.resize(b.size() + 4 * n0, 0);
  Put32(&b, n1);
  b.resize(b.size() + 4 * n1, 0);
  return b;
}

// An engine with the tables loaded, counted (deleted with its last holder).
QonZObjRef LoadedEngine(const std::vector<uint8_t>& tables) {
  auto* e = new QonZMV2();
  QonZObjRef ref(e);
  QonZStorageMemBrowse s(tables.data(), int32_t(tables.size()));
  EXPECT_EQ(e->LoadTables(&s), 0);
  return ref;
}

// The shipped table in the source tree (the corpus definition names the
// tree's root).
std::vector<uint8_t> ShippedTables() {
  std::string root = QON_TEST_CORPUS_DIR;
  const std::string tail = "/../shared/corpus";
  if (root.size() > tail.size() && root.compare(root.size() - tail.size(), tail.size(), tail) == 0)
    root.resize(root.size() - tail.size());
  std::ifstream in(root + "/resources/MV2PatternTable.bin", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

template <class Stage>
std::vector<uint8_t> Pull(Stage* stage, const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code,
                          int16_t* st) {
  QonZObjRef s(new ArraySource(m, w, h, 17, code));
  EXPECT_EQ(stage->Connect(s), 0);
  std::vector<uint8_t> out;
  *st = qontest::PullRect(stage, nullptr, &out);
  return out;
}

TEST_F(QonEISDevelopDemosaicMV20, ZeroTablesGiveTheBilinearStage) {
  QonZObjRef engine = LoadedEngine(ZeroTables());
  for (auto [w, h] : {std::pair{33, 20}, std::pair{6, 7}}) {
    const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, uint32_t(w + h));
    for (int32_t code = 0; code < 4; ++code) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " code " << code);
      auto* mv = new Mv20();
      QonZObjRef hm(mv);
      ASSERT_EQ(mv->SetEngine(engine), 0);
      auto* bl = new ::QonEISDevelopDemosaicBL();
      QonZObjRef hb(bl);
      int16_t st1 = -2, st2 = -2;
      const std::vector<uint8_t> a = Pull(mv, m, w, h, code, &st1);
      const std::vector<uint8_t> b = Pull(bl, m, w, h, code, &st2);
      ASSERT_EQ(st1, 0);
      ASSERT_EQ(st2, 0);
      ASSERT_EQ(a.size(), size_t(w) * h * 6);
      EXPECT_EQ(a, b);
    }
  }
}

TEST_F(QonEISDevelopDemosaicMV20, NoEngineOrMisfitTablesFailBeginRect) {
  const std::vector<uint16_t> m = qontest::RandomMosaic(8, 8, 1);
  int16_t st = 0;
  {
    auto* mv = new Mv20();
    QonZObjRef hold(mv);
    EXPECT_EQ(mv->GetClassId(), 521);
    EXPECT_EQ(mv->GetPixelFormat(), 48);
    EXPECT_EQ(mv->GetBytesPerPixel(), 6);
    EXPECT_EQ(mv->GetMaxThreadCount(), 1);
    EXPECT_EQ(mv->GetEngine(), nullptr);
    Pull(mv, m, 8, 8, 0, &st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(mv->EndDevelop(), -1);
  }
  auto fails = [&](QonZObjRef engine) {
    auto* mv = new Mv20();
    QonZObjRef hold(mv);
    mv->SetEngine(engine);
    Pull(mv, m, 8, 8, 0, &st);
    return st == -1;
  };
  // Never loaded.
  EXPECT_TRUE(fails(QonZObjRef(new QonZMV2())));
  // Loaded, then a table of the wrong size.
  for (int32_t table : {0, 1}) {
    QonZObjRef engine = LoadedEngine(ZeroTables());
    static_cast<QonZMV2*>(engine.object)->patterns.tables[table].Alloc(table == 0 ? 255 : 1025, true);
    EXPECT_EQ(static_cast<QonZMV2*>(engine.object)->CheckTables(), -1);
    EXPECT_TRUE(fails(engine)) << table;
  }
  // An object that is no engine counts as none.
  EXPECT_TRUE(fails(QonZObjRef(new ArraySource(2, 2, 17, 2))));
  EXPECT_FALSE(fails(LoadedEngine(ZeroTables())));
}

TEST_F(QonEISDevelopDemosaicMV20, WorkArraysGrowWithTheWidestLine) {
  QonZObjRef ref = LoadedEngine(ZeroTables());
  auto* engine = static_cast<QonZMV2*>(ref.object);
  EXPECT_EQ(engine->CheckTables(), 0);
  // Seven lines of 50 pixels plus three on each side.
  std::vector<std::vector<uint16_t>> lines(7, std::vector<uint16_t>(56, 100));
  const uint16_t* window[7];
  for (int32_t k = 0; k < 7; ++k) window[k] = lines[k].data();
  std::vector<uint16_t> out(4 * 50, 0xBEEF);
  for (auto [width, capacity] : {std::pair{10, 10}, std::pair{40, 40}, std::pair{20, 40}, std::pair{50, 50}}) {
    ASSERT_EQ(engine->DevelopLine(out.data(), window, 1, width, 1), 0);
    EXPECT_EQ(engine->GetLineWorkCapacity(), capacity);
  }
  // The developer leaves the fourth word alone; the node never passes it on.
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[3], 0xBEEF);
  EXPECT_EQ(engine->DevelopLine(out.data(), window, 1, 0, 1), -1);
  EXPECT_EQ(engine->ReleaseLineWork(), 0);
  EXPECT_EQ(engine->GetLineWorkCapacity(), 0);
  // Through the node: grown during the rectangle, released at its end.
  auto* mv = new Mv20();
  QonZObjRef hold(mv);
  mv->SetEngine(ref);
  QonZObjRef s(new ArraySource(qontest::RandomMosaic(30, 5, 2), 30, 5, 17, 1));
  ASSERT_EQ(mv->Connect(s), 0);
  ASSERT_EQ(mv->BeginRect(nullptr, nullptr), 0);
  std::vector<uint8_t> line(30 * 6);
  ASSERT_EQ(mv->ReadLine(line.data()), 0);
  EXPECT_EQ(engine->GetLineWorkCapacity(), 30);
  ASSERT_EQ(mv->EndRect(), 0);
  EXPECT_EQ(engine->GetLineWorkCapacity(), 0);
}

// An engine that counts its destruction.
class CountedEngine : public QonZMV2 {
public:
  explicit CountedEngine(std::atomic<int32_t>* ended) : ended_(ended) {}
  ~CountedEngine() override { ++*ended_; }

private:
  std::atomic<int32_t>* ended_;
};

TEST_F(QonEISDevelopDemosaicMV20, TheEngineLivesWhileANodeHoldsIt) {
  std::atomic<int32_t> ended{0};
  auto* a = new Mv20();
  auto* b = new Mv20();
  QonZObjRef ha(a), hb(b);
  {
    QonZObjRef engine(new CountedEngine(&ended));
    a->SetEngine(engine);
    b->SetEngine(engine);
  }
  EXPECT_EQ(ended.load(), 0);
  EXPECT_EQ(a->SetEngine(QonZObjRef()), 0);
  EXPECT_EQ(a->GetEngine(), nullptr);
  EXPECT_EQ(ended.load(), 0);
  EXPECT_NE(b->GetEngine(), nullptr);
  hb.SetLocked(nullptr);  // the last holder of b, and so of the engine
  EXPECT_EQ(ended.load(), 1);
}

TEST_F(QonEISDevelopDemosaicMV20, TakesTheEnginesGlobalCore) {
  SetEngineDevelopCore(nullptr);
  QonZObjRef none;
  EXPECT_EQ(GetEngineDevelopCore(&none), -1);
  QonZObjRef loaded = LoadedEngine(ZeroTables());
  SetEngineDevelopCore(loaded.object);
  QonZObjRef core;
  ASSERT_EQ(GetEngineDevelopCore(&core), 0);
  auto* mv = new Mv20();
  QonZObjRef hold(mv);
  mv->SetEngine(core);
  SetEngineDevelopCore(nullptr);
  int16_t st = -2;
  Pull(mv, qontest::RandomMosaic(8, 6, 4), 8, 6, 2, &st);
  EXPECT_EQ(st, 0);
}

// With the shipped table MV20 beats bilinear on the scene and on the photo
// (which is not among the table's training photographs).
TEST_F(QonEISDevelopDemosaicMV20, QualityWithTheShippedTable) {
  const std::vector<uint8_t> tables = ShippedTables();
  if (tables.empty()) GTEST_SKIP() << "resources/MV2PatternTable.bin not found";
  QonZObjRef engine = LoadedEngine(tables);
  auto measure = [&](const qontest::Scene& sc, const char* name) {
    const std::vector<uint16_t> m = qontest::MakeMosaic(sc, 0);
    auto* mv = new Mv20();
    QonZObjRef hm(mv);
    mv->SetEngine(engine);
    auto* bl = new ::QonEISDevelopDemosaicBL();
    QonZObjRef hb(bl);
    int16_t st = -2;
    auto pixels = [&](const std::vector<uint8_t>& b) {
      std::vector<_QONZPIXEL48> px(b.size() / 6);
      std::memcpy(px.data(), b.data(), b.size());
      return px;
    };
    const double psnrMv = qontest::ScenePsnr(pixels(Pull(mv, m, sc.width, sc.height, 0, &st)), sc, 3);
    ASSERT_EQ(st, 0);
    const double psnrBl = qontest::ScenePsnr(pixels(Pull(bl, m, sc.width, sc.height, 0, &st)), sc, 3);
    std::cout << "[ quality  ] " << name << ": bilinear " << psnrBl << " dB, MV20 " << psnrMv << " dB"
              << qontest::LibRawFigures(m, sc, 3) << "\n";
    EXPECT_GT(psnrMv, psnrBl);
  };
  measure(qontest::MakeScene(600, 400), "scene 600 x 400");
  qontest::Scene photo;
  if (qontest::LoadCorpusScene(&photo))
    measure(photo, "corpus photo");
  else
    std::cout << "[ quality  ] corpus photo TIFF/libtiffpic_dscf0013.tif absent: skipped\n";
}

// Two chains develop at once through one engine: each gets the result it
// gets alone.
TEST_F(QonEISDevelopDemosaicMV20Thread, TwoChainsShareOneEngine) {
  QonZObjRef engine = LoadedEngine(ZeroTables());
  const int32_t wa = 97, ha = 40, wb = 211, hb = 30;
  const std::vector<uint16_t> ma = qontest::RandomMosaic(wa, ha, 21), mb = qontest::RandomMosaic(wb, hb, 22);
  auto develop = [&](const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code) {
    auto* mv = new Mv20();
    QonZObjRef hold(mv);
    mv->SetEngine(engine);
    int16_t st = -2;
    std::vector<uint8_t> out = Pull(mv, m, w, h, code, &st);
    return st == 0 ? out : std::vector<uint8_t>();
  };
  const std::vector<uint8_t> aloneA = develop(ma, wa, ha, 0), aloneB = develop(mb, wb, hb, 3);
  ASSERT_FALSE(aloneA.empty());
  ASSERT_FALSE(aloneB.empty());
  std::atomic<int32_t> mismatches{0};
  auto worker = [&](const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code,
                    const std::vector<uint8_t>& want) {
    for (int32_t i = 0; i < 6; ++i)
      if (develop(m, w, h, code) != want) ++mismatches;
  };
  std::thread ta(worker, std::cref(ma), wa, ha, 0, std::cref(aloneA));
  std::thread tb(worker, std::cref(mb), wb, hb, 3, std::cref(aloneB));
  ta.join();
  tb.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
