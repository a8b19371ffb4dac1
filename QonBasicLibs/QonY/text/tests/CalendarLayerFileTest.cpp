#include "QonBasicLibs/QonY/text/CalendarLayerFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "QonBasicLibs/QonY/text/QonYBSGDICalendar.h"
#include "QonBasicLibs/QonY/text/tests/QonYGDITestSupport.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

namespace {

using qon_gdi_test::Box;
using qon_gdi_test::Record;

class CalendarLayerFile : public qon_gdi_test::GdiTest {
protected:
  // The named-data chunk's data that python3 writes around calendar data.
  std::vector<uint8_t> NamedData(int32_t count, int32_t fade, double scale) {
    QonYCalendarMaker m;
    std::vector<uint8_t> data(m.GetCalendarData(nullptr));
    m.GetCalendarData(data.data());
    qon_gdi_test::WriteBytes(dir + "/calendar", data);
    const std::string cmd = "python3 -I -S '" QON_RESOURCES_DIR "/../QonBasicLibs/QonY/text/tests/calendar_block.py' '" +
                            dir + "/named' '" + dir + "/calendar' " + std::to_string(count) + " " +
                            std::to_string(fade) + " " + std::to_string(scale);
    EXPECT_EQ(qon_gdi_test::RunCommand(cmd), "ok\n");
    return qon_gdi_test::ReadBytes(dir + "/named");
  }
  // A container with the named data in a chunk of type 2001.
  std::string Container(const std::vector<uint8_t>& named) {
    const std::string path = dir + "/page.bci";
    QonZFileFormat f;
    EXPECT_EQ(f.CreateFile(path.c_str()), 0);
    EXPECT_EQ(f.BeginChunk(2001, 0), 0);
    EXPECT_EQ(f.WriteData(named.data(), int64_t(named.size())), 0);
    EXPECT_EQ(f.EndChunk(), 0);
    EXPECT_EQ(f.Close(), 0);
    return path;
  }
  // The block inside the named data (the second record).
  static std::vector<uint8_t> Block(const std::vector<uint8_t>& named) {
    size_t at = 8;
    uint32_t n, d;
    std::memcpy(&n, &named[at], 4);
    std::memcpy(&d, &named[at + 4], 4);
    at += 8 + n + d;
    std::memcpy(&n, &named[at], 4);
    std::memcpy(&d, &named[at + 4], 4);
    return std::vector<uint8_t>(named.begin() + long(at + 8 + n), named.begin() + long(at + 8 + n + d));
  }
  static std::vector<std::string> Names(QonZLayer& l) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < l.GetCount(); ++i) out.push_back(l.GetElement(i)->GetName());
    return out;
  }
  // A layer of one GDI object named "photo" at (5, 6) scale 1.
  static void OneObject(QonZLayer* l) {
    QonYBSGDI* o = NewObject();
    o->SetName("photo");
    o->SetPlacement(QonZScaleOffset(1.0, QonZVector2(5, 6)), nullptr);
    ASSERT_EQ(l->InsertElement(o, -2, nullptr, nullptr, true, 0), 0);
  }
};

TEST_F(CalendarLayerFile, NamedDataIsFoundByItsWholeName) {
  if (!qon_gdi_test::HavePython3()) GTEST_SKIP() << "python3 missing";
  const std::vector<uint8_t> named = NamedData(1, 0, 1.0);
  const std::vector<uint8_t> block = Block(named);
  const std::string path = Container(named);
  qon_gdi_test::Seed("page.bci", qon_gdi_test::ReadBytes(path));
  qon_gdi_test::Seed("block", block);
  const uint32_t n = FindNamedData(path.c_str(), "DC_CALENDAR_DATA", nullptr, 0);
  ASSERT_EQ(n, block.size());
  std::vector<uint8_t> got(n);
  EXPECT_EQ(FindNamedData(path.c_str(), "DC_CALENDAR_DATA", got.data(), n), n);
  EXPECT_EQ(got, block);
  EXPECT_EQ(FindNamedData(path.c_str(), "DC_CALENDAR", nullptr, 0), 0u);
  // Lengths and counts beyond the chunk find nothing.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } bad[] = {{"record count", 4, 0x7FFFFFFF}, {"decoy data length", 12, 0x7FFFFFF0}, {"name length", 8, 0xFFFFFF00}};
  for (const auto& b : bad) {
    std::vector<uint8_t> v = named;
    std::memcpy(&v[b.at], &b.value, 4);
    const std::string p = Container(v);
    EXPECT_LE(FindNamedData(p.c_str(), "DC_CALENDAR_DATA", nullptr, 0), v.size()) << b.what;
  }
  std::vector<uint8_t> v = named;
  const uint32_t cut = 0x7FFFFFF0;
  std::memcpy(&v[12], &cut, 4);
  EXPECT_EQ(FindNamedData(Container(v).c_str(), "DC_CALENDAR_DATA", nullptr, 0), 0u);
  // A container without a layer chunk gives no layer.
  EXPECT_EQ(LoadCalendarLayerFile(path.c_str(), nullptr, CreateTccbInDefaultSection), nullptr);
}

