// The RAW develop input over the raw-kind dispatcher with a fake reader and
// pipeline in the dispatcher's factories: formats and ranges, kinds by class,
// the reopen on a crop, the lazy forward read, bounds and parameters.
#include "QonE/front/QonEImageServerInputRawDevelop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/front/tests/FrontTestSupport.h"
#include "codecs/raw/host/QonBRawReaderFactory.h"
#include "codecs/raw/host/tests/RawHostFakes.h"

namespace {

using rawhost_test::Log;

// The suite is named after the class; the class itself is ::QonEImageServerInputRawDevelop.
class QonEImageServerInputRawDevelop : public qontest::FrontTest {
protected:
  void SetUp() override {
    FrontTest::SetUp();
    // The fakes and the tests share this log, so a fresh one keeps counts and sizes set by an
    // earlier test out of this one.
    Log() = rawhost_test::FakeLog{};
    // The inputs report this size as their rectangle; the width of 16 in the TIFF bytes below
    // plays no part in it.
    Log().width = 3000;
    Log().height = 2000;
    Log().prepareStatus = 0;  // the reader supplies the develop defaults
    previousFactory_ = QonBRawInstallDevelopPipelineFactory(rawhost_test::CreateFakePipeline);
    Install<61>();  // ORF
    Install<22>();  // NEF
    Install<52>();  // MEF
    // The least TIFF the metadata read takes: a header and one IFD with
    // the image width.
    bytes_ = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x00, 0x01, 3, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    storage_ = std::make_unique<QonZStorageMemBrowse>(bytes_.data(), static_cast<int32_t>(bytes_.size()));
  }
  void TearDown() override {
    // Creators and the pipeline factory are process-wide, so without this a later suite would
    // still be handed the fakes.
    for (auto& [kind, creator] : saved_) QonBRawReaderFactory::SetCreator(kind, creator);
    QonBRawInstallDevelopPipelineFactory(previousFactory_);
    FrontTest::TearDown();
  }
  template <int32_t Kind>
  void Install() {
    QonBRawReaderFactory::Creator previous = nullptr;
    ASSERT_TRUE(QonBRawReaderFactory::SetCreator(Kind, rawhost_test::CreateFakeReader<Kind>, &previous));
    // Install a kind once per test: a second call would get the fake back as the previous creator
    // and overwrite the one kept here for TearDown.
    saved_[Kind] = previous;
  }
  // The storage rewound, then attached.
  int16_t Attach(QonEImageServerInput& input, int32_t format) {
    // Tests attach this one storage several times, and an earlier header read may have moved its
    // position.
    QonZStorageSeek(storage_.get(), 0, QON_SEEK_BEGIN);
    return input.Attach(storage_.get(), format);
  }
  // One row of the rectangle through the pull contract; the status.
  static int16_t ReadRow(QonEImageServer& node, const QonZRect& rect, std::vector<uint8_t>* line = nullptr) {
    // Only the top row is read, however tall the rectangle is. EndRect runs even after a failed
    // BeginRect or ReadLine, and the first failing status is the one returned.
    int16_t st = node.BeginRect(&rect, nullptr);
    // Eight bytes a pixel hold format 64, which is four samples of 16 bits; format 32 needs less.
    std::vector<uint8_t> buffer(static_cast<size_t>(rect.Width()) * 8);
    if (st == 0) st = node.ReadLine(buffer.data());
    node.EndRect();
    if (line) *line = buffer;
    return st;
  }

