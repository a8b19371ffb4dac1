// The display image object over a fake image-model base: the low-memory
// release, preparation only when enabled (with the wait cursor), and clones
// of the same class.
#include "display/QonXBSImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Stands in for an image element and only counts the release calls, keeping the limits passed
// last.
struct FakeElement {
  int32_t releasedAll = 0;
  int32_t outsideCalls = 0;
  QonZBSSize high, low;
  void ReleaseAllBodyImages() { ++releasedAll; }
  void ReleaseBodyImagesOutside(const QonZBSSize& h, const QonZBSSize& l) {
    ++outsideCalls;
    high = h;
    low = l;
  }
};

struct PrepareCall {
  uint32_t mode;
  FakeElement* element;
  uint32_t size;
  uint8_t option;
  int32_t w, h;
  // The depth of the wait cursor at the moment of the call, which can no longer be seen once the
  // call has returned.
  int32_t waitCount;
};
std::vector<PrepareCall> g_prepared;
uint64_t g_memory = 1ull << 30;
uint64_t Memory() { return g_memory; }

// Offers the members that the QonXBSImage template calls on its base, with counters to show which
// of them ran.
class FakeImageBase : public QonZBSBase {
public:
  FakeImageBase() = default;
  explicit FakeImageBase(int32_t argument) : argument(argument) {}
  // Copies the argument and the prepare switch but neither the elements nor the counters, so a
  // clone starts with null elements.
  FakeImageBase(const FakeImageBase& o) : QonZBSBase(o), argument(o.argument), prepareEnabled(o.prepareEnabled) {}
  int32_t GetObjectType() override { return 10; }
  QonZBSBase* Clone() override { return new FakeImageBase(*this); }
  virtual int16_t ReleaseMemory() {
    ++baseReleases;
    return 0;
  }
  // The -1 here and below marks the base version: a test that gets 0 knows the override ran.
  virtual int16_t PrepareFirstElement(uint32_t) { return -1; }
  virtual int16_t PrepareSecondElement(uint32_t) { return -1; }
  FakeElement* GetFirstElement() { return first; }
  FakeElement* GetSecondElement() { return second; }
  bool IsPrepareEnabled() const { return prepareEnabled != 0; }
  uint32_t GetPreparedSize() const { return 160; }
  uint8_t GetPrepareOption() const { return 1; }
  // The high limit is what SetSizeLimit stored and the low one what SetAuxSize stored, which lets
  // the tests set both through the ordinary base class.
  int16_t GetSizeLimitHigh(QonZBSSize* out) { return GetSizeLimit(out); }
  int16_t GetSizeLimitLow(QonZBSSize* out) { return GetAuxSize(out); }
  int16_t ReleaseMadeUpTccb() {
    ++madeUpReleases;
    return 0;
  }
  static int16_t PrepareElementCache(uint32_t mode, FakeElement* e, uint32_t size, uint8_t option, int32_t w,
                                     int32_t h) {
    g_prepared.push_back({mode, e, size, option, w, h, QonYWaitCursor::GetCount()});
    return -5;  // a failure the object does not pass on
  }

  int32_t argument = 0;
  uint8_t prepareEnabled = 0;
  FakeElement* first = nullptr;
  FakeElement* second = nullptr;
  int32_t baseReleases = 0;
  int32_t madeUpReleases = 0;
};

using Image = ::QonXBSImage<FakeImageBase>;

class QonXBSImage : public ::testing::Test {
protected:
  void SetUp() override {
    g_prepared.clear();
    // 1 GiB lies well above the release limit, so only tests that lower it see a release. The
    // probe is process-wide and is therefore taken out again in TearDown.
    g_memory = 1ull << 30;
    SetQonXMemoryProbe(&Memory);
  }
  void TearDown() override { SetQonXMemoryProbe(nullptr); }
  FakeElement a, b;
};

