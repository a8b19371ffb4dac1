// Tests of QonYGDI: a vector picture held as a Windows metafile or an enhanced
// metafile (at most one of them), with the picture's rectangle, played whole
// and scaled or through a clip window for tiled rendering.
#include "QonBasicLibs/QonY/text/QonYGDI.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "QonBasicLibs/QonY/text/tests/CalendarDrawingTestSupport.h"
#include "QonBasicLibs/QonY/text/tests/QonYGDITestSupport.h"
#include "platform/tests/RequiredTool.h"
#include "ui/Bitmap.h"
#include "ui/WinMetafile.h"

namespace {

using qon_gdi_test::Box;
using qon_gdi_test::Placeable;
using qon_gdi_test::Record;

class QonYGDI : public qon_gdi_test::GdiTest {};

// The picture of w x h rendered by our player and by emf2svg-conv then
// rsvg-convert, compared by render_compare.py (outside the box; the ink
// boxes of the colour inside it): its output line. With deviceUnits the
// outside converter gets the picture in device units, mapping applied and
// pens as the extended pens whose width it honours (emf_device_units.py,
// an independent model of the mapping). Files start with the given path.
std::string OutsideComparison(const plat::EnhMetafile* mf, int32_t w, int32_t h, const plat::Rect& box,
                              const char* colour, bool deviceUnits, const std::string& base) {
  calendar_drawing_test::WriteMetafile(base + ".emf", mf);
  const calendar_drawing_test::Render ours =
      calendar_drawing_test::RenderMetafile(mf, w + 1, h + 1, plat::Rect{0, 0, w, h});
  std::vector<uint8_t> rgb;
  for (plat::ColorRef c : ours.pixels) rgb.push_back(uint8_t(c)), rgb.push_back(uint8_t(c >> 8)), rgb.push_back(uint8_t(c >> 16));
  if (!qon_gdi_test::WriteBytes(base + ".ours.rgb", rgb)) return "";
  const std::string tests = QON_RESOURCES_DIR "/../QonBasicLibs/QonY/text/tests/";
  std::string emf = base + ".emf";
  if (deviceUnits) {
    if (qon_gdi_test::RunCommand(QON_TEST_PYTHON " -I -S '" + tests + "emf_device_units.py' '" + emf + "' '" + base +
                                 ".dev.emf'")
            .rfind("records ", 0) != 0)
      return "";
    emf = base + ".dev.emf";
  }
  const std::string size = std::to_string(w + 1) + " " + std::to_string(h + 1);
  const std::string cmd = "emf2svg-conv -i '" + emf + "' -o '" + base + ".svg' >/dev/null 2>&1 && rsvg-convert -w " +
                          std::to_string(w + 1) + " -h " + std::to_string(h + 1) + " -b white -f png -o '" + base +
                          ".png' '" + base + ".svg' && convert '" + base + ".png' -alpha off -depth 8 'rgb:" + base +
                          ".theirs.rgb'";
  if (std::system(cmd.c_str()) != 0) return "";
  return qon_gdi_test::RunCommand(calendar_drawing_test::NumpyPython() + " -I '" + tests + "render_compare.py' '" +
                                  base + ".theirs.rgb' '" + base + ".ours.rgb' " + size + " " +
                                  std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                                  std::to_string(box.right) + " " + std::to_string(box.bottom) +
                                  (colour ? std::string(" ") + colour : std::string()));
}

// A picture we record (pens, brushes, rectangles, lines, a polygon, a
// filled and stroked path with curves, a stretched bitmap and text),
// rendered by our player and by emf2svg-conv then rsvg-convert: outside the
// text, the colours agree but for antialiasing and one-pixel shifts; the
// text (the fonts differ) is compared by its ink box.
TEST_F(QonYGDI, RecordedPictureMatchesAnOutsideRenderer) {
  using calendar_drawing_test::NumpyPython;
  if (std::system("command -v emf2svg-conv >/dev/null && command -v rsvg-convert >/dev/null && "
                  "command -v convert >/dev/null") != 0 ||
      NumpyPython().empty())
    QON_SKIP_WITHOUT_TOOL("emf2svg-conv, rsvg-convert, convert or python3 with numpy",
                          "emf2svg librsvg2-bin imagemagick python3-numpy");
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  constexpr int32_t kW = 200, kH = 150;
  const plat::Rect text{120, 100, 199, 149};  // where the text may lie
  plat::EnhMetafile* mf = Record(kW, kH, [](plat::DeviceContext* dc) {
    dc->SelectPen(plat::SolidPen(plat::Rgb(200, 0, 0)));
    dc->SelectBrush(plat::SolidBrush(plat::Rgb(0, 160, 0)));
    dc->Rectangle(10, 10, 80, 60);
    dc->MoveTo(10, 140);
    dc->LineTo(110, 90);
    const plat::Point tri[] = {{100, 10}, {150, 60}, {95, 60}};
    dc->SelectPen(plat::NullPen());
    dc->SelectBrush(plat::SolidBrush(plat::Rgb(0, 0, 220)));
    dc->Polygon(tri, 3);
    dc->SelectPen(plat::SolidPen(plat::Rgb(0, 0, 0)));
    dc->SelectBrush(plat::SolidBrush(plat::Rgb(250, 200, 0)));
    dc->BeginPath();
    dc->MoveTo(150, 10);
    const plat::Point curve[] = {{190, 0}, {200, 60}, {170, 80}};
    dc->PolyBezierTo(curve, 3);
    dc->LineTo(140, 70);
    dc->CloseFigure();
    dc->EndPath();
    dc->StrokeAndFillPath();
    const plat::Point zig[] = {{10, 75}, {40, 95}, {70, 75}};
    dc->SelectPen(plat::SolidPen(plat::Rgb(0, 120, 120)));
    dc->Polyline(zig, 3);
    // A 20 x 20 bitmap of 4 x 4 colour blocks, stretched to 40 x 40.
    std::vector<uint8_t> info = {40, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0, 1, 0, 24, 0};
    info.resize(40, 0);
    std::vector<uint8_t> bits(20 * 60);
    for (size_t y = 0; y < 20; ++y)
      for (size_t x = 0; x < 20; ++x) {
        uint8_t* px = &bits[y * 60 + x * 3];
        px[0] = uint8_t(x / 5 * 80), px[1] = uint8_t(y / 5 * 80), px[2] = uint8_t(255 - x / 5 * 60);
      }
    dc->StretchDIBits(70, 100, 40, 40, 0, 0, 20, 20, bits.data(), bits.size(),
                      reinterpret_cast<plat::BitmapInfo*>(info.data()), info.size(), 0, plat::kSrcCopy);
    plat::FontDescription d;
    d.height = -24;
    d.faceName = "IPAPGothic";
    dc->SelectFont(plat::Font::Create(d));
    dc->SetBkMode(plat::kTransparent);
    dc->SetTextColor(plat::Rgb(150, 0, 150));
    dc->TextOut(130, 110, "Ag");
    dc->SelectFont(nullptr);
  });
  ASSERT_NE(mf, nullptr);
  const std::string d = dir;
  const std::string out = OutsideComparison(mf, kW, kH, text, "960096", false, d + "/scene");
  plat::DeleteEnhMetaFile(mf);
  long ink = 0, bad = -1;
  int box[2][4];
  ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld %d %d %d %d %d %d %d %d", &ink, &bad, &box[0][0], &box[0][1],
                        &box[0][2], &box[0][3], &box[1][0], &box[1][1], &box[1][2], &box[1][3]),
            10)
      << out;
  EXPECT_GT(ink, 8000) << out;
  EXPECT_LT(double(bad), 0.005 * double(ink)) << out;
  // Both texts have ink, starting at about the same place.
  ASSERT_GE(box[0][0], 0) << out;
  ASSERT_GE(box[1][0], 0) << out;
  EXPECT_NEAR(box[0][0], box[1][0], 4) << out;
  EXPECT_NEAR(box[0][3], box[1][3], 6) << out;
  EXPECT_NEAR(box[0][2] - box[0][0], box[1][2] - box[1][0], 10) << out;
}

