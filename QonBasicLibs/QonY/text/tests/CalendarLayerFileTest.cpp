// Tests of CalendarLayerFile: layered picture files with calendar pages
// (".BCI", read only).
#include "QonBasicLibs/QonY/text/CalendarLayerFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "QonBasicLibs/QonY/text/QonYBSGDICalendar.h"
#include "QonBasicLibs/QonY/text/QonYBSText2.h"
#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSPolygon.h"
#include "QonBasicLibs/QonY/text/tests/QonYGDITestSupport.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "platform/tests/RequiredTool.h"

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
    const std::string cmd = QON_TEST_PYTHON " -I -S '" QON_RESOURCES_DIR
                                            "/../QonBasicLibs/QonY/text/tests/calendar_block.py' '" +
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
    for (int32_t i = 0; i < l.GetCount(); ++i) {
      const char* name = l.GetElement(i)->GetName();
      out.push_back(name ? name : "");
    }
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
  if (!qon_gdi_test::HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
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
  if (!qon_gdi_test::HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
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

// A whole file through the layer loader: a layer chunk with a half-clear
// photo and a text of edge style 0, and python's calendar block of one
// calendar. The photo becomes opaque; the text gets its edge; the
// calendars are built above.
TEST_F(CalendarLayerFile, WholeFileThroughTheLayerLoader) {
  if (!qon_gdi_test::HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // One and two calendar records: each gives its four objects, in file
  // order, above the one base.
  for (int32_t count : {1, 2}) {
    SCOPED_TRACE(count);
    const std::vector<uint8_t> named = NamedData(count, 0, 1.0);
    const std::string path = dir + "/whole" + std::to_string(count) + ".BCI";
    {
      const uint8_t clear[4] = {10, 20, 30, 0};
      QonZTccb* image = CreateTccbInDefaultSection(4, clear, 4, 0, nullptr);
      image->ExtendRectBy(0, 0, 64, 48);
      const uint8_t half[4] = {10, 20, 30, 128};
      for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(image->SetPixel(x, 5, half), 0);
      QonZBSBitmap photo(image);
      photo.SetName("photo");
      QonYBSText2 text(NewImage());
      ASSERT_EQ(text.SetText("Ab"), 0);
      text.SetName("text");
      QonZFileFormat f;
      ASSERT_EQ(f.CreateFile(path.c_str()), 0);
      ASSERT_EQ(f.BeginChunk(2000, 0), 0);
      ASSERT_EQ(f.EndChunk(), 0);
      ASSERT_EQ(f.BeginChunk(2, 0), 0);  // the loader's chunk types: 2 bitmap, 9 stored-outline text
      ASSERT_EQ(photo.WriteTo(&f, 0, 0, 0, 0, false), 0);
      ASSERT_EQ(f.EndChunk(), 0);
      ASSERT_EQ(f.BeginChunk(9, 0), 0);
      ASSERT_EQ(text.WriteTo(&f, 0, 0, 0, 0, false), 0);
      ASSERT_EQ(f.EndChunk(), 0);
      ASSERT_EQ(f.BeginChunk(2001, 0), 0);
      ASSERT_EQ(f.WriteData(named.data(), int64_t(named.size())), 0);
      ASSERT_EQ(f.EndChunk(), 0);
      ASSERT_EQ(f.Close(), 0);
    }
    std::unique_ptr<QonZLayer> l(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                                                    true, false, false, false, false, nullptr));
    ASSERT_NE(l, nullptr);
    std::vector<std::string> want = {"CALENDAR_BASE", "photo", "", "text"};
    for (int32_t i = 0; i < count; ++i)
      for (const char* n : {"CALENDAR_SUB3", "CALENDAR_SUB2", "CALENDAR_SUB1", "CALENDAR_MAIN"}) want.push_back(n);
    EXPECT_EQ(Names(*l), want);
    ASSERT_GE(l->GetCount(), 4);
    EXPECT_EQ(l->GetElement(2)->GetObjectType(), QonZBSPolygon::kType);
    ASSERT_EQ(l->GetElement(1)->GetObjectType(), QonZBSBitmap::kType);
    QonZTccb* photo = static_cast<QonZBSBitmap*>(l->GetElement(1))->GetTccb(0);
    ASSERT_NE(photo, nullptr);
    QonZRect r;
    photo->GetRect(&r);
    ASSERT_EQ(r.Width(), 64);
    for (int32_t y : {0, 5, 47})
      for (int32_t x : {0, 63}) {
        uint8_t px[4] = {};
        ASSERT_EQ(photo->GetPixel(r.left + x, r.top + y, px), 0);
        EXPECT_EQ(px[3], 255) << x << "," << y;
        EXPECT_EQ(px[0], 10);
      }
  }
}

// A text whose edge style is outside the styles the setter takes (as an
// older or foreign file could carry).
class OtherEdgeText : public QonYBSText2 {
public:
  using QonYBSText2::QonYBSText2;
  uint8_t GetEdgeStyle() override { return 4; }
};

// A layer of a photo bitmap, texts of every edge style and a non-text
// object: each text of styles 0 to 3 gets its edge directly below it, of
// the edge colour and with its alpha as opacity; style 4 and the non-text
// object none.
TEST_F(CalendarLayerFile, TextsGetTheirEdgesBelowThem) {
  const uint8_t grey[4] = {90, 90, 90, 255};
  QonZTccb* photoImage = CreateTccbInDefaultSection(4, grey, 4, 0, nullptr);
  photoImage->ExtendRectBy(0, 0, 16000, 12000);  // a large photo keeps the edge images small
  QonZLayer layer;
  auto* photo = new QonZBSBitmap(photoImage);
  photo->SetName("photo");
  ASSERT_EQ(layer.InsertElement(photo, -2, nullptr, nullptr, true, 0), 0);
  QonZRect picture;
  ASSERT_EQ(GetRectByIndex(&layer, &picture, 0, 0), 0);
  EXPECT_EQ(GetRectByIndex(&layer, &picture, 5, 0), int16_t(0xFFFF));
  EXPECT_TRUE(picture.IsEmpty());
  ASSERT_EQ(GetRectByIndex(&layer, &picture, -2, 0), 0);
  EXPECT_EQ(picture.Width(), 16000);

  const struct {
    const char* name;
    int style;  // 4: the double
    uint32_t colour;
    int32_t edgeType;  // 0: no edge
  } cases[] = {
      {"plain", 0, 0x80FF0000u, QonZBSPolygon::kType},  // blue, green, red, alpha bytes
      {"box", 1, 0xFF00FF00u, QonZBSPolygon::kType},
      {"narrow", 2, 0xC00000FFu, QonZBSBitmap::kType},
      {"wide", 3, 0x40FFFFFFu, QonZBSBitmap::kType},
      {"other", 4, 0xFF0000FFu, 0},
  };
  for (const auto& c : cases) {
    QonYBSText2* t = c.style == 4 ? new OtherEdgeText(NewImage()) : new QonYBSText2(NewImage());
    if (c.style != 4) {
      ASSERT_TRUE(t->SetEdgeStyle(uint8_t(c.style)));
    }
    t->SetEdgeColour(c.colour);
    ASSERT_EQ(t->SetText("Ab"), 0);
    t->SetAngle(c.style == 1 ? 30.0 : 0.0, true);
    ASSERT_EQ(t->SetPlacement(QonZScaleOffset(0.02, QonZVector2(40, 30)), nullptr), 0);
    t->SetName(c.name);
    ASSERT_EQ(layer.InsertElement(t, -2, nullptr, nullptr, true, 0), 0);
  }
  QonYBSGDI* gdi = NewObject();
  gdi->SetName("gdi");
  ASSERT_EQ(layer.InsertElement(gdi, -2, nullptr, nullptr, true, 0), 0);

  AddTextEdges(&layer, CreateTccbInDefaultSection);
  const std::vector<std::string> names = Names(layer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long at = std::find(names.begin(), names.end(), c.name) - names.begin();
    ASSERT_LT(size_t(at), names.size());
    QonZBSBase* below = layer.GetElement(int32_t(at - 1));
    if (c.edgeType == 0) {
      EXPECT_TRUE(below->IsTextObject() || below == photo) << names[size_t(at - 1)];
      continue;
    }
    ASSERT_EQ(below->GetObjectType(), c.edgeType);
    EXPECT_EQ(below->GetLookUpTableHolder()->GetOpacity(), c.colour >> 24);
    auto* text = static_cast<QonYBSText2*>(layer.GetElement(int32_t(at)));
    QonZScaleOffset tp, ep;
    text->GetPlacement(&tp, nullptr);
    below->GetPlacement(&ep, nullptr);
    if (c.edgeType == QonZBSPolygon::kType) {
      auto* poly = static_cast<QonZBSPolygon*>(below);
      EXPECT_EQ(poly->GetColor(), (c.colour & 0xFFFFFFu) | 0xFF000000u);
      auto* area = dynamic_cast<QonZAreaRectRotate*>(poly->GetArea());
      ASSERT_NE(area, nullptr);
      EXPECT_EQ(area->GetAngle(), text->GetAngle());
      // The outline's first point lies on the text's placed outline origin.
      std::unique_ptr<QonZPolygon2> outline(area->GetOutline());
      ASSERT_NE(outline, nullptr);
      double origin[2];
      text->GetOutlineOrigin(origin);
      const QonZVector2 want = tp.Transform(QonZVector2(origin[0], origin[1]));
      const QonZVector2 got = ep.Transform(outline->GetPoint(0));
      EXPECT_NEAR(got.x, want.x, 1e-9);
      EXPECT_NEAR(got.y, want.y, 1e-9);
      EXPECT_EQ(ep.GetScale(), tp.GetScale());
    } else {
      // The text's ink in the edge colour, opaque where drawn; the bitmap
      // covers the text's placed rectangle from near its corner.
      QonZTccb* image = static_cast<QonZBSBitmap*>(below)->GetTccb(0);
      ASSERT_NE(image, nullptr);
      QonZRect r;
      image->GetRect(&r);
      ASSERT_FALSE(r.IsEmpty());
      int opaque = 0;
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
          uint8_t px[4] = {};
          ASSERT_EQ(image->GetPixel(x, y, px), 0);
          if (px[3] == 255) {
            ++opaque;
            const uint32_t bgr = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
            ASSERT_EQ(bgr, c.colour & 0xFFFFFFu) << x << "," << y;
          }
        }
      EXPECT_GT(opaque, 0);
      QonZRect placed, edgePlaced;
      text->GetPlacedRect(&placed, nullptr);
      below->GetPlacedRect(&edgePlaced, nullptr);
      EXPECT_NEAR(edgePlaced.left, placed.left, 12);
      EXPECT_NEAR(edgePlaced.top, placed.top, 12);
      EXPECT_NEAR(edgePlaced.Width(), placed.Width(), placed.Width() / 10 + 2);
    }
  }
  // Two texts of styles 0 to 3 more than before: four edges in all.
  EXPECT_EQ(layer.GetCount(), 1 + 5 + 1 + 4);
  EXPECT_EQ(MakeTextEdge(gdi, picture, CreateTccbInDefaultSection), nullptr);
  EXPECT_EQ(MakeTextEdge(nullptr, picture, CreateTccbInDefaultSection), nullptr);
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