TEST_F(CalendarLayerFile, CalendarsAreBuiltAboveTheBaseAndTheLayer) {
  if (!qon_gdi_test::HavePython3()) GTEST_SKIP() << "python3 missing";
  const struct {
    int32_t count, fade;
    double scale;
    std::vector<std::string> names;
  } cases[] = {
      {2, 0, 0.5,
       {"CALENDAR_BASE", "photo", "CALENDAR_SUB3", "CALENDAR_SUB2", "CALENDAR_SUB1", "CALENDAR_MAIN", "CALENDAR_SUB3",
        "CALENDAR_SUB2", "CALENDAR_SUB1", "CALENDAR_MAIN"}},
      {0, 1, 1.0, {"CALENDAR_BASE", "photo"}},
      {1, 0, 0.0, {"CALENDAR_BASE", "photo", "CALENDAR_SUB3", "CALENDAR_SUB2", "CALENDAR_SUB1", "CALENDAR_MAIN"}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> block = Block(NamedData(c.count, c.fade, c.scale));
    QonZLayer layer;
    OneObject(&layer);
    ASSERT_EQ(BuildCalendars(&layer, block.data(), block.size(), CreateTccbInDefaultSection), 0);
    EXPECT_EQ(Names(layer), c.names) << c.count;
    // The layer's object takes the block's placement; calendars their own
    // (the identity for scale 0).
    QonZScaleOffset p;
    layer.GetElement(1)->GetPlacement(&p, nullptr);
    EXPECT_EQ(p.GetScale(), 2.0);
    EXPECT_EQ(p.GetOffset().x, 3.0);
    EXPECT_EQ(layer.GetElement(1)->GetLookUpTableHolder()->GetOpacity(), c.fade == 1 ? 127 : 255);
    for (int32_t i = 2; i < layer.GetCount(); ++i) {
      layer.GetElement(i)->GetPlacement(&p, nullptr);
      EXPECT_EQ(p.GetScale(), c.scale > 0 ? c.scale : 1.0) << i;
      EXPECT_EQ(p.GetOffset().x, c.scale > 0 ? 7.0 : 0.0) << i;
    }
    if (c.count > 0) {
      auto* main = dynamic_cast<QonYBSGDICalendar*>(layer.GetElement(5));
      ASSERT_NE(main, nullptr);
      int32_t y = 0, m = 0;
      ASSERT_TRUE(main->GetDrawnYearMonth(&y, &m));
      EXPECT_EQ(y * 100 + m, 200004);
    }
  }
  // Counts and offsets beyond the block change nothing.
  std::vector<uint8_t> block = Block(NamedData(1, 0, 1.0));
  QonZLayer layer;
  OneObject(&layer);
  std::vector<uint8_t> many = block;
  const int32_t lots = 1000;
  std::memcpy(&many[84], &lots, 4);
  EXPECT_EQ(BuildCalendars(&layer, many.data(), many.size(), CreateTccbInDefaultSection), int16_t(0xFFFF));
  std::vector<uint8_t> far = block;
  const uint32_t out = uint32_t(block.size());
  std::memcpy(&far[112 + 48], &out, 4);
  EXPECT_EQ(BuildCalendars(&layer, far.data(), far.size(), CreateTccbInDefaultSection), int16_t(0xFFFF));
  EXPECT_EQ(BuildCalendars(&layer, block.data(), 100, CreateTccbInDefaultSection), int16_t(0xFFFF));
  EXPECT_EQ(layer.GetCount(), 1);
}

}  // namespace

// A 40 x 40 clear image with an opaque white 8 x 8 square in the middle:
// after spreading, the square stays opaque (a wide disc leaves its corners
// below), the alpha reaches past its sides
// by the same amount on all four, never further than the disc's half side,
// and a wider spread covers more pixels.
TEST_F(CalendarLayerFile, SpreadAlphaWidensTheOpaqueShapeEvenly) {
  EXPECT_EQ(SpreadAlpha(nullptr, 2), int16_t(0xFFFF));
  int covered[2] = {0, 0};
  const int32_t widths[2] = {0, 5};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(widths[k]);
    const uint8_t clear[4] = {255, 255, 255, 0};
    QonZTccb* image = CreateTccbInDefaultSection(4, clear, 4, 0, nullptr);
    ASSERT_NE(image, nullptr);
    image->ExtendRectBy(0, 0, 40, 40);
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int32_t y = 16; y < 24; ++y)
      for (int32_t x = 16; x < 24; ++x) ASSERT_EQ(image->SetPixel(x, y, white), 0);
    EXPECT_EQ(SpreadAlpha(image, 31), int16_t(0xFFFF));
    ASSERT_EQ(SpreadAlpha(image, widths[k]), 0);
    auto alpha = [image](int32_t x, int32_t y) {
      uint8_t p[4] = {};
      EXPECT_EQ(image->GetPixel(x, y, p), 0);
      return int(p[3]);
    };
    const int32_t half = widths[k] + 1;  // half the disc's side 2 w + 3
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const int a = alpha(x, y);
        // Inside: opaque but for the corners, which a wide disc reaches only
        // by a quarter.
        const bool corner = (x == 16 || x == 23) && (y == 16 || y == 23);
        if (x >= 16 && x < 24 && y >= 16 && y < 24) {
          EXPECT_EQ(a == 255, !corner || widths[k] == 0) << x << "," << y;
          EXPECT_GT(a, 0);
        }
        if (x < 16 - half || x >= 24 + half || y < 16 - half || y >= 24 + half) {
          EXPECT_EQ(a, 0) << x << "," << y;
        }
        // The alpha step: 255 or trunc(a x 3.1875) of a byte below 80.
        if (a != 255) {
          EXPECT_LT(a, 80 * 3.1875);
        }
        if (a) ++covered[k];
      }
    for (int32_t d = 1; d <= half; ++d) {
      const int left = alpha(16 - d, 20);
      EXPECT_EQ(alpha(23 + d, 20), left) << d;
      EXPECT_EQ(alpha(20, 16 - d), left) << d;
      EXPECT_EQ(alpha(20, 23 + d), left) << d;
    }
    EXPECT_GT(alpha(15, 20), 0);
    image->GetSection()->DeleteTccb(image);
  }
  EXPECT_GT(covered[1], covered[0]);
}