TEST_F(QonXBSImage, ReleasesOnlyBelowTenMebibytes) {
  struct Case {
    uint64_t available;
    bool released;
  };
  // 0xA00000 is 10 * 1024 * 1024 = 10485760 bytes. The comparison is strict: with exactly that
  // much available everything is kept, and one byte less releases it.
  const Case cases[] = {{0xA00000 - 1, true}, {0xA00000, false}, {0, true}, {1ull << 32, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.available);
    g_memory = c.available;
    Image image;
    // The element is shared by all cases, so its counter has to start at 0 for each.
    a = FakeElement{};
    image.first = &a;
    EXPECT_EQ(image.ReleaseMemory(), 0);
    EXPECT_EQ(a.releasedAll, c.released ? 1 : 0);
    EXPECT_EQ(image.madeUpReleases, c.released ? 1 : 0);
    // The base class's own release runs once, however much memory is available.
    EXPECT_EQ(image.baseReleases, 1);
  }
  Image none;  // no element: the copy still goes
  g_memory = 0;
  EXPECT_EQ(none.ReleaseMemory(), 0);
  EXPECT_EQ(none.madeUpReleases, 1);
}

TEST_F(QonXBSImage, PrepareDisabledShowsNoWaitCursor) {
  int32_t peak = 0;
  // The hook is a lambda without captures, so it can reach the local only through a static
  // pointer.
  static int32_t* peakOut = &peak;
  QonYWaitCursor::SetHook([](int32_t count) {
    if (count > *peakOut) *peakOut = count;
  });
  Image image;
  image.first = &a;
  image.second = &b;
  // Being disabled counts as success: 0, with no element prepared and, as the peak shows, no wait
  // cursor raised.
  EXPECT_EQ(image.PrepareFirstElement(4), 0);
  EXPECT_EQ(image.PrepareSecondElement(4), 0);
  EXPECT_TRUE(g_prepared.empty());
  EXPECT_EQ(peak, 0);
  EXPECT_EQ(a.outsideCalls + b.outsideCalls, 0);

  image.prepareEnabled = 1;
  image.second = nullptr;
  EXPECT_EQ(image.PrepareSecondElement(4), 0);  // no element: nothing
  EXPECT_TRUE(g_prepared.empty());
  QonYWaitCursor::SetHook(nullptr);
}

TEST_F(QonXBSImage, PrepareReleasesOutsideTheLimits) {
  // The cursor count is compared with its value at the start, so the test does not depend on it
  // being 0.
  const int32_t before = QonYWaitCursor::GetCount();
  Image image;
  image.prepareEnabled = 1;
  image.first = &a;
  image.second = &b;
  image.SetSizeLimit(800, 600);
  image.SetAuxSize(40, 30);
  // The result is 0 although PrepareElementCache returned -5.
  EXPECT_EQ(image.PrepareSecondElement(2), 0);
  ASSERT_EQ(g_prepared.size(), 1u);
  const PrepareCall& c = g_prepared[0];
  EXPECT_EQ(c.mode, 2u);
  EXPECT_EQ(c.element, &b);
  EXPECT_EQ(c.size, 160u);
  EXPECT_EQ(c.option, 1);
  EXPECT_EQ(c.w, 64);
  EXPECT_EQ(c.h, 64);
  EXPECT_EQ(c.waitCount, before + 1);  // under the wait cursor
  EXPECT_EQ(QonYWaitCursor::GetCount(), before);
  EXPECT_EQ(b.outsideCalls, 1);
  // The element is told to drop what lies outside 800 by 600 at the high end and 40 by 30 at the
  // low end.
  EXPECT_EQ(b.high.width, 800);
  EXPECT_EQ(b.low.width, 40);
  EXPECT_EQ(b.releasedAll, 0);
  EXPECT_EQ(a.outsideCalls, 0);

  // One byte below the limit, preparing also releases all of the element's images.
  g_memory = 0xA00000 - 1;
  EXPECT_EQ(image.PrepareFirstElement(0), 0);
  EXPECT_EQ(a.releasedAll, 1);
}

TEST_F(QonXBSImage, CloneIsTheSameClass) {
  Image image(7);
  image.prepareEnabled = 1;
  std::unique_ptr<QonZBSBase> copy(image.Clone());
  auto* again = dynamic_cast<Image*>(copy.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->argument, 7);
  // The copy constructor left the clone without elements, so it needs one before there is anything
  // to prepare.
  again->first = &a;
  EXPECT_EQ(again->PrepareFirstElement(0), 0);  // the override, not the base's -1
  EXPECT_EQ(g_prepared.size(), 1u);
}

}  // namespace
