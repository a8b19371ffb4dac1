// The develop-chain manager over DNGs written by dng_write.py and raw dumps:
// opening by kind, the option setters, hand-outs, clones and rebuilds.
#include "QonE/devchain/QonEDevelopISManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerGP.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/devchain/tests/FakeStages.h"
#include "QonE/server/QonEImageServerFilterCache.h"
#include "QonE/server/QonEImageServer.h"
#include "platform/CpuFeatures.h"

namespace {

using qontest::DevchainTest;

// Tests of the manager, one rule of its interface at a time. Files come from the base fixture's
// directory, and each test makes its own managers.
class QonEDevelopISManagerTest : public DevchainTest {
protected:
  // The switches are set through a free function and hold for the whole process, so a test that
  // turned a kind off would otherwise change what the next test can open.
  void TearDown() override {
    SetRawKindSwitches(true, true, true);
    DevchainTest::TearDown();
  }
};

// The cast is unchecked: the holder must contain an image server. The pointer is borrowed and
// lasts only as long as some holder keeps the node; an empty holder gives null.
QonEImageServer* Node(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

TEST_F(QonEDevelopISManagerTest, OpenSourcePicksTheInputByKind) {
  constexpr int16_t kInputRefuses = 1;  // any failure status of the input itself
  ASSERT_TRUE(MakeDng("a.dng", "--width 34 --height 24"));
  MakeDump("d.raw", 16, 8);
  // One byte of content is enough, since none of these three cases expects the file to open.
  for (const char* name : {"n.nef", "f.raf", "t.txt"}) std::ofstream(Path(name)) << "x";
  struct Case {
    const char* name;
    // A dump needs a parameter block before OpenSource, which describes its 16 x 8 samples; the
    // other kinds are opened without one.
    bool dumpBlock;
    // Either the exact status or the marker kInputRefuses. The status 0xFFFF is -1 once it is an
    // int16_t.
    int16_t status;
    int32_t classId;  // of the source on success
  } cases[] = {
      {"a.dng", false, 0, QonEISInputBayerDNG::kClassId},
      {"d.raw", true, 0, QonEISInputBayerGP::kClassId},
      // The NEF input refuses a file that is no NEF with a status of its
      // own; RAF and unknown kinds are switched off.
      {"n.nef", false, kInputRefuses, 0},
      {"f.raf", false, static_cast<int16_t>(0xFFFF), 0},
      {"t.txt", false, static_cast<int16_t>(0xFFFF), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZObjRef m(new QonEDevelopISManager());
    auto* manager = static_cast<QonEDevelopISManager*>(m.object);
    if (c.dumpBlock) {
      const QonBRawReadParam block = qontest::DumpBlock(16, 8);
      manager->SetDevelopParam(&block, -2, true, 1);
    }
    QonYPathSpecA path = PathSpec(c.name);
    const int16_t st = manager->OpenSource(path, nullptr, 0);
    // The marker is 1 and is never compared with the status itself: it asks for a negative status
    // of whatever value.
    if (c.status == kInputRefuses) {
      EXPECT_LT(st, 0);
    } else {
      EXPECT_EQ(st, c.status);
    }
    QonZObjRef source;
    // A failed open must leave no source behind: the request then answers -1 and the holder stays
    // empty.
    EXPECT_EQ(manager->GetSourceImageServer(&source), c.status == 0 ? 0 : -1);
    if (c.status == 0) {
      ASSERT_NE(source.object, nullptr);
      EXPECT_EQ(Node(source)->GetClassId(), c.classId);
    } else {
      EXPECT_EQ(source.object, nullptr);
    }
  }
}

TEST_F(QonEDevelopISManagerTest, NoSwitchSettingEnablesAKindOutsideTheRawCodes) {
  // A caller refuses a file before the start when its code is no raw code:
  // no setting of the switches may make such a code raw.
  for (const bool dng : {false, true})
    for (const bool dcr : {false, true})
      for (const bool mef : {false, true}) {
        // Three switches give eight settings, each tried with the kinds -2 to 1000. The check runs
        // one way only: an enabled kind must be a raw code, while a raw code may well be switched
        // off.
        SetRawKindSwitches(dng, dcr, mef);
        for (int32_t kind = -2; kind <= 1000; ++kind) {
          if (IsRawKindEnabled(kind)) {
            EXPECT_TRUE(IsRawKindCode(kind)) << kind;
          }
        }
      }
  // The kinds of pictures that are no raw files.
  for (const int32_t kind : {-1, 0, 100, 101, 102, 150, 220, 221, 240, 241, 400, 401, 500, 510})
    EXPECT_FALSE(IsRawKindCode(kind)) << kind;
  for (const int32_t kind : {110, 120, 121, 202, 203, 204, 212, 312}) EXPECT_TRUE(IsRawKindCode(kind)) << kind;
}

TEST_F(QonEDevelopISManagerTest, SwitchedOffDngAndGpWithoutBlock) {
  ASSERT_TRUE(MakeDng("a.dng", "--width 34 --height 24"));
  MakeDump("d.raw", 16, 8);
  // The arguments are in the order dng, dcr, mef, so this turns off DNG alone.
  SetRawKindSwitches(false, true, true);
  QonEDevelopISManager manager;
  QonYPathSpecA dng = PathSpec("a.dng");
  EXPECT_EQ(manager.OpenSource(dng, nullptr, 0), static_cast<int16_t>(0xFFFF));
  SetRawKindSwitches(true, true, true);
  // The same manager and the same path object are used again: a refused open must not spoil a
  // later one.
  EXPECT_EQ(manager.OpenSource(dng, nullptr, 0), 0);
  // The factory itself: kind 110 needs a block.
  QonYPathSpecA dump = PathSpec("d.raw");
  QonZObjRef holder;
  // Without a block the factory answers -1 and leaves the holder empty; with the block below the
  // same path gives a dump input.
  EXPECT_EQ(QonEDevelopISManager::CreateBayerInput(&holder, dump, nullptr), -1);
  EXPECT_EQ(holder.object, nullptr);
  const QonBRawReadParam block = qontest::DumpBlock(16, 8);
  EXPECT_EQ(QonEDevelopISManager::CreateBayerInput(&holder, dump, &block), 0);
  ASSERT_NE(holder.object, nullptr);
  EXPECT_EQ(Node(holder)->GetClassId(), QonEISInputBayerGP::kClassId);
}

TEST_F(QonEDevelopISManagerTest, OpenSourceFromAStorageReadsFromItsStart) {
  ASSERT_TRUE(MakeDng("a.dng", "--width 34 --height 24"));
  QonYPathSpecA path = PathSpec("a.dng");
  const std::vector<uint8_t> bytes = qontest::ReadAll(Path("a.dng"));
  QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The DNG's header lies at offset 0. With the storage left at 100, the open below can succeed
  // only if the manager does not start from the current position.
  ASSERT_EQ(QonZStorageSeek(&storage, 100, 0), 0);
  QonEDevelopISManager manager;
  ASSERT_EQ(manager.OpenSource(path, &storage, 0), 0);
  QonZObjRef source;
  ASSERT_EQ(manager.GetSourceImageServer(&source), 0);
  QonZRect r;
  Node(source)->GetRect(&r);
  EXPECT_FALSE(r.IsEmpty());
  source.SetLocked(nullptr);
  // The manager's own holder as the out holder: no dead-lock.
  EXPECT_EQ(manager.GetSourceImageServer(&manager.SourceHolder()), 0);
}

TEST_F(QonEDevelopISManagerTest, ModeSettersRefuseValuesOutsideTheirRange) {
  QonEDevelopISManager manager;
  int32_t modes[3];
  // The three starting values differ, so a value that is overwritten or lands in the wrong place
  // shows up.
  ASSERT_EQ(manager.SetCacheModes(1, 0, 2), 0);
  // Each triple has its bad value in another place, and the others are valid. A setter that stored
  // while it checked would be caught: 0, 0, 7 would turn the first mode from 1 to 0 before
  // failing.
  for (auto bad : {std::array<int32_t, 3>{3, 0, 0}, std::array<int32_t, 3>{0, 0, 7}, std::array<int32_t, 3>{0, -1, 0}}) {
    EXPECT_EQ(manager.SetCacheModes(bad[0], bad[1], bad[2]), -1);
    manager.GetCacheModes(modes);
    EXPECT_EQ(modes[0], 1);
    EXPECT_EQ(modes[1], 0);
    EXPECT_EQ(modes[2], 2);
  }
  ASSERT_EQ(manager.SetPreGainModes(0, 1), 0);
  EXPECT_EQ(manager.SetPreGainModes(3, 1), -1);
  // -5 is no valid mode, so the checks below prove that the getter wrote both values.
  int32_t e = -5, w = -5;
  // Either out pointer may be null; the other value is still delivered.
  manager.GetPreGainModes(&e, nullptr);
  manager.GetPreGainModes(nullptr, &w);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(w, 1);
}

// The empty state of a manager: hand-outs fail and leave the holder empty, the rectangle is empty
// and the reduction is -1, which cannot be taken for a real factor.
TEST_F(QonEDevelopISManagerTest, WithoutASourceEveryRequestFails) {
  QonEDevelopISManager manager;
  QonZObjRef out;
  EXPECT_EQ(manager.GetDevelopedImageServer(&out, false), static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(out.object, nullptr);
  // The manager's own holder as the out holder once more, this time on the failing path, which
  // must return as well.
  EXPECT_EQ(manager.GetSourceImageServer(&manager.SourceHolder()), -1);
  EXPECT_TRUE(manager.GetImageRect().IsEmpty());
  EXPECT_FALSE(manager.IsDataAtHand());
  EXPECT_EQ(manager.GetPreviewReduction(320), -1);
}

}  // namespace

// --- fake inputs ------------------------------------------------------------

namespace {

const double kLens[3] = {21.6, 35.0, 35.0};

// A dump input of 16 x 8 samples that records what it is offered to take over.
class RecordingInput : public QonEISInputBayerGP {
public:
  // The layout is fixed here, so tests open this input without a parameter block. The file they
  // write must have the same 16 x 8 samples.
  RecordingInput() { SetRawLayout(0, 16, 8, 0x1000, 0, nullptr, 4095, nullptr, 32, kLens); }
  // Notes the offer and then declines it with -1, so a rebuild that uses this input has to succeed
  // without the input's cooperation.
  int16_t TakeOverFrom(QonEImageServer* oldNode, int32_t noWait) override {
    offered = oldNode;
    flag = noWait;
    return -1;
  }
  static QonEISInputBayerBase* Make() { return new RecordingInput(); }
  // Borrowed and kept for comparing addresses only; it may outlive the node it points to.
  QonEImageServer* offered = nullptr;
  // -1 means that nothing was offered yet; an offer sets the no-wait flag, 0 or 1.
  int32_t flag = -1;
};

// An input whose file has a sub-image.
class SubImageInput : public RecordingInput {
public:
  // Ignores path, size and options and hands out a fresh 4 x 4 pattern, whose class id tells it
  // apart from a developed picture.
  int16_t OpenEmbeddedFromPathOriented(QonZObjRef* out, const char*, uint32_t, int32_t, bool, int32_t) override {
    out->SetLocked(new qontest::PatternSource(4, 4, 32));
    return 0;
  }
  static QonEISInputBayerBase* Make() { return new SubImageInput(); }
};

// A DNG input that opens linear data for read mode 1.
class ReadModeInput : public QonEISInputBayerDNG {
public:
  // The options are ignored; the test chooses the answer through modeForOptions.
  int32_t GetReadModeForOptions(uint32_t) override { return modeForOptions; }
  // Accepts 0 and 1 and refuses the rest, so a mode of -1 fails here while 0 passes and must be
  // turned down by the caller.
  int16_t SetReadMode(int32_t mode) override { return mode == 0 || mode == 1 ? 0 : -1; }
  static QonEISInputBayerBase* Make() { return new ReadModeInput(); }
  // Static because the manager creates the input itself and the test has no object to set it on.
  // The value outlasts the test, so a test that changes it has to leave it at 1.
  static inline int32_t modeForOptions = 1;
};

// Puts a maker in place for the test's life.
class MakerScope {
public:
  // Installing a maker returns the one it replaces, which is kept for the destructor. Declare the
  // scope before the managers that use it, so that they are gone before the old maker returns.
  MakerScope(int32_t kind, QonEDevelopISManager::BayerInputMaker maker)
      : kind_(kind), previous_(QonEDevelopISManager::SetBayerInputMaker(kind, maker)) {}
  // Scopes for the same kind must end in the reverse order of their making, as locals do, or an
  // earlier maker would be put back over a later one.
  ~MakerScope() { QonEDevelopISManager::SetBayerInputMaker(kind_, previous_); }

private:
  int32_t kind_;
  QonEDevelopISManager::BayerInputMaker previous_;
};

// Pulls every line of the node; the number of lines read.
int32_t PullLines(QonEImageServer* node) {
  QonZRect r;
  node->GetRect(&r);
  if (node->BeginRect(&r, nullptr) != 0) return -1;
  std::vector<uint8_t> line(size_t(r.Width()) * node->GetBytesPerPixel());
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom && node->ReadLine(line.data()) == 0; ++y) ++n;
  // Closes the pull after a failed line too; a pull that never began is not closed.
  node->EndRect();
  return n;
}

}  // namespace

TEST_F(QonEDevelopISManagerTest, ACloneOutlivesItsOriginal) {
  MakeDump("d.raw", 16, 8);
  qontest::FakeChain chain;
  QonZObjRef original(new QonEDevelopISManager());
  auto* a = static_cast<QonEDevelopISManager*>(original.object);
  const QonBRawReadParam block = qontest::DumpBlock(16, 8);
  a->SetDevelopParam(&block, -2, true, 1);
  a->SetStageTable(chain.Table());
  a->SetCacheModes(1, 2, 2);
  QonYPathSpecA path = PathSpec("d.raw");
  ASSERT_EQ(a->OpenSource(path, nullptr, 0), 0);
  QonZObjRef end;
  ASSERT_EQ(a->GetDevelopedImageServer(&end, false), 0);
  // The clone is made after the chain was built, so there are finished nodes for it to share.
  QonZObjRef copy(a->Clone());
  auto* b = static_cast<QonEDevelopISManager*>(copy.object);
  ASSERT_NE(b, nullptr);
  // From here on the clone alone keeps the shared nodes alive; neither the original manager nor a
  // handed-out end helps.
  end.SetLocked(nullptr);
  original.SetLocked(nullptr);
  // The clone's chain is the original's, and it still delivers.
  const int32_t made = qontest::FakeStage::constructions.load();
  QonZObjRef cloneEnd;
  ASSERT_EQ(b->GetDevelopedImageServer(&cloneEnd, false), 0);
  // An unchanged construction count proves that the clone reused the stages instead of building
  // equal ones.
  EXPECT_EQ(qontest::FakeStage::constructions.load(), made);
  EXPECT_EQ(PullLines(Node(cloneEnd)), 8);
  // Its own change replaces its own nodes only.
  chain.sharp->value = 7;
  QonZObjRef renewed;
  ASSERT_EQ(b->GetDevelopedImageServer(&renewed, false), 0);
  // Comparing addresses is sound because cloneEnd still holds the old node, so its memory cannot
  // be given to the new one.
  EXPECT_NE(renewed.object, cloneEnd.object);
  // A node that was handed out before the change stays readable after the chain has moved on.
  EXPECT_EQ(PullLines(Node(cloneEnd)), 8);
  EXPECT_EQ(PullLines(Node(renewed)), 8);
}

TEST_F(QonEDevelopISManagerTest, RebuildOffersTheDecodedDataWithTheNoWaitFlag) {
  // n.nef opens as kind 212, so both managers get a RecordingInput.
  MakerScope scope(212, RecordingInput::Make);
  MakeDump("n.nef", 16, 8);
  QonYPathSpecA path = PathSpec("n.nef");
  QonEDevelopISManager a;
  a.SetCacheModes(1, 0, 0);
  a.SetPreGainModes(0, 1);
  ASSERT_EQ(a.OpenSource(path, nullptr, 0), 0);
  QonZObjRef end;
  ASSERT_EQ(a.GetDevelopedImageServer(&end, false), 0);
  // Pulling every line fills a's first cache; without this there would be no data at hand to take
  // over.
  EXPECT_EQ(PullLines(Node(end)), 8);
  ASSERT_TRUE(a.IsDataAtHand());

  QonEDevelopISManager b;
  // All caches off, so the mode 1 found after the rebuild can only have come from a.
  b.SetCacheModes(0, 0, 0);
  ASSERT_EQ(b.OpenSource(path, nullptr, 0), 0);
  // The second round rebuilds a manager that was already rebuilt, now with the flag at 0.
  for (bool noWait : {true, false}) {
    ASSERT_EQ(b.Rebuild(&a, noWait), 0);
    QonZObjRef mine;
    ASSERT_EQ(b.GetSourceImageServer(&mine), 0);
    QonZObjRef theirs;
    ASSERT_EQ(a.GetSourceImageServer(&theirs), 0);
    auto* input = static_cast<RecordingInput*>(Node(mine));
    // The offer must be a's own input node, not its cache or a copy.
    EXPECT_EQ(input->offered, Node(theirs));
    EXPECT_EQ(input->flag, noWait ? 1 : 0);
    // The options came over with the chain, and the cache took the tiles over.
    int32_t modes[3];
    b.GetCacheModes(modes);
    EXPECT_EQ(modes[0], 1);
    int32_t e = -1;
    b.GetPreGainModes(&e, nullptr);
    EXPECT_EQ(e, 0);
    auto* cache = dynamic_cast<QonEImageServerFilterCache*>(Node(b.ChainState().nodes[cacheNode1]));
    ASSERT_NE(cache, nullptr);
    // No line of b was pulled and its input declined the offer, so the cached data can only be
    // what a had decoded.
    EXPECT_TRUE(cache->HasCachedData());
    EXPECT_TRUE(b.IsDataAtHand());
  }
}

namespace {

// A costly input (as the Huffman-coded inputs are) that counts its decodes.
class CountingCostlyInput : public RecordingInput {
public:
  // A costly source is what makes cache mode 2 put a first cache behind the input.
  bool IsCostlySource() override { return true; }
  // Counts before passing the call on, so a pull that fails to begin counts as a decode too.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override {
    ++decodes;
    return RecordingInput::BeginRect(rect, progress);
  }
  static QonEISInputBayerBase* Make() { return new CountingCostlyInput(); }
  int32_t decodes = 0;
};

// Every line of the node's rectangle, one after the other.
std::vector<uint8_t> LinesOf(QonEImageServer* node) {
  QonZRect r;
  node->GetRect(&r);
  const size_t width = size_t(r.Width()) * node->GetBytesPerPixel();
  std::vector<uint8_t> all;
  if (node->BeginRect(&r, nullptr) != 0) return all;
  std::vector<uint8_t> line(width);
  for (int32_t y = r.top; y < r.bottom && node->ReadLine(line.data()) == 0; ++y)
    all.insert(all.end(), line.begin(), line.end());
  node->EndRect();
  return all;
}

}  // namespace

// The develop's manager takes over what the analysis's manager decoded:
// its first cache serves the same lines, and its input never decodes.
// Another file, a donor without data and the manager itself are refused,
// leaving the cache modes as they were.
TEST_F(QonEDevelopISManagerTest, TakeOverDecodedRawServesTheDonorsLinesWithoutADecode) {
  MakerScope scope(212, CountingCostlyInput::Make);
  MakeDump("n.nef", 16, 8);
  MakeDump("m.nef", 16, 8);
  QonYPathSpecA path = PathSpec("n.nef"), otherPath = PathSpec("m.nef");
  QonEDevelopISManager donor;
  donor.SetCacheModes(2, 0, 0);  // a first cache behind the costly input
  ASSERT_EQ(donor.OpenSource(path, nullptr, 0), 0);
  ASSERT_EQ(donor.BuildDevelopChain(false), 0);
  QonZObjRef analysed;
  ASSERT_EQ(donor.GetAnalysisSourceImageServer(&analysed), 0);
  ASSERT_EQ(Node(analysed)->GetClassId(), QonEImageServerFilterCache::kClassId);
  const std::vector<uint8_t> decoded = LinesOf(Node(analysed));
  // 16 samples x 8 lines x 2 bytes = 256 bytes. This rules out a short pull before the bytes serve
  // as the reference.
  ASSERT_EQ(decoded.size(), size_t(16) * 8 * 2);
  ASSERT_TRUE(donor.IsDataAtHand());

  QonEDevelopISManager taker;
  // Starts without a first cache, so the takeover itself has to switch it on.
  taker.SetCacheModes(0, 0, 0);
  ASSERT_EQ(taker.OpenSource(path, nullptr, 0), 0);
  ASSERT_EQ(taker.TakeOverDecodedRaw(&donor), 0);
  int32_t modes[3];
  taker.GetCacheModes(modes);
  // The taker ends with mode 1, not with the donor's 2: the cache is now asked for outright.
  EXPECT_EQ(modes[0], 1);
  EXPECT_TRUE(taker.IsDataAtHand());
  QonZObjRef first;
  ASSERT_EQ(taker.GetAnalysisSourceImageServer(&first), 0);
  EXPECT_EQ(LinesOf(Node(first)), decoded);
  QonZObjRef end;
  ASSERT_EQ(taker.GetDevelopedImageServer(&end, false), 0);
  EXPECT_EQ(PullLines(Node(end)), 8);
  QonZObjRef input;
  ASSERT_EQ(taker.GetSourceImageServer(&input), 0);
  // Two full pulls lie behind this, one from the cache and one through the chain's end, and
  // neither reached the input. The cast holds because the maker is in place for this kind.
  EXPECT_EQ(static_cast<CountingCostlyInput*>(Node(input))->decodes, 0);

  QonEDevelopISManager empty;  // opened, never pulled
  ASSERT_EQ(empty.OpenSource(path, nullptr, 0), 0);
  ASSERT_EQ(empty.BuildDevelopChain(false), 0);
  struct Refusal {
    const char* what;
    QonYPathSpecA* path;
    // Null stands for the manager under test, which does not exist yet when the table is made.
    QonEDevelopISManager* from;
  };
  for (const Refusal& r : {Refusal{"another file", &otherPath, &donor}, Refusal{"no data", &path, &empty},
                           Refusal{"itself", &path, nullptr}}) {
    SCOPED_TRACE(r.what);
    QonEDevelopISManager m;
    m.SetCacheModes(0, 0, 0);
    ASSERT_EQ(m.OpenSource(*r.path, nullptr, 0), 0);
    EXPECT_EQ(m.TakeOverDecodedRaw(r.from ? r.from : &m), static_cast<int16_t>(0xFFFF));
    m.GetCacheModes(modes);
    EXPECT_EQ(modes[0], 0);
    ASSERT_EQ(m.BuildDevelopChain(false), 0);
    // Building with mode 0 leaves the slot empty, so the refused takeover left no cache behind
    // either.
    EXPECT_EQ(m.ChainState().nodes[cacheNode1].object, nullptr);
  }
}

TEST_F(QonEDevelopISManagerTest, OpenRawStorageTakesTheSubImageOrDevelopsAClone) {
  MakerScope sub(212, SubImageInput::Make);
  // l.orf opens as kind 222; the two makers serve different kinds and do not disturb each other.
  MakerScope linear(222, ReadModeInput::Make);
  MakeDump("n.nef", 16, 8);
  ASSERT_TRUE(MakeDng("l.orf", "--width 24 --height 24 --linear --white 4000"));
  qontest::FakeChain chain;
  QonEDevelopISManager manager;
  manager.SetStageTable(chain.Table());
  // The reference for both halves: the sub-image must not add a stage, the development must.
  const int32_t made = qontest::FakeStage::constructions.load();

  QonYPathSpecA withSub = PathSpec("n.nef");
  QonZObjRef out;
  ASSERT_EQ(manager.OpenRawStorage(&out, withSub, nullptr, 0x000F00F1, 0, true, 1), 0);
  ASSERT_NE(out.object, nullptr);
  EXPECT_EQ(Node(out)->GetClassId(), 9001);
  EXPECT_EQ(qontest::FakeStage::constructions.load(), made);

  QonYPathSpecA linearPath = PathSpec("l.orf");
  // Both modes must fail, for different reasons: 0 is accepted by SetReadMode but is not the
  // linear mode, -1 is refused by it.
  for (int32_t mode : {0, -1}) {
    ReadModeInput::modeForOptions = mode;
    QonZObjRef none;
    EXPECT_EQ(manager.OpenRawStorage(&none, linearPath, nullptr, 0x000F00F1, 0, true, 1), -1);
    EXPECT_EQ(none.object, nullptr);
  }
  ReadModeInput::modeForOptions = 1;
  QonZObjRef developed;
  ASSERT_EQ(manager.OpenRawStorage(&developed, linearPath, nullptr, 0x000F00F1, 0, true, 1), 0);
  ASSERT_NE(developed.object, nullptr);
  // A higher count shows that this picture went through the stages and was not handed out as a
  // sub-image.
  EXPECT_GT(qontest::FakeStage::constructions.load(), made);
  EXPECT_EQ(Node(developed)->GetPixelFormat(), 48);
  EXPECT_EQ(PullLines(Node(developed)), 24);
  // This manager's own chain was never touched.
  QonZObjRef source;
  EXPECT_EQ(manager.GetSourceImageServer(&source), -1);
  // The development ran on a clone, so this manager's slots stay empty although it lent its stage
  // table.
  for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(manager.ChainState().nodes[s].object, nullptr);
}

TEST_F(QonEDevelopISManagerTest, PreviewReductionAndRectangles) {
  // A dump of 3000 x 2000 samples, only its size on disk.
  {
    // Creates an empty file; the inner scope closes the stream before the file is resized.
    std::ofstream f(Path("big.raw"), std::ios::binary);
  }
  // 3000 x 2000 samples at 2 bytes are 12,000,000 bytes; the ull suffix has the product computed
  // in 64 bits.
  std::filesystem::resize_file(Path("big.raw"), 3000ull * 2000 * 2);
  QonEDevelopISManager manager;
  const QonBRawReadParam block = qontest::DumpBlock(3000, 2000);
  manager.SetDevelopParam(&block, 32, true, 1);
  QonYPathSpecA path = PathSpec("big.raw");
  ASSERT_EQ(manager.OpenSource(path, nullptr, 0), 0);
  // 3000 / 8 = 375 still reaches 320, while 3000 / 16 would be only 187. A wish larger than the
  // picture, as 5000 below, gives 1.
  EXPECT_EQ(manager.GetPreviewReduction(320), 8);
  EXPECT_EQ(manager.GetPreviewReduction(5000), 1);
  EXPECT_EQ(manager.GetImageRect(), QonZRect(0, 0, 3000, 2000));
  EXPECT_EQ(manager.GetImageValidRect(), QonZRect(0, 0, 3000, 2000));
  // The answer may lie outside what the block takes.
  EXPECT_FALSE(QonEDevelopISManager::IsValidShrinkFactor(8));
  for (int32_t f : {1, 2, 4}) EXPECT_TRUE(QonEDevelopISManager::IsValidShrinkFactor(f));
  for (int32_t f : {0, 3, 6, 16}) EXPECT_FALSE(QonEDevelopISManager::IsValidShrinkFactor(f));
}

TEST_F(QonEDevelopISManagerTest, AnalysisSourcePrefersTheFirstCache) {
  MakeDump("d.raw", 16, 8);
  const QonBRawReadParam block = qontest::DumpBlock(16, 8);
  // With mode 0 there is no first cache and the analysis reads the input itself; with mode 1 it
  // reads the cache in front of it.
  for (int32_t mode : {0, 1}) {
    QonEDevelopISManager manager;
    manager.SetDevelopParam(&block, -2, true, 1);
    manager.SetCacheModes(mode, 0, 0);
    QonYPathSpecA path = PathSpec("d.raw");
    ASSERT_EQ(manager.OpenSource(path, nullptr, 0), 0);
    ASSERT_EQ(manager.BuildDevelopChain(false), 0);
    QonZObjRef analysis;
    ASSERT_EQ(manager.GetAnalysisSourceImageServer(&analysis), 0);
    EXPECT_EQ(Node(analysis)->GetClassId(), mode == 1 ? QonEImageServerFilterCache::kClassId : QonEISInputBayerGP::kClassId);
    QonZObjRef reduced;
    // A reduced picture is to be had in both modes, and clearing its caches succeeds even when
    // none is switched on.
    ASSERT_EQ(manager.GetReducedImageServer(&reduced), 0);
    EXPECT_EQ(manager.ClearReducedCaches(), 0);
  }
}

TEST_F(QonEDevelopISManagerTest, StagePointAndTimedStageNamesAndDefaults) {
  const char* points[] = {"AFTER_BAYER_INPUT", "AFTER_TMC", "AFTER_NR",   "AFTER_DEMOSAIC_PREPROCESS",
                          "AFTER_DEMOSAIC",    "AFTER_DC",  "AFTER_CNR_PREPROCESS", "AFTER_CNRH",
                          "AFTER_CNR",         "AFTER_SHARP", "AFTER_2XV"};
  // The names are checked by index, so their order must follow the enumerators: moving one without
  // the other fails here.
  for (int i = 0; i < kStagePointCount; ++i) EXPECT_STREQ(GetStagePointName(i), points[i]);
  // There are 11 points, 0 to 10, so 11 is the first index past the end.
  EXPECT_EQ(GetStagePointName(11), nullptr);
  EXPECT_EQ(GetStagePointName(-1), nullptr);
  const char* kinds[] = {"DEMOSAIC_MV15", "DEMOSAIC_MV16", "DEMOSAIC_MV17", "DEMOSAIC_MV20", "CNR_PREPROCESS",
                         "CNRH",          "CNRV",          "SMARTSHARP2_PREPROCESS", "SMARTSHARP2", "DISTORTION"};
  for (int k = 0; k < kTimedStageCount; ++k) EXPECT_STREQ(GetTimedStageName(k), kinds[k]);
  EXPECT_EQ(GetTimedStageName(10), nullptr);

  // The first construction put the multi-thread defaults in place.
  QonEDevelopISManager first;
  // Sets the defaults explicitly, so the values below do not depend on what an earlier test left
  // behind.
  SetStagePointDefaults();
  SetMultiThreadDefaults();
  // The splitting stages get the processors the process may use, at least 2.
  const int32_t n = std::max(2, plat::UsableProcessorCount());
  // The places with n are 1, 2, 5 and 9: DEMOSAIC_MV16, DEMOSAIC_MV17, CNRH and DISTORTION.
  const int32_t counts[] = {1, n, n, 1, 1, n, 1, 1, 1, n};
  const int32_t modes[] = {1, 0, 0, 1, 1, 1, 1, 1, 1, 1};
  // A new manager copies the defaults when it is made, which is why the two sets of values must
  // agree here.
  QonEDevelopISManager multi;
  for (int k = 0; k < kTimedStageCount; ++k) {
    EXPECT_EQ(GetThreadCountDefault(k), counts[k]) << k;
    EXPECT_EQ(GetSplitModeDefault(k), modes[k]) << k;
    EXPECT_EQ(multi.GetThreadCount(k), counts[k]) << k;
    EXPECT_EQ(multi.GetSplitMode(k), modes[k]) << k;
  }
  // After the Bayer input, the demosaic preprocess, the demosaic, the
  // distortion pair, CNRH and the sharpening.
  for (int i = 0; i < kStagePointCount; ++i)
    EXPECT_EQ(multi.GetStagePoint(i), i == 0 || i == 3 || i == 4 || i == 5 || i == 7 || i == 9) << i;
  // An index outside the table answers -1, which is neither a valid count nor a valid mode.
  EXPECT_EQ(multi.GetThreadCount(10), -1);
  EXPECT_EQ(multi.GetThreadCount(-1), -1);
  EXPECT_EQ(multi.GetSplitMode(10), -1);

  // A manager made before a switch keeps its copies.
  ClearStagePointDefaults();
  SetSingleThreadDefaults();
  QonEDevelopISManager single;
  // multi was made under the multi-thread defaults and still has them, while single took the new
  // ones.
  EXPECT_EQ(multi.GetThreadCount(kTimedMV16), n);
  EXPECT_EQ(multi.GetStagePoint(kAfterDemosaic), 1);
  EXPECT_EQ(single.GetThreadCount(kTimedMV16), 1);
  EXPECT_EQ(single.GetStagePoint(kAfterDemosaic), 0);
  // The setters of one manager bring back the multi-thread values for it alone, although the
  // defaults are still single-thread.
  single.SetMultiThread();
  single.SetStagePoints();
  EXPECT_EQ(single.GetThreadCount(kTimedCnrH), n);
  EXPECT_EQ(single.GetSplitMode(kTimedCnrH), 1);
  EXPECT_EQ(single.GetStagePoint(kAfterCnrH), 1);

  // Cache and pre-gain defaults refuse values outside 0..2 and change nothing.
  ASSERT_EQ(SetCacheModeDefaults(2, 1, 0), 0);
  // The first two values are valid and must not be stored either: the default at 0 stays 2 and
  // does not become 0.
  EXPECT_EQ(SetCacheModeDefaults(0, 0, 5), -1);
  EXPECT_EQ(GetCacheModeDefault(0), 2);
  EXPECT_EQ(GetCacheModeDefault(2), 0);
  QonEDevelopISManager cached;
  int32_t m[3];
  cached.GetCacheModes(m);
  EXPECT_EQ(m[1], 1);
  ASSERT_EQ(SetPreGainModeDefaults(1, 0), 0);
  EXPECT_EQ(SetPreGainModeDefaults(3, 0), -1);
  int32_t e = -1, w = -1;
  GetPreGainModeDefaults(&e, &w);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(w, 0);
  // Back to the static defaults for the other tests.
  SetCacheModeDefaults(2, 2, 2);
  SetPreGainModeDefaults(2, 2);
  SetStagePointDefaults();
  SetMultiThreadDefaults();
}

TEST_F(QonEDevelopISManagerTest, ResetChainReleasesEveryNodeAndRestoresTheNeutralState) {
  MakeDump("d.raw", 16, 8);
  qontest::FakeChain chain;
  QonEDevelopISManager manager;
  const QonBRawReadParam block = qontest::DumpBlock(16, 8);
  manager.SetDevelopParam(&block, -2, true, 1);
  manager.SetStageTable(chain.Table());
  manager.SetCacheModes(1, 1, 1);
  QonYPathSpecA path = PathSpec("d.raw");
  ASSERT_EQ(manager.OpenSource(path, nullptr, 0), 0);
  // A pattern source stands in as the transform so that its release can be seen in the alive
  // count.
  manager.SetColorTransform(QonZObjRef(new qontest::PatternSource(1, 1, 32)));
  manager.SetWarningLevels(0.9, 0.1);
  manager.AnalysisState().exposureByGrid = 1.5;
  QonZObjRef end;
  ASSERT_EQ(manager.GetDevelopedImageServer(&end, false), 0);
  // Taken after the chain is built and with end still held, so the transform is the one counted
  // object that the reset may free.
  const int32_t alive = qontest::PatternSource::alive.load();
  ASSERT_EQ(manager.ResetChain(), 0);
  for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(manager.ChainState().nodes[s].object, nullptr) << s;
  for (int p = 0; p < kStagePointCount; ++p) EXPECT_EQ(manager.ThreadNodeHolder(p).object, nullptr) << p;
  EXPECT_EQ(manager.LastNodeHolder().object, nullptr);
  EXPECT_EQ(qontest::PatternSource::alive.load(), alive - 1);  // the colour transform went
  // The 1.5 set above must be gone. The comparison is exact because the neutral value is assigned,
  // not computed.
  EXPECT_EQ(manager.AnalysisState().exposureByGrid, 100.0);
  EXPECT_EQ(manager.AnalysisState().scanVector[1], 0.6);
  // The handed-out end still delivers; the source stays open.
  EXPECT_EQ(PullLines(Node(end)), 8);
  QonZObjRef source;
  EXPECT_EQ(manager.GetSourceImageServer(&source), 0);
}

namespace {
// The default block handed out in a holder: every group at method 0, the
// exposure factor 1, the identity matrix at gamma 1 and no colour space;
// a block the holder already held is let go for the new one.
TEST(CreateDefaultRawReadParamTest, HandsOutANewDefaultBlock) {
  // Both holders below are made from this one raw pointer and share the object, so keep still owns
  // it when holder lets go.
  QonBRawReadParam* old = new QonBRawReadParam();
  // A value other than the default 1 marks the old block, so the two can be told apart.
  old->SetShrinkFactor(4);
  QonZObjRef keep(old);
  QonZObjRef holder(old);
  ASSERT_EQ(CreateDefaultRawReadParam(&holder), 0);
  auto* block = static_cast<QonBRawReadParam*>(holder.object);
  ASSERT_NE(block, nullptr);
  // keep still holds the old block, so the new one cannot have been placed at the same address.
  EXPECT_NE(block, old);
  EXPECT_EQ(block->shrinkFactor, 1);
  // The outputs here and below start at values other than the expected ones where these are
  // checked, so a getter that wrote nothing would be noticed.
  double f1 = -1, f2 = -1, g1 = -1, g2 = -1;
  EXPECT_EQ(block->GetWBParam(&f1, &f2, &g1, &g2), 0);
  EXPECT_EQ(block->dcMode, 0);
  double factor = 0;
  EXPECT_EQ(block->GetBrightnessParam(&factor), 0);
  EXPECT_DOUBLE_EQ(factor, 1.0);
  double m[9] = {}, gamma = 0;
  int32_t space = 0;
  EXPECT_EQ(block->GetCMParam(m, &gamma, &space), 0);
  // The matrix has 3 x 3 values in one row; the indices 0, 4 and 8 are its diagonal.
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(m[i], i % 4 == 0 ? 1.0 : 0.0) << i;
  EXPECT_DOUBLE_EQ(gamma, 1.0);
  EXPECT_EQ(space, -1);
  EXPECT_EQ(old->shrinkFactor, 4);  // still alive through the other holder
  // Without a holder there is nowhere to put the block, and the call fails instead of writing
  // through null.
  EXPECT_EQ(CreateDefaultRawReadParam(nullptr), -1);
}
}  // namespace
