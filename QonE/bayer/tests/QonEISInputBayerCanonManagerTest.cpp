// The Canon inputs under the develop-chain manager: the kind from the
// extension picks the input, the chain (of stand-in stages) is built on it,
// and a rebuilt manager's CR2 input takes the sliced frame over instead of
// decoding it again.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/bayer/QonEISInputBayerCanon.h"
#include "QonE/bayer/tests/ManagerPullSupport.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/devchain/tests/FakeStages.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

namespace canon_manager_test {

std::atomic<int32_t> frameDecodes{0};

class CountingCR2 : public QonEISInputBayerCR2 {
public:
  static QonEISInputBayerBase* Make() { return new CountingCR2(); }

protected:
  bool DecodeFrame(QonZTccb* frame) override {
    frameDecodes.fetch_add(1);
    return QonEISInputBayerCR2::DecodeFrame(frame);
  }
};

// The CR2 maker of the manager, counting decodes, for one test.
class CanonMakers {
public:
  CanonMakers() : cr2_(::QonEDevelopISManager::SetBayerInputMaker(204, CountingCR2::Make)) {}
  ~CanonMakers() { ::QonEDevelopISManager::SetBayerInputMaker(204, cr2_); }

private:
  ::QonEDevelopISManager::BayerInputMaker cr2_;
};

QonEImageServer* Node(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

// Lines of the rectangle read from the node; -1 when BeginRect fails.
int32_t Pull(QonEImageServer* node, const QonZRect& r) {
  if (node->BeginRect(&r, nullptr) != 0) return -1;
  std::vector<uint8_t> line(size_t(r.Width()) * size_t(node->GetBytesPerPixel()) + 16);
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom && node->ReadLine(line.data()) == 0; ++y) ++n;
  node->EndRect();
  return n;
}

bool WriteCanon(const std::string& path, const std::string& args) {
  std::vector<std::string> argv = {QON_TEST_PYTHON, qontest::SourceRoot() + "/QonE/bayer/tests/canon_write.py", path,
                                   path + ".u16"};
  std::istringstream in(args);
  for (std::string word; in >> word;) argv.push_back(word);
  return qontest::RunTool(argv);
}

class QonEDevelopISManager : public qontest::DevchainTest {
protected:
  // A manager over the file with the stand-in chain.
  void Open(::QonEDevelopISManager* m, const std::string& name) {
    const QonBRawReadParam block;
    m->SetDevelopParam(&block, -2, true, 1);
    m->SetStageTable(chain_.Table());
    QonYPathSpecA path = PathSpec(name);
    ASSERT_EQ(m->OpenSource(path, nullptr, 0), 0) << name;
  }
  qontest::FakeChain chain_;
  CanonMakers makers_;
};

TEST_F(QonEDevelopISManager, CanonFilesOpenByKindAndDevelop) {
  qon_rawtest::CrwFile f;
  f.width = 128, f.height = 24, f.lowBits = true;
  for (int i = 0; i < 128 * 24; ++i) {
    f.values.push_back(uint16_t(300 + i % 400));
    f.low.push_back(uint8_t(i & 3));
  }
  std::vector<uint8_t> camera(8, 0), shot(66, 0);
  qon_rawtest::Put32(camera, 0, 0x80000168, false);
  f.extraRecords.push_back({0x5834, camera});
  f.extraRecords.push_back({0x102a, shot});
  qon_rawtest::WriteAllBytes(Path("a.crw"), qon_readertest::WriteCrwWithRawData(f));
  ASSERT_TRUE(WriteCanon(Path("b.cr2"), "--model 0x80000999 --frame 64,16"));
  struct Case {
    const char* name;
    int32_t classId;
    int32_t lines;
  } cases[] = {{"a.crw", ::QonEISInputBayerCRW::kClassId, 24}, {"b.cr2", ::QonEISInputBayerCR2::kClassId, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::QonEDevelopISManager m;
    Open(&m, c.name);
    QonZObjRef source, end;
    ASSERT_EQ(m.GetSourceImageServer(&source), 0);
    EXPECT_EQ(Node(source)->GetClassId(), c.classId);
    ASSERT_EQ(m.GetDevelopedImageServer(&end, false), 0);
    EXPECT_EQ(m.GetOutputPixelFormat(), 32);
    QonZRect r;
    Node(end)->GetRect(&r);
    EXPECT_EQ(Pull(Node(end), r), c.lines);
  }
}

// A four-colour camera's CRW and a four-colour DNG: the manager opens no
// source and answers the input's refusal, which names the cause.
TEST_F(QonEDevelopISManager, FourColourFilesAreRefusedWithTheirCause) {
  qon_rawtest::CrwFile f;
  f.width = 64, f.height = 24;
  f.model = "Canon PowerShot G1";
  for (int i = 0; i < 64 * 24; ++i) f.values.push_back(uint16_t(300 + i % 400));
  std::vector<uint8_t> camera(8, 0), shot(66, 0);
  qon_rawtest::Put32(camera, 0, 0x1100000, false);
  f.extraRecords.push_back({0x5834, camera});
  f.extraRecords.push_back({0x102a, shot});
  qon_rawtest::WriteAllBytes(Path("g1.crw"), qon_readertest::WriteCrwWithRawData(f));
  ASSERT_TRUE(qontest::WriteDng(dir_, "cmyg.dng", "--width 32 --height 16 --pattern 3,4,5,1"));
  for (const char* name : {"g1.crw", "cmyg.dng"}) {
    SCOPED_TRACE(name);
    ::QonEDevelopISManager m;
    const QonBRawReadParam block;
    m.SetDevelopParam(&block, -2, true, 1);
    m.SetStageTable(chain_.Table());
    QonYPathSpecA path = PathSpec(name);
    const int16_t st = m.OpenSource(path, nullptr, 0);
    EXPECT_EQ(st, kBayerRefusedFourColour);
    EXPECT_STREQ(QonEBayerRefusalText(st), "this camera's four-colour sensor is not supported");
    QonZObjRef source;
    m.GetSourceImageServer(&source);
    EXPECT_EQ(source.object, nullptr);
  }
}

// A CRW and a CR2 (of the one-row-a-line layout) through the whole develop
// chain, with the camera's settings, into 8-bit BGRA. The full-size models
// of the tables take seconds to write and develop: the frame-stage tests
// above and below cover them.
TEST_F(QonEDevelopISManager, CanonFilesDevelopThroughTheWholeChainToFormat32) {
  qon_rawtest::CrwFile f;
  f.width = 128;
  f.height = 24;
  // The model's data carry low bits.
  f.lowBits = true;
  for (int i = 0; i < 128 * 24; ++i) {
    f.values.push_back(uint16_t(300 + i % 400));
    f.low.push_back(uint8_t(i & 3));
  }
  std::vector<uint8_t> camera(8, 0), shot(66, 0);
  qon_rawtest::Put32(camera, 0, 0x80000168, false);
  f.extraRecords.push_back({0x5834, camera});
  f.extraRecords.push_back({0x102a, shot});
  qon_rawtest::WriteAllBytes(Path("w.crw"), qon_readertest::WriteCrwWithRawData(f));
  ASSERT_TRUE(WriteCanon(Path("w999.cr2"), "--model 0x80000999 --frame 64,16"));
  const struct {
    const char* name;
    int32_t classId;
  } cases[] = {{"w.crw", ::QonEISInputBayerCRW::kClassId},
               {"w999.cr2", ::QonEISInputBayerCR2::kClassId}};
  // The camera's settings with the bilinear demosaic, which keeps the
  // full-size frames quick.
  QonBRawReadParam bilinear;
  bilinear.SetDAParam(0, nullptr, nullptr, nullptr, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QonYPathSpecA path = PathSpec(c.name);
    std::vector<uint8_t> pixels;
    QonZRect r;
    ASSERT_NO_FATAL_FAILURE(qontest::DevelopByKindToFormat32(path, c.classId, &bilinear, &pixels, &r));
  }
}

TEST_F(QonEDevelopISManager, RebuildTakesTheSlicedFrameOver) {
  ASSERT_TRUE(WriteCanon(Path("s.cr2"), "--model 0x80000189"));
  frameDecodes = 0;
  ::QonEDevelopISManager a;
  Open(&a, "s.cr2");
  QonZObjRef end;
  ASSERT_EQ(a.GetDevelopedImageServer(&end, false), 0);
  const QonZRect part(100, 100, 164, 104);
  EXPECT_EQ(Pull(Node(end), part), 4);
  EXPECT_EQ(frameDecodes.load(), 1);
  EXPECT_TRUE(a.IsDataAtHand());

  ::QonEDevelopISManager b;
  Open(&b, "s.cr2");
  ASSERT_EQ(b.Rebuild(&a, true), 0);
  EXPECT_TRUE(b.IsDataAtHand());
  QonZObjRef next;
  ASSERT_EQ(b.GetDevelopedImageServer(&next, false), 0);
  EXPECT_EQ(Pull(Node(next), part), 4);
  EXPECT_EQ(frameDecodes.load(), 1);
}

}  // namespace canon_manager_test