// How much of a colour (blended over white) a line of pixels of an RGB
// render crosses: the sum of each pixel's share of the colour (its width
// along the line) and where that share is centred; pixels of other colours
// are left out.
struct Crossing {
  double width = 0, centre = 0;
};
Crossing Cross(const std::vector<uint8_t>& rgb, int32_t w, plat::ColorRef colour, bool vertical, int32_t at,
               int32_t from, int32_t to) {
  const double c[3] = {double(plat::RedOf(colour)), double(plat::GreenOf(colour)), double(plat::BlueOf(colour))};
  double dd = 0;
  for (double v : c) dd += (255 - v) * (255 - v);
  Crossing x;
  double moment = 0;
  for (int32_t i = from; i <= to; ++i) {
    const uint8_t* p = &rgb[(size_t(vertical ? i : at) * size_t(w) + size_t(vertical ? at : i)) * 3];
    double share = 0;
    for (int k = 0; k < 3; ++k) share += (255 - double(p[k])) * (255 - c[k]);
    share = std::clamp(share / dd, 0.0, 1.0);
    // Only blends of the colour over white count (not other strokes).
    double off = 0;
    for (int k = 0; k < 3; ++k) off = std::max(off, std::abs((255 - double(p[k])) - share * (255 - c[k])));
    if (off > 48) continue;
    x.width += share;
    moment += share * i;
  }
  if (x.width > 0) x.centre = moment / x.width;
  return x;
}