  QonBRawDevelopPipelineFactory previousFactory_ = nullptr;
  std::map<int32_t, QonBRawReaderFactory::Creator> saved_;
  std::vector<uint8_t> bytes_;
  // Declared after bytes_ so that it is destroyed first, while the bytes it was built on still
  // exist.
  std::unique_ptr<QonZStorageMemBrowse> storage_;
};

TEST_F(QonEImageServerInputRawDevelop, ReadHeaderFormatsAndRanges) {
  // A request of -2 leaves the format to the input, which settles on 32. Formats 32 and 64 differ
  // in the maximum of their four channels, 255 against 65535, while 48 and 17 are refused.
  struct Case {
    int32_t requested;
    int16_t status;
    int32_t format;
    uint16_t maximum;
  } cases[] = {{-2, 0, 32, 255}, {32, 0, 32, 255}, {64, 0, 64, 65535}, {48, -1, 0, 0}, {17, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    Log().opens = 0;
    QonEImageServerInputORF input;
    ASSERT_EQ(Attach(input, c.requested), c.status);
    if (c.status != 0) {
      EXPECT_EQ(Log().opens, 0) << "refused before anything is read";
      continue;
    }
    EXPECT_EQ(input.GetPixelFormat(), c.format);
    uint16_t lo[4], hi[4];
    input.GetMinPixel(lo);
    input.GetMaxPixel(hi);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(lo[i], 0);
      EXPECT_EQ(hi[i], c.maximum);
    }
    QonZRect r;
    input.GetRect(&r);
    EXPECT_EQ(r, QonZRect(0, 0, 3000, 2000));
    EXPECT_EQ(Log().createdKind, 61);
    input.Detach();
    // Detach has to close the raw side as well, not only let go of the storage.
    EXPECT_FALSE(input.IsRawOpen());
  }
}

TEST_F(QonEImageServerInputRawDevelop, KindsByClass) {
  struct Case {
    std::unique_ptr<::QonEImageServerInputRawDevelop> input;
    // This one number drives three checks: the result of RawKindOfClass, the status of Attach, and
    // the count of reader opens, which is 1 for a known kind and 0 for -1.
    int32_t kind;  // -1: refused
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<QonEImageServerInputORF>(), 61});
  cases.push_back({std::make_unique<QonEImageServerInputNEF>(), 22});
  cases.push_back({std::make_unique<QonEImageServerInputMEF>(), 52});
  cases.push_back({std::make_unique<QonEImageServerInputRAF>(), -1});
  cases.push_back({std::make_unique<QonEImageServerInputCR2>(), -1});
  cases.push_back({std::make_unique<QonEImageServerInputPanaRAW>(), -1});
  // The base class has no raw kind of its own and is refused too. The leading :: is needed because
  // the bare name means the fixture inside this test.
  cases.push_back({std::make_unique<::QonEImageServerInputRawDevelop>(), -1});
  for (Case& c : cases) {
    SCOPED_TRACE(c.input->GetClassId());
    EXPECT_EQ(::QonEImageServerInputRawDevelop::RawKindOfClass(c.input->GetClassId()), c.kind);
    Log().opens = 0;
    EXPECT_EQ(Attach(*c.input, -2), c.kind < 0 ? -1 : 0);
    EXPECT_EQ(Log().opens, c.kind < 0 ? 0 : 1);
    // The caller owns what CreateNew returns, so it goes straight into a unique_ptr.
    std::unique_ptr<QonEImageServerInput> fresh(c.input->CreateNew());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetClassId(), c.input->GetClassId());
  }
}

TEST_F(QonEImageServerInputRawDevelop, ACropReopensOnlyAnInputThatIsCheapToRead) {
  const QonZRect request(0, 10, 100, 20);
  {
    QonEImageServerInputORF cheap;
    ASSERT_FALSE(cheap.IsCostlySource());
    ASSERT_EQ(Attach(cheap, -2), 0);
    ASSERT_EQ(ReadRow(cheap, request), 0);
    // Open 0 is the one made by Attach and open 1 the one made for the crop, hence the index 1
    // below.
    ASSERT_EQ(Log().opens, 2);
    EXPECT_TRUE(Log().openHadArea[1]);
    // The dispatcher widens the crop by its margin and reports where the
    // open area starts; the next row starts from that top.
    const QonZRect area = cheap.OpenArea();
    EXPECT_LE(area.left, 0);
    EXPECT_LE(area.top, 10);
    EXPECT_EQ(cheap.NextRow(), 11);
    // Every (re)open starts at the storage position the header read saw.
    EXPECT_EQ(Log().openTell[0], Log().openTell[1]);
  }
  Log().opens = 0;
  {
    QonEImageServerInputNEF costly;
    ASSERT_TRUE(costly.IsCostlySource());
    ASSERT_EQ(Attach(costly, -2), 0);
    ASSERT_EQ(ReadRow(costly, request), 0);
    // Rows 0 to 9 are passed over within the open that Attach made, so the open area stays the
    // whole image and reading row 10 leaves NextRow at 11.
    EXPECT_EQ(Log().opens, 1) << "reads forward from the next row";
    EXPECT_EQ(costly.OpenArea(), QonZRect(0, 0, 3000, 2000));
    EXPECT_EQ(costly.NextRow(), 11);
  }
}

