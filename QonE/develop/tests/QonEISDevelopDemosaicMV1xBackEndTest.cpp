// The MV1x back end: colour words through, analysis bytes dropped.
#include <gtest/gtest.h>

#include <vector>

#include "DevelopTestNodes.h"
#include "QonE/develop/QonEISDevelopDemosaicMV1xBackEnd.h"

namespace {

using qontest::ArraySource;
using qontest::PullRect;
using BackEnd = ::QonEISDevelopDemosaicMV1xBackEnd;

// Links the back end to a source of 14-byte pixels and checks that the first 6 bytes of each come
// out as a 48-bit pixel, and that other source formats are refused.
class QonEISDevelopDemosaicMV1xBackEnd : public ::testing::Test {};

TEST_F(QonEISDevelopDemosaicMV1xBackEnd, CopiesTheColourWordsOnly) {
  for (const QonZRect& r : {QonZRect(2, 1, 3, 3), QonZRect(0, 0, 5, 4)}) {
    auto* src = new ArraySource(5, 4, kFormatMV1x, 14);
    // A step of 13 repeats only after 256 bytes, so no two of the 20 pixels start alike and a
    // misplaced copy shows.
    for (size_t i = 0; i < src->data_.size(); ++i) src->data_[i] = uint8_t(i * 13 + 5);
    QonZObjRef s(src);
    auto* stage = new BackEnd();
    QonZObjRef hold(stage);
    ASSERT_EQ(stage->Connect(s), 0);
    EXPECT_EQ(stage->GetPixelFormat(), 48);
    EXPECT_EQ(stage->GetBytesPerPixel(), 6);
    EXPECT_EQ(stage->GetBitsPerPixel(), 48);
    EXPECT_EQ(stage->GetClassId(), 511);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(stage, &r, &out), 0);
    ASSERT_EQ(out.size(), size_t(r.Width()) * r.Height() * 6);
    size_t k = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x, k += 6)
        ASSERT_EQ(0, std::memcmp(out.data() + k, src->Pixel(x, y), 6)) << x << "," << y;
  }
}

TEST_F(QonEISDevelopDemosaicMV1xBackEnd, RefusesOtherFormats) {
  auto* stage = new BackEnd();
  QonZObjRef hold(stage);
  QonZObjRef raw(new ArraySource(4, 4, 17, 2));
  EXPECT_EQ(stage->Connect(raw), -1);
  auto* src = new ArraySource(4, 4, kFormatMV1x, 14);
  QonZObjRef s(src);
  ASSERT_EQ(stage->Connect(s), 0);
  // Connect accepted the source, so this change can only be caught by the second format check in
  // BeginRect.
  src->format_ = 48;
  EXPECT_EQ(stage->BeginRect(nullptr, nullptr), -1);
}

}  // namespace