// Wide pens (2 to 5 pixels: a line, an outline, a polyline, a closed
// stroked path) in an inner picture, played nested into an outer recording
// under a transform (scaled 1.5 and moved), and wide lines of the outer
// picture before and after the play: our render of the outer picture
// against the outside converter's, which honours neither the mapping the
// nested play records nor the widths of plain pens (an independent model
// puts the picture into device units with extended pens first). Across
// each stroke the widths and places agree; line ends (round there, square
// here) and antialiasing aside, so do the pixels.
TEST_F(QonYGDI, WidePensAndANestedPlayMatchAnOutsideRenderer) {
  if (std::system("command -v emf2svg-conv >/dev/null && command -v rsvg-convert >/dev/null && "
                  "command -v convert >/dev/null") != 0 ||
      calendar_drawing_test::NumpyPython().empty())
    QON_SKIP_WITHOUT_TOOL("emf2svg-conv, rsvg-convert, convert or python3 with numpy",
                          "emf2svg librsvg2-bin imagemagick python3-numpy");
  const plat::ColorRef red = plat::Rgb(200, 0, 0), blue = plat::Rgb(0, 0, 200), green = plat::Rgb(0, 130, 0),
                       black = plat::Rgb(0, 0, 0), teal = plat::Rgb(0, 120, 120);
  plat::EnhMetafile* inner = Record(100, 60, [&](plat::DeviceContext* dc) {
    dc->SelectBrush(plat::NullBrush());
    dc->SelectPen(plat::SolidPen(plat::Rgb(120, 0, 120), 5));
    dc->BeginPath();
    dc->MoveTo(20, 8);
    const plat::Point curve[] = {{40, 16}, {60, 4}, {80, 8}};
    dc->PolyBezierTo(curve, 3);
    dc->CloseFigure();
    dc->EndPath();
    dc->StrokePath();
    dc->SelectPen(plat::SolidPen(red, 4));
    dc->MoveTo(8, 24);
    dc->LineTo(92, 30);
    dc->SelectPen(plat::SolidPen(blue, 3));
    dc->Rectangle(10, 36, 50, 56);
    const plat::Point zig[] = {{58, 38}, {72, 56}, {86, 38}, {96, 56}};
    dc->SelectPen(plat::SolidPen(green, 2));
    dc->Polyline(zig, 4);
  });
  ASSERT_NE(inner, nullptr);
  constexpr int32_t kW = 200, kH = 150;
  plat::EnhMetafile* outer = Record(kW, kH, [&](plat::DeviceContext* dc) {
    dc->SelectPen(plat::SolidPen(black, 3));
    dc->MoveTo(10, 140);
    dc->LineTo(190, 110);
    // Inner (x, y) lands at (25 + 1.5 x, 20 + 1.5 y).
    EXPECT_TRUE(plat::PlayEnhMetaFile(dc, inner, plat::Rect{25, 20, 175, 110}));
    dc->SelectPen(plat::SolidPen(teal, 4));
    dc->MoveTo(10, 125);
    dc->LineTo(190, 125);
  });
  plat::DeleteEnhMetaFile(inner);
  ASSERT_NE(outer, nullptr);
  const std::string base = dir + "/wide";
  const std::string out = OutsideComparison(outer, kW, kH, plat::Rect{0, 0, -1, -1}, nullptr, true, base);
  plat::DeleteEnhMetaFile(outer);
  // The converter parses our recording as it stands too.
  EXPECT_EQ(std::system(("emf2svg-conv -i '" + base + ".emf' -o '" + base + ".as-recorded.svg' >/dev/null 2>&1").c_str()),
            0);
  long ink = 0, bad = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld", &ink, &bad), 2) << out;
  EXPECT_GT(ink, 3000) << out;
  EXPECT_LT(double(bad), 0.1 * double(ink)) << out;
  const std::vector<uint8_t> ours = qon_gdi_test::ReadBytes(base + ".ours.rgb"),
                             theirs = qon_gdi_test::ReadBytes(base + ".theirs.rgb");
  ASSERT_EQ(ours.size(), size_t(kW + 1) * (kH + 1) * 3);
  ASSERT_EQ(theirs.size(), ours.size());
  const struct {
    const char* what;
    plat::ColorRef colour;
    bool vertical;
    int32_t at, from, to;
    double width;    // the pen's width across, scaled where nested
    double centres;  // how far the centres may lie apart
  } probes[] = {
      {"nested line", red, true, 100, 49, 72, 6, 1},
      // Our drawing layer keeps a rectangle's outline inside it; the
      // converter centres it on the edge.
      {"nested outline, left", blue, false, 89, 31, 55, 4.5, 3.5},
      {"nested outline, top", blue, true, 70, 67, 83, 4.5, 3.5},
      {"nested polyline", green, false, 90, 115, 130, 3 * 1.25, 1},
      {"outer line before", black, true, 30, 129, 150, 3, 1},
      {"outer line after", teal, true, 60, 117, 128, 4, 1},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.what);
    const Crossing a = Cross(ours, kW + 1, p.colour, p.vertical, p.at, p.from, p.to);
    const Crossing b = Cross(theirs, kW + 1, p.colour, p.vertical, p.at, p.from, p.to);
    EXPECT_NEAR(a.width, b.width, 1.25) << a.centre << " " << b.centre;
    EXPECT_NEAR(a.width, p.width, 1.5);
    EXPECT_NEAR(a.centre, b.centre, p.centres);
  }
}

