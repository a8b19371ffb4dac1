// The tile-cached filter with its default mappings over a generated source:
// pixels, skipped lines, 48-bit lines, the pull states and the source read
// once per pull.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InputTestSupport.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonE/inputs/QonEImageServerFilterTccb.h"

namespace {

using qontest::PatternSource;

// The least derived class: the result is the source's image itself.
class CopyFilter : public QonEImageServerFilterTccb {
public:
  int32_t GetClassId() override { return 9300; }
  QonZTccb* MakeTccb(QonZTccb* source, const QonZRect*, const QonZRect*) override {
    ++made;
    if (fail) return nullptr;
    return source->GetSection()->DuplicateTccb(source, -1, 0, nullptr);
  }
  int32_t made = 0;
  bool fail = false;
};

class QonEImageServerFilterTccbTest : public qontest::InputTest {};

TEST_F(QonEImageServerFilterTccbTest, DefaultMappingsServeTheSourcePixels) {
  for (int32_t format : {32, 48, 64, 17}) {
    SCOPED_TRACE(format);
    QonZObjRef src(new PatternSource(13, 9, format, 2, 3));
    auto* s = static_cast<PatternSource*>(src.object);
    CopyFilter f;
    ASSERT_EQ(f.Connect(src), 0);
    QonZRect b;
    f.GetBounds(&b);
    EXPECT_EQ(b, QonZRect(2, 3, 15, 12));
    const int32_t bpp = f.GetBytesPerPixel();
    const QonZRect r(4, 5, 11, 10);
    const std::vector<uint8_t> got = qontest::PullRows(&f, &r);
    // A 48-bit line of width w fills 6 w bytes though the result holds 8.
    ASSERT_EQ(got.size(), size_t(r.Width()) * r.Height() * bpp);
    std::vector<uint8_t> want(size_t(r.Width()) * bpp);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      s->Row(y, r.left, r.right, want.data());
      EXPECT_EQ(0, std::memcmp(&got[size_t(y - r.top) * want.size()], want.data(), want.size())) << y;
    }
  }
}

TEST_F(QonEImageServerFilterTccbTest, PullStates) {
  QonZObjRef src(new PatternSource(10, 6, 32));
  auto* s = static_cast<PatternSource*>(src.object);
  CopyFilter f;
  EXPECT_EQ(f.BeginRect(nullptr, nullptr), -1);  // no source
  ASSERT_EQ(f.Connect(src), 0);
  const int32_t before = TccbCount();
  EXPECT_EQ(f.EndRect(), -1);  // without BeginRect

  // A null buffer skips a line: the next call delivers the next row.
  ASSERT_EQ(f.BeginRect(nullptr, nullptr), 0);
  std::vector<uint8_t> line(40), want(40);
  ASSERT_EQ(f.ReadLine(nullptr), 0);
  ASSERT_EQ(f.ReadLine(line.data()), 0);
  s->Row(1, 0, 10, want.data());
  EXPECT_EQ(line, want);
  for (int y = 2; y < 6; ++y) ASSERT_EQ(f.ReadLine(line.data()), 0);
  EXPECT_EQ(f.ReadLine(line.data()), -1);  // past the last line
  EXPECT_EQ(f.EndRect(), 0);
  EXPECT_EQ(f.ReadLine(line.data()), -1);  // after EndRect
  EXPECT_EQ(TccbCount(), before);

  // Every pull reads the source again.
  const int32_t begins = s->begins;
  qontest::PullRows(&f);
  qontest::PullRows(&f);
  EXPECT_EQ(s->begins - begins, 2);
  EXPECT_EQ(f.made, 3);

  // ReadRect keeps the result until ReleaseTccb.
  const QonZRect r(1, 1, 4, 4);
  ASSERT_EQ(f.ReadRect(&r, nullptr), 0);
  ASSERT_NE(f.GetTccb(), nullptr);
  EXPECT_EQ(TccbCount(), before + 1);
  EXPECT_EQ(f.ReleaseTccb(), 0);
  EXPECT_EQ(f.GetTccb(), nullptr);
  EXPECT_EQ(TccbCount(), before);

  // No result: 0xFFFF, and the source's image is released all the same.
  f.fail = true;
  EXPECT_EQ(f.BeginRect(nullptr, nullptr), -1);
  EXPECT_EQ(f.ReadLine(line.data()), -1);
  EXPECT_EQ(TccbCount(), before);
  // A source failure passes through.
  f.fail = false;
  s->failRow = 2;
  EXPECT_EQ(f.BeginRect(nullptr, nullptr), -1);
  EXPECT_EQ(TccbCount(), before);
}

}  // namespace
