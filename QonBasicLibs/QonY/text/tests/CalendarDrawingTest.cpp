// Tests of CalendarDrawing: drawing helpers of the calendar pages.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "QonBasicLibs/QonY/text/tests/CalendarDrawingTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_drawing_test;
using namespace calendar_maker_test;

namespace {

// The result can be null, so the tests assert on it before they draw or measure.
std::shared_ptr<plat::Font> TestFont(int32_t height = 40) {
  plat::FontDescription d;
  d.height = height;
  d.faceName = "Noto Sans CJK JP";
  return plat::Font::Create(d);
}

// Measures the text on a separate memory context, which gives the tests a size to compare with
// that does not come from DrawTextPath.
plat::Size Extent(const std::shared_ptr<plat::Font>& font, const std::string& text) {
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
  dc->SelectFont(font);
  return dc->GetTextExtent(text);
}

TEST(CalendarDrawing, BoxesAndPoints) {
  EXPECT_EQ(BoundingRectOfPoints(nullptr, 0), QonZRect());
  const QonZPoint p[3] = {{5, -2}, {-3, 7}, {4, 4}};
  // The box runs from the smallest to the largest coordinates, x from -3 to 5 and y from -2 to 7.
  // Right and bottom are the outermost points themselves, not one past them.
  EXPECT_EQ(BoundingRectOfPoints(p, 3), QonZRect(-3, -2, 5, 7));
  // At 90 degrees the 100 x 20 box keeps its centre (50, 10) and swaps its half sizes to 10 and
  // 50, which gives 40..60 by -40..60. At 0 and 180 degrees it stays as it is.
  struct Case {
    QonZRect in;
    double angle;
    QonZRect want;
  } cases[] = {
      {{0, 0, 100, 20}, 90, {40, -40, 60, 60}},
      {{0, 0, 100, 20}, 0, {0, 0, 100, 20}},
      {{0, 0, 100, 20}, 180, {0, 0, 100, 20}},
      {{0, 0, 0, 0}, 45, {0, 0, 0, 0}},
      {{10, 10, 20, 20}, 45, {7, 7, 22, 22}},  // corners at 15 -/+ 7.07, truncated
  };
  for (const Case& c : cases) EXPECT_EQ(RotatedBoundingBox(c.in, c.angle), c.want) << c.angle;
  // A 100 x 20 fit rectangle of a turned 100 x 20 box becomes 20 x 100 about
  // the same centre.
  const QonZRect box(0, 0, 100, 20), turned = RotatedBoundingBox(box, 90);
  EXPECT_EQ(turned.Width(), 20);
  EXPECT_EQ(turned.Height(), 100);
  const QonZRect fit = TurnFitRect(QonZRect(200, 300, 300, 320), box, turned);
  // The fit rectangle's centre is (250, 310). Half of 20 and half of 100 around it give 240..260
  // by 260..360.
  EXPECT_EQ(fit, QonZRect(240, 260, 260, 360));
  // The area is 490 wide and the box 100, a scale of 4.9. The box height of 20 becomes 98, so the
  // result keeps the area's left, top and right and ends at 5 + 98 = 103.
  EXPECT_EQ(MapAreaRect(QonZRect(5, 5, 495, 495), QonZRect(0, 0, 100, 20)), QonZRect(5, 5, 495, 103));
}

// An empty text draws no ink and measures 0 wide and one line of "a" high.
TEST(CalendarDrawing, EmptyTextDrawsNothing) {
  const auto font = TestFont();
  ASSERT_NE(font, nullptr);
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateEnhMetafile();
  QonZRect fit(0, 0, 50, 50);
  int32_t baseline = 0;
  ASSERT_TRUE(DrawTextPath(dc.get(), "", font, plat::BlackPen(), plat::BlackBrush(), nullptr, 30, &fit, &baseline));
  plat::EnhMetafile* mf = dc->CloseEnhMetafile();
  const int32_t h = Extent(font, "a").cy;
  // The baseline is measured from the top of the line: the height of "a" less the font's descent.
  EXPECT_EQ(baseline, h - font->Metrics().descent);
  // With no text the box is 0 wide and h high, but it is still turned by 30 degrees. The metafile
  // therefore has real bounds even though nothing is inked.
  const QonZRect turned = RotatedBoundingBox(QonZRect(0, 0, 0, h), 30);
  const plat::Rect b = Bounds(mf);
  EXPECT_EQ(QonZRect(b.left, b.top, b.right, b.bottom), turned);
  // The bounds alone cannot show that nothing was drawn, so the metafile is also played onto a
  // white canvas and searched for other colours.
  EXPECT_TRUE(RenderMetafile(mf, 80, 80, plat::Rect{10, 10, 60, 60}).Inks().empty());
  plat::DeleteEnhMetaFile(mf);
}

// The recorded bounds are exactly the turned box of the reference text, as
// python3's struct module reads them from the header; the recorded path
// equals our memory context's path of the text turned by the rotation
// formula, as numpy computes it.
TEST(CalendarDrawing, TurnedTextBoundsAndPath) {
  if (NumpyPython().empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const auto font = TestFont();
  ASSERT_NE(font, nullptr);
  const std::string reference = "30000";
  const double angle = 33.0;
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateEnhMetafile();
  // The reference text sets the box and the centre of the turn, while the drawn "1" is narrower
  // and sits in the middle of that box. The bounds checked below therefore belong to "30000", not
  // to the visible digit.
  ASSERT_TRUE(DrawTextPath(dc.get(), "1", font, plat::BlackPen(), plat::BlackBrush(), &reference, angle, nullptr,
                           nullptr));
  plat::EnhMetafile* mf = dc->CloseEnhMetafile();
  const plat::Size box = Extent(font, reference), own = Extent(font, "1");
  const QonZRect turned = RotatedBoundingBox(QonZRect(0, 0, box.cx, box.cy), angle);
  // The unturned path of our memory context.
  std::unique_ptr<plat::DeviceContext> mem = plat::DeviceContext::CreateMemory();
  mem->SelectFont(font);
  mem->BeginPath();
  // Starts the digit at half the spare width, which centres it in the reference box. The path is
  // left unturned because the script applies the rotation itself.
  mem->TextOut((box.cx - own.cx) / 2, 0, "1");
  mem->EndPath();
  // The first call, without buffers, returns the number of points; the second fills arrays of that
  // size.
  const int32_t n = mem->GetPath(nullptr, nullptr, 0);
  ASSERT_GT(n, 4);
  std::vector<plat::Point> pts(static_cast<size_t>(n));
  std::vector<uint8_t> types(static_cast<size_t>(n));
  ASSERT_EQ(mem->GetPath(pts.data(), types.data(), n), n);
  TempDir dir;
  WriteMetafile(dir.path + "/t.emf", mf);
  std::ostringstream flat;
  for (const plat::Point& p : pts) flat << p.x << " " << p.y << "\n";
  WriteBytes(dir.path + "/path.txt", flat.str());
  // The script collects the points recorded inside the metafile's path and compares them with the
  // flat points turned about the box centre. Offsets within 1e-10 of zero are cleared before
  // truncation: a centre of 10 with an offset of -1e-12 would otherwise truncate to 9 instead of
  // 10.
  WriteBytes(dir.path + "/check.py", R"PY(
import struct, sys
import numpy as np
emf, pathfile, cx, cy, angle = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
b = open(emf, 'rb').read()
typ, size = struct.unpack_from('<II', b, 0)
assert typ == 1
bounds = struct.unpack_from('<4i', b, 8)
print('bounds', *bounds)
pts = []
at, inpath = size, False
while at < len(b):
    t, s = struct.unpack_from('<II', b, at)
    if t == 59: inpath = True
    if t == 60: inpath = False
    if inpath and t in (27, 54):
        pts.append(struct.unpack_from('<2i', b, at + 8))
    elif inpath and t == 5:
        n = struct.unpack_from('<I', b, at + 24)[0]
        pts += [struct.unpack_from('<2i', b, at + 28 + 8 * i) for i in range(n)]
    elif inpath and t == 88:
        n = struct.unpack_from('<I', b, at + 24)[0]
        pts += [struct.unpack_from('<2h', b, at + 28 + 4 * i) for i in range(n)]
    at += s
src = np.loadtxt(pathfile, dtype=np.float64).reshape(-1, 2)
a = angle * 0.017453292519943295
d = src - [cx, cy]
x = d[:, 0] * np.cos(a) - d[:, 1] * np.sin(a)
y = d[:, 0] * np.sin(a) + d[:, 1] * np.cos(a)
x[np.abs(x) <= 1e-10] = 0
y[np.abs(y) <= 1e-10] = 0
want = np.stack([np.trunc(cx + x), np.trunc(cy + y)], axis=1).astype(np.int64)
got = np.array(pts, dtype=np.int64).reshape(-1, 2)
print('points', len(got), len(want), int(np.array_equal(got, want)))
)PY");
  char cmd[512];
  // The text starts inside a quoted word; its opening quote is added where the command is put
  // together for popen. The centre uses whole-number halves, and %.17g passes the angle without
  // losing precision.
  snprintf(cmd, sizeof cmd, "%s/check.py' '%s/t.emf' '%s/path.txt' %d %d %.17g", dir.path.c_str(), dir.path.c_str(),
           dir.path.c_str(), box.cx / 2, box.cy / 2, angle);
  std::string out;
  {
    // The -I option runs python isolated from the user's environment variables and own packages.
    FILE* p = popen((NumpyPython() + " -I '" + std::string(cmd)).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
    pclose(p);
  }
  std::ostringstream want;
  // The final 1 is the script's flag for equal arrays. With both counts equal to n, it means that
  // the recorded points match in number, order and value.
  want << "bounds " << turned.left << " " << turned.top << " " << turned.right << " " << turned.bottom << "\n"
       << "points " << n << " " << n << " 1\n";
  EXPECT_EQ(out, want.str());
  plat::DeleteEnhMetaFile(mf);
}

// A square picture in a wide rectangle, located by rendering.
TEST(CalendarDrawing, PlayMetafileAlignedPlacesBySide) {
  plat::EnhMetafile* square = SquarePicture(0x0000FF);
  ASSERT_NE(square, nullptr);
  // The 100 x 100 picture fits the 300 x 100 rectangle at its own size. Alignment 0 puts it at the
  // left, 1 at the right, 2 and 5 in the middle from 100 to 200, and 3 stretches it over the full
  // width.
  struct Case {
    int32_t align, first, last;
  } cases[] = {{0, 0, 100}, {1, 200, 300}, {2, 100, 200}, {5, 100, 200}, {3, 0, 302}};
  // (The inclusive bounds 0..99 go onto the rectangle's left..right: stretched
  // three times, the last pixel column reaches 302.)
  for (const Case& c : cases) {
    std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
    // The bitmap is wider than the rectangle, so the stretched picture's last column at 302 can
    // still be seen.
    std::shared_ptr<plat::Bitmap> bmp = plat::Bitmap::CreateSection(320, 120, 32);
    dc->SelectBitmap(bmp);
    dc->FillSolidRect(plat::Rect{0, 0, 320, 120}, 0xFFFFFF);
    const QonZRect rect(0, 0, 300, 100);
    ASSERT_TRUE(PlayMetafileAligned(dc.get(), square, &rect, c.align));
    // Both stay at -1 if row 50, halfway down the rectangle, holds no pixel of the picture's
    // colour, and the checks below then fail.
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < 320; ++x)
      if (bmp->GetPixel(x, 50) == 0x0000FF) last = x, first = first < 0 ? x : first;
    EXPECT_NEAR(first, c.first, 1) << c.align << " " << first << ".." << last;
    EXPECT_NEAR(last, c.last, 1) << c.align;
  }
  const QonZRect rect(0, 0, 300, 100);
  // A missing context, rectangle or picture makes the call return false.
  EXPECT_FALSE(PlayMetafileAligned(nullptr, square, &rect, 0));
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
  EXPECT_FALSE(PlayMetafileAligned(dc.get(), square, nullptr, 0));
  EXPECT_FALSE(PlayMetafileAligned(dc.get(), nullptr, &rect, 0));
  plat::DeleteEnhMetaFile(square);
}

}  // namespace