TEST_F(QonYGDI, PlaceableHeaderCases) {
  ASSERT_TRUE(MakeWmfFixtures()) << QON_TEST_PYTHON " missing";
  const std::vector<uint8_t> raw = qon_gdi_test::ReadBytes(dir + "/rectangle.raw.wmf");
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t divisor;
    bool loads;
    QonZRect rect;
    bool plays;
  } cases[] = {
      {"divided box", Placeable(raw, 0, 0, 640, 480), 10, true, QonZRect(0, 0, 64, 48), true},
      {"negative box toward zero", Placeable(raw, -65, -7, 640, 480), 10, true, QonZRect(-6, 0, 64, 48), true},
      {"box dividing to one row of nothing", Placeable(raw, 0, 0, 2540, 1905), 2540, true, QonZRect(0, 0, 1, 0), false},
      {"divisor 0 refused", Placeable(raw, 0, 0, 640, 480), 0, false, QonZRect(), false},
      // A wrong checksum makes the header part of the bits, which then are
      // no metafile.
      {"bad checksum", Placeable(raw, 0, 0, 640, 480, false), 10, false, QonZRect(), false},
      {"no header: the drawing's bounds", raw, 10, true, QonZRect(0, 0, 63, 47), true},
  };
  for (const auto& c : cases) {
    ::QonYGDI g;
    EXPECT_EQ(g.LoadFromMemory(c.bytes.data(), c.bytes.size(), c.divisor), c.loads) << c.what;
    EXPECT_EQ(g.GetRect(), c.rect) << c.what;
    std::shared_ptr<plat::Bitmap> b = plat::Bitmap::CreateSection(64, -48, 24);
    std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
    dc->SelectBitmap(b);
    const QonZRect dest(0, 0, 64, 48);
    EXPECT_EQ(g.Play(dc.get(), &dest), c.plays) << c.what;
  }
}

