// The Bayer base: format check, the exposure move into the white levels,
// the hooks' defaults and the lines outside the frame.
#include "QonE/bayer/QonEISInputBayerBase.h"

#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

// A TIFF header with an empty IFD0: enough for the base's metadata read.
const uint8_t kTiny[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A member over a 6 x 4 frame of constant lines whose record has the
// brightness given.
class ProbeInput : public QonEISInputBayerBase {
public:
  explicit ProbeInput(double brightness) : brightness_(brightness) {}
  ~ProbeInput() override { Detach(); }
  int32_t GetClassId() override { return 999; }
  QonEImageServerInput* CreateNew() override { return new ProbeInput(brightness_); }
  int16_t ReadHeader(QonZStorage* s, int32_t f, int32_t* of, QonZRect* r, uint16_t mn[4], uint16_t mx[4],
                     QonEImageInfo* info) override {
    const int16_t st = QonEISInputBayerBase::ReadHeader(s, f, of, r, mn, mx, info);
    if (st != 0) return st;
    *r = QonZRect(0, 0, 6, 4);
    if (brightness_ > 0) {
      QonERawInfo record;
      record.asShotBrightness.value = brightness_;
      record.asShotBrightness.set = 1;
      info->SetRawInfo(&record);
    }
    return 0;
  }
  int16_t ReadFormatLine(QonZStorage*, void* b, int32_t, const QonZRect*, const QonZRect* c, const uint16_t*,
                         const uint16_t*, int32_t) override {
    uint16_t* out = static_cast<uint16_t*>(b);
    for (int32_t i = 0; i < c->Width(); ++i) out[i] = 100;
    return 0;
  }
  int16_t CloseFormat() override { return FreeNothing(); }

private:
  double brightness_;
};

TEST(QonEISInputBayerBaseTest, ExposureMovesIntoTheWhiteLevels) {
  struct Case {
    double e;
    uint16_t white;
    double kept;
  };
  // k = max((1/E + 2) / 3, 0.85); white ceil(4095 k); the record keeps k E.
  for (const Case& c : {Case{2.0, 3481, 1.7}, Case{1.001, 4095, 1.001}, Case{0.5, 4095, 0.5},
                        Case{1.2, 3868, 1.2 * (1 / 1.2 + 2) / 3}}) {
    QonZStorageMemBrowse storage(kTiny, sizeof kTiny);
    ProbeInput input(c.e);
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    uint16_t white[4];
    input.GetMaxPixel(white);
    for (uint16_t w : white) EXPECT_EQ(w, c.white) << c.e;
    EXPECT_NEAR(input.GetImageInfo()->GetRawInfo()->asShotBrightness.value, c.kept, 1e-12);
    EXPECT_EQ(input.GetPixelFormat(), 17);
  }
}

TEST(QonEISInputBayerBaseTest, FormatsHooksAndLinesOutsideTheFrame) {
  for (int32_t format : {24, 0, 64, -1}) {
    QonZStorageMemBrowse storage(kTiny, sizeof kTiny);
    ProbeInput input(0);
    EXPECT_EQ(input.Attach(&storage, format), -1);
    EXPECT_FALSE(input.IsOpen());
  }
  QonZStorageMemBrowse storage(kTiny, sizeof kTiny);
  ProbeInput input(0);
  ASSERT_EQ(input.Attach(&storage, 16), 0);
  EXPECT_EQ(input.GetPixelFormat(), 16);
  EXPECT_EQ(input.GetBayerPattern(), 0);
  EXPECT_FALSE(input.IsCostlySource());
  EXPECT_EQ(input.CheckRawReadParam(nullptr), 0);
  EXPECT_EQ(input.NeedsVerticalDoubling(), 0);
  EXPECT_EQ(input.SetReadMode(0), 0);
  EXPECT_EQ(input.SetReadMode(1), -1);
  EXPECT_EQ(input.GetReadModeForOptions(0x10000), -1);
  EXPECT_EQ(input.LocatePreview(nullptr, 0), -1);
  // Lines asked below the frame come back cleared.
  const QonZRect rect(0, 2, 6, 7);
  ASSERT_EQ(input.BeginRect(&rect, nullptr), 0);
  std::vector<uint16_t> line(6, 0xBEEF);
  for (int y = 2; y < 4; ++y) {
    ASSERT_EQ(input.ReadLine(line.data()), 0);
    EXPECT_EQ(line[5], 100);
  }
  ASSERT_EQ(input.ReadLine(line.data()), 0);
  EXPECT_EQ(line[0], 0);
  input.EndRect();
  // A rectangle off the frame reads nothing.
  const QonZRect off(10, 10, 12, 12);
  ASSERT_EQ(input.BeginRect(&off, nullptr), 0);
  input.EndRect();
}

}  // namespace