TEST_F(QonEImageServerInputRawDevelop, AnEarlierRowReopens) {
  Log().width = 200;
  Log().height = 100;
  QonEImageServerInputNEF input;
  ASSERT_EQ(Attach(input, 64), 0);
  ASSERT_EQ(ReadRow(input, QonZRect(0, 6, 100, 7)), 0);
  EXPECT_EQ(Log().opens, 1);
  EXPECT_EQ(input.NextRow(), 7);
  // NextRow is 7 here, so row 5 already lies behind the reader and only a new open can reach it.
  // That read leaves NextRow at 6, the top of the last request, which therefore needs no third
  // open.
  ASSERT_EQ(ReadRow(input, QonZRect(0, 5, 100, 6)), 0);
  EXPECT_EQ(Log().opens, 2) << "row 5 after row 6 reopens";
  EXPECT_TRUE(Log().openHadArea[1]);
  EXPECT_EQ(input.NextRow(), 6);
  ASSERT_EQ(ReadRow(input, QonZRect(0, 6, 100, 7)), 0);
  EXPECT_EQ(Log().opens, 2) << "row 6 follows row 5";
}

TEST_F(QonEImageServerInputRawDevelop, ARequestOutsideTheReopenedAreaIsRefused) {
  // An ORF input reopens on a crop, so it meets the width changed after Attach. A costly input
  // such as NEF would read on in its first open.
  QonEImageServerInputORF input;
  ASSERT_EQ(Attach(input, -2), 0);
  // The reopened dispatcher delivers lines narrower than the request.
  Log().width = 50;
  EXPECT_EQ(ReadRow(input, QonZRect(0, 10, 100, 20)), -1);
  EXPECT_EQ(Log().opens, 2);
  // A request inside the reopened area reads.
  EXPECT_EQ(ReadRow(input, QonZRect(0, 12, 20, 14)), 0);
}

TEST_F(QonEImageServerInputRawDevelop, BoundsAndParameters) {
  QonEImageServerInputMEF input;
  ASSERT_EQ(Attach(input, -2), 0);
  QonZRect own;
  // The qualified call skips the override and gives the bounds of the storage base class, which
  // are the fallback expected below.
  input.QonEImageServerInputStorage::GetBounds(&own);
  struct Case {
    QonZRect set;
    bool kept;
  } cases[] = {{QonZRect(1, 2, 30, 40), true}, {QonZRect(10, 10, 10, 20), false}, {QonZRect(5, 9, 4, 20), false}};
  for (const Case& c : cases) {
    // SetBounds returns 0 even for an empty rectangle. The second case has width 0 and the third
    // has its right edge left of its left one, so GetBounds falls back to the input's own bounds
    // for both.
    ASSERT_EQ(input.SetBounds(&c.set), 0);
    QonZRect b;
    input.GetBounds(&b);
    EXPECT_EQ(b, c.kept ? c.set : own);
  }
  input.SetBounds(nullptr);
  QonZRect b;
  input.GetBounds(&b);
  EXPECT_EQ(b, own);

  QonBRawReadParam changed;
  changed.SetShrinkFactor(2);
  ASSERT_EQ(input.SetRawReadParam(&changed), 0);
  QonBRawReadParam out;
  input.GetRawReadParam(&out);
  EXPECT_TRUE(out == changed);
  // At this point out still holds the changed parameters, so the last check passes only if null
  // restored the defaults and the getter wrote them.
  ASSERT_EQ(input.SetRawReadParam(nullptr), 0);
  input.GetRawReadParam(&out);
  EXPECT_TRUE(out == QonBRawReadParam());
}

}  // namespace