TEST_F(QonYGDI, LoadsReplaceThePictureEvenWhenTheyFail) {
  plat::EnhMetafile* mf = Record(40, 30, [](plat::DeviceContext* dc) { Box(dc, 0x0000FF, 5, 5, 20, 20); });
  ASSERT_NE(mf, nullptr);
  ASSERT_TRUE(qon_gdi_test::WriteBytes(dir + "/a.emf", mf->Bits()));
  ::QonYGDI g;
  ASSERT_TRUE(g.LoadEnhFile((dir + "/a.emf").c_str()));
  EXPECT_EQ(g.GetRect(), QonZRect(0, 0, 40, 30));
  // Size query of the bits, then the bits themselves.
  const uint32_t n = g.GetBits(0, nullptr);
  EXPECT_EQ(n, mf->Bits().size());
  std::vector<uint8_t> bits(n);
  EXPECT_EQ(g.GetBits(n, bits.data()), n);
  EXPECT_EQ(bits, mf->Bits());
  EXPECT_EQ(g.GetMetafileBits(0, nullptr), 0u);
  ASSERT_EQ(mkfifo((dir + "/fifo.wmf").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::function<bool(::QonYGDI&)> load;
  } failing[] = {
      {"missing file", [&](::QonYGDI& x) { return x.LoadFile((dir + "/none.wmf").c_str(), 10); }},
      {"FIFO", [&](::QonYGDI& x) { return x.LoadFile((dir + "/fifo.wmf").c_str(), 10); }},
      {"folder", [&](::QonYGDI& x) { return x.LoadEnhFile(dir.c_str()); }},
      {"device", [&](::QonYGDI& x) { return x.LoadEnhFile("/dev/zero"); }},
      {"not a metafile", [&](::QonYGDI& x) { return x.SetBits(4, "abcd"); }},
      {"no handle", [&](::QonYGDI& x) { return x.SetEnhMetafile(nullptr); }},
  };
  for (const auto& f : failing) {
    ASSERT_TRUE(g.SetEnhMetafile(mf));
    EXPECT_FALSE(f.load(g)) << f.what;
    EXPECT_EQ(g.GetRect(), QonZRect()) << f.what;
    EXPECT_EQ(g.GetEnhMetafile(), nullptr) << f.what;
    EXPECT_EQ(g.GetBits(0, nullptr), 0u) << f.what;
  }
  // SetBits takes enhanced bits when they are no Windows metafile; a clone
  // has its own copy.
  ASSERT_TRUE(g.SetBits(n, bits.data()));
  std::unique_ptr<::QonYGDI> clone(g.Clone());
  ASSERT_NE(clone, nullptr);
  g.Clear();
  EXPECT_EQ(clone->GetRect(), QonZRect(0, 0, 40, 30));
  EXPECT_EQ(clone->GetBits(0, nullptr), n);
  plat::DeleteEnhMetaFile(mf);
}

// Tiles played through the clip window put together equal the whole
// picture played at once, for both kinds of metafile.
TEST_F(QonYGDI, ClippedTilesMakeTheWholePicture) {
  ASSERT_TRUE(MakeWmfFixtures()) << QON_TEST_PYTHON " missing";
  const std::vector<uint8_t> wmf = qon_gdi_test::ReadBytes(dir + "/polygon.raw.wmf");
  plat::EnhMetafile* emf = Record(64, 48, [](plat::DeviceContext* dc) {
    Box(dc, 0x0000FF, 5, 5, 40, 20);
    dc->SelectPen(plat::SolidPen(0x00FF00, 2));
    dc->MoveTo(0, 47);
    dc->LineTo(63, 3);
  });
  ASSERT_NE(emf, nullptr);
  for (int kind = 0; kind < 2; ++kind) {
    ::QonYGDI g;
    ASSERT_TRUE(kind == 0 ? g.SetMetafileBits(uint32_t(wmf.size()), wmf.data())
                          : g.SetEnhMetafileBits(uint32_t(emf->Bits().size()), emf->Bits().data()));
    const QonZRect dest(0, 0, 128, 96);  // twice the size
    std::shared_ptr<plat::Bitmap> whole = plat::Bitmap::CreateSection(128, -96, 24);
    {
      std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
      dc->SelectBitmap(whole);
      dc->FillSolidRect(plat::Rect{0, 0, 128, 96}, 0xFFFFFF);
      const QonZRect all(0, 0, 128, 96);
      ASSERT_TRUE(g.PlayClipped(dc.get(), &dest, &all));
    }
    int64_t inked = 0, differ = 0;
    for (int32_t ty = 0; ty < 96; ty += 40)
      for (int32_t tx = 0; tx < 128; tx += 40) {
        const QonZRect win(tx, ty, std::min(128, tx + 40), std::min(96, ty + 40));
        std::shared_ptr<plat::Bitmap> b = plat::Bitmap::CreateSection(win.Width(), -win.Height(), 24);
        std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
        dc->SelectBitmap(b);
        dc->FillSolidRect(plat::Rect{0, 0, win.Width(), win.Height()}, 0xFFFFFF);
        ASSERT_TRUE(g.PlayClipped(dc.get(), &dest, &win));
        for (int32_t y = 0; y < win.Height(); ++y)
          for (int32_t x = 0; x < win.Width(); ++x) {
            const plat::ColorRef p = b->GetPixel(x, y);
            inked += p != 0xFFFFFF;
            differ += p != whole->GetPixel(win.left + x, win.top + y);
          }
      }
    EXPECT_GT(inked, 500) << kind;
    EXPECT_EQ(differ, 0) << kind;
  }
  plat::DeleteEnhMetaFile(emf);
}

}  // namespace
