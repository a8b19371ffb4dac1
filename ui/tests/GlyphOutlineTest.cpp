// Glyph outlines recorded into paths, against the test's own decomposition
// of the same font file with FreeType, and a path-filled line against
// ImageMagick's rendering of the same file.
#include "ui/GlyphOutline.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tests/RequiredTool.h"
#include "ui/DeviceContext.h"
#include "ui/Font.h"

namespace {

// A point as a recorded path gives it. type is 6 for a move, 2 for a line and 4 for a point of a
// cubic curve, and bit 1 is added to the last point of a closed contour, giving 3 or 5.
struct OwnPoint {
  double x, y;
  uint8_t type;
};

// The test's own outline of one glyph: FreeType's decomposition at the em
// size, y turned downward, quadratic pieces raised to cubics.
struct OwnOutline {
  std::vector<OwnPoint> points;
  int contours = 0;
  // The current point in FreeType's 26.6 units. A quadratic piece needs it as its start, so each
  // callback updates it.
  FT_Vector last{};
};

int OwnMove(const FT_Vector* to, void* u) {
  auto* o = static_cast<OwnOutline*>(u);
  // A new contour closes the one before it. The final contour has no successor and is closed in
  // OwnFace::Outline.
  if (!o->points.empty()) o->points.back().type |= 1;
  // Coordinates arrive in 1/64 pixel with y upward: a y of 640 becomes -10.
  o->points.push_back({to->x / 64.0, -to->y / 64.0, 6});
  o->last = *to;
  ++o->contours;
  return 0;
}
int OwnLine(const FT_Vector* to, void* u) {
  auto* o = static_cast<OwnOutline*>(u);
  o->points.push_back({to->x / 64.0, -to->y / 64.0, 2});
  o->last = *to;
  return 0;
}
int OwnConic(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* o = static_cast<OwnOutline*>(u);
  const double x0 = o->last.x / 64.0, y0 = o->last.y / 64.0, cx = c->x / 64.0, cy = c->y / 64.0;
  const double x3 = to->x / 64.0, y3 = to->y / 64.0;
  // The cubic's control points lie two thirds of the way from each end to the quadratic's one.
  // With x values 0, 3 and 6 they become 2 and 4, and the curve keeps its shape.
  o->points.push_back({(x0 + 2 * cx) / 3, -(y0 + 2 * cy) / 3, 4});
  o->points.push_back({(x3 + 2 * cx) / 3, -(y3 + 2 * cy) / 3, 4});
  o->points.push_back({x3, -y3, 4});
  o->last = *to;
  return 0;
}
int OwnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* o = static_cast<OwnOutline*>(u);
  // Both control points and the end point carry type 4, so curve points always come in threes.
  for (const FT_Vector* v : {c1, c2, to}) o->points.push_back({v->x / 64.0, -v->y / 64.0, 4});
  o->last = *to;
  return 0;
}

// Owns a FreeType library and one face at a fixed em size. The other methods use the face
// unchecked, so ok() has to be true before they are called.
class OwnFace {
public:
  OwnFace(const std::string& file, int index, int em) {
    if (FT_Init_FreeType(&lib_) != 0) return;
    if (FT_New_Face(lib_, file.c_str(), index, &face_) != 0) face_ = nullptr;
    if (face_) FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
  }
  ~OwnFace() {
    // The face goes before the library it was opened from. Either may be null after a failed
    // constructor.
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool ok() const { return face_ != nullptr; }
  OwnOutline Outline(FT_UInt glyph) const {
    OwnOutline o;
    // Without hinting the points keep their scaled positions, and without bitmaps a strike
    // embedded in the font cannot take the outline's place. A glyph that fails to load gives an
    // empty outline.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return o;
    FT_Outline_Funcs f{};
    f.move_to = OwnMove;
    f.line_to = OwnLine;
    f.conic_to = OwnConic;
    f.cubic_to = OwnCubic;
    // The callbacks get o through the user pointer and return 0, which tells FreeType to go on.
    FT_Outline_Decompose(&face_->glyph->outline, &f, &o);
    if (!o.points.empty()) o.points.back().type |= 1;
    return o;
  }
  FT_UInt Index(char32_t c) const { return FT_Get_Char_Index(face_, c); }
  // The advance with the library's defaults, rounded to pixels.
  int Advance(char32_t c) const {
    FT_Load_Glyph(face_, Index(c), FT_LOAD_DEFAULT);
    // Adding 32, half a pixel in 26.6, rounds to nearest: 650 gives 10 and 680 gives 11.
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }
  // The ascent of the OS/2 table's Windows metrics at the em size.
  int Ascent(int em) const {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    // Without the table, or with a zero in it, the face's own ascender serves. Both are in font
    // units.
    const double a = os2 && os2->usWinAscent ? os2->usWinAscent : face_->ascender;
    return static_cast<int>(std::lround(a * em / face_->units_per_EM));
  }
  FT_Face face() const { return face_; }

private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// Takes the size in tenths of a point and gives null when the font found is of another family, so
// callers can skip instead of measuring a substitute.
std::shared_ptr<plat::Font> PointFont(const char* face, int32_t tenths, int32_t weight = plat::kWeightNormal,
                                      bool italic = false) {
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  plat::FontDescription d;
  d.height = tenths;
  d.faceName = face;
  d.weight = weight;
  d.italic = italic;
  d.charSet = plat::kShiftJisCharset;
  auto f = plat::Font::CreatePointFont(d);
  return f && f->FamilyName() == face ? f : nullptr;
}

TEST(GlyphOutline, PointSizesBecomeEmsAtNinetySixDpi) {
  // Pixels are tenths / 10 * 96 / 72, rounded: 320 gives 42.67 and so 43, 3 gives 0.4 and so 0, 4
  // gives 0.53 and so 1. Negative sizes mirror the positive ones.
  const struct {
    int32_t tenths, em;
  } cases[] = {{320, 43}, {7200, 960}, {0, 0}, {3, 0}, {4, 1}, {75, 10}, {90, 12}, {-320, -43}};
  for (const auto& c : cases) EXPECT_EQ(plat::PointSizeToPixels(c.tenths), c.em) << c.tenths;
  auto f = PointFont("IPAPGothic", 7200);
  if (!f) QON_SKIP_WITHOUT_TOOL("the IPA Gothic font", "fonts-ipafont-gothic");
  EXPECT_EQ(f->PixelsPerEm(), 960);
  EXPECT_EQ(PointFont("IPAPGothic", 320)->PixelsPerEm(), 43);
}

// A line of Latin and Japanese text recorded at em 960 reads back as the
// test's own outlines, glyph by glyph, at the pen positions and the ascent.
void CheckLineAgainstFreeType(const char* faceName) {
  auto font = PointFont(faceName, 7200);
  if (!font) QON_SKIP_WITHOUT_TOOL(std::string("the font ") + faceName, "fonts-ipafont-gothic fonts-noto-cjk");
  const std::u32string chars = U"Ag 日本語テキスト、漢字";
  const std::string text = "Ag 日本語テキスト、漢字";
  OwnFace own(font->FilePath(), font->FaceIndex(), 960);
  ASSERT_TRUE(own.ok());
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectFont(font);
  const int32_t x0 = 30, y0 = 50;
  // Between BeginPath and EndPath, TextOut records outlines instead of painting, so the context
  // needs no bitmap here.
  ASSERT_TRUE(dc->BeginPath());
  ASSERT_TRUE(dc->TextOut(x0, y0, text));
  ASSERT_TRUE(dc->EndPath());
  // With null buffers and count 0 the call only answers the number of points, which sizes the
  // arrays for the second call.
  const int32_t n = dc->GetPath(nullptr, nullptr, 0);
  ASSERT_GT(n, 0);
  std::vector<plat::Point> pts(n);
  std::vector<uint8_t> types(n);
  ASSERT_EQ(dc->GetPath(pts.data(), types.data(), n), n);

  const int ascent = own.Ascent(960);
  // Runs through the whole path, while k starts over with each glyph. At the end it must equal the
  // path's length.
  size_t at = 0;
  int64_t pen = x0;
  int64_t advances = 0;
  for (char32_t c : chars) {
    // The blank in the text has no points but still moves the pen.
    const OwnOutline o = own.Outline(own.Index(c));
    int contours = 0;
    for (size_t k = 0; k < o.points.size(); ++k, ++at) {
      ASSERT_LT(at, pts.size()) << "path ends early";
      const OwnPoint& e = o.points[k];
      if (e.type == 6) ++contours;
      EXPECT_EQ(types[at], e.type) << "char " << uint32_t(c) << " point " << k;
      // Path points are whole pixels and the expected ones are fractions, hence the tolerance of
      // one pixel.
      EXPECT_NEAR(pts[at].x, pen + e.x, 1.0) << "char " << uint32_t(c) << " point " << k;
      EXPECT_NEAR(pts[at].y, y0 + ascent + e.y, 1.0) << "char " << uint32_t(c) << " point " << k;
    }
    EXPECT_EQ(contours, o.contours);
    pen += own.Advance(c);
    advances += own.Advance(c);
  }
  EXPECT_EQ(at, pts.size()) << "points beyond the text's glyphs";
  // Extents are the sums of the same advances.
  EXPECT_EQ(dc->GetTextExtent(text).cx, advances);
}

TEST(GlyphOutline, TrueTypeLineEqualsOwnDecomposition) { CheckLineAgainstFreeType("IPAPGothic"); }
TEST(GlyphOutline, CffLineEqualsOwnDecomposition) { CheckLineAgainstFreeType("Noto Sans CJK JP"); }

TEST(GlyphOutline, MissingCharacterGivesNotdef) {
  auto font = PointFont("IPAPGothic", 7200);
  if (!font) QON_SKIP_WITHOUT_TOOL("the IPA Gothic font", "fonts-ipafont-gothic");
  OwnFace own(font->FilePath(), font->FaceIndex(), 960);
  // Index 0 means that the font does not map the character. Glyph 0 is the notdef shape, which is
  // fetched directly for comparison.
  ASSERT_EQ(own.Index(0x10FFFD), 0u);
  const OwnOutline notdef = own.Outline(0);
  plat::GlyphOutline o;
  ASSERT_TRUE(font->GetGlyphOutline(0x10FFFD, &o));
  ASSERT_EQ(o.points.size(), notdef.points.size());
  // Two empty outlines would match without proving anything.
  ASSERT_GT(o.points.size(), 0u);
  for (size_t i = 0; i < o.points.size(); ++i) {
    EXPECT_EQ(o.types[i], notdef.points[i].type);
    EXPECT_NEAR(o.points[i].x, notdef.points[i].x, 1.0);
    EXPECT_NEAR(o.points[i].y, notdef.points[i].y, 1.0);
  }
}

// Box of an outline's points.
struct Box {
  // Starts inside out, so the first point sets all four sides.
  int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
};
Box BoxOf(const plat::GlyphOutline& o) {
  Box b;
  for (const plat::Point& p : o.points) b = {std::min(b.l, p.x), std::min(b.t, p.y), std::max(b.r, p.x), std::max(b.b, p.y)};
  return b;
}

TEST(GlyphOutline, SyntheticBoldAndObliqueWhereTheFaceHasNone) {
  auto regular = PointFont("IPAPGothic", 7200);
  auto bold = PointFont("IPAPGothic", 7200, plat::kWeightBold);
  auto italic = PointFont("IPAPGothic", 7200, plat::kWeightNormal, true);
  if (!regular || !bold || !italic) QON_SKIP_WITHOUT_TOOL("the IPA Gothic font", "fonts-ipafont-gothic");
  EXPECT_FALSE(regular->SyntheticBold());
  EXPECT_TRUE(bold->SyntheticBold());
  EXPECT_TRUE(italic->SyntheticOblique());
  plat::GlyphOutline r, b, i;
  ASSERT_TRUE(regular->GetGlyphOutline(U'I', &r));
  ASSERT_TRUE(bold->GetGlyphOutline(U'I', &b));
  ASSERT_TRUE(italic->GetGlyphOutline(U'I', &i));
  const Box rb = BoxOf(r), bb = BoxOf(b), ib = BoxOf(i);
  // Widened by em / 24 = 40 pixels in all, half on each side.
  EXPECT_NEAR((bb.r - bb.l) - (rb.r - rb.l), 40, 2);
  EXPECT_NEAR((bb.b - bb.t) - (rb.b - rb.t), 40, 2);
  // The advance stays that of the regular glyph, so the bold one does not move the text that
  // follows.
  EXPECT_EQ(b.advance, r.advance);
  // Slanted: the top leans right by 0.2126 of the height above the baseline.
  EXPECT_NEAR(ib.r - rb.r, 0.2126 * -rb.t, 2);
  // The slant shifts each point by its height above the baseline, so the left edge follows the
  // bottom of the letter and the right edge its top. A top 700 above the baseline leans by about
  // 149 pixels.
  EXPECT_NEAR(ib.l - rb.l, 0.2126 * -rb.b, 2);
  // A face that has a bold of its own is not widened.
  auto notoBold = PointFont("Noto Sans CJK JP", 7200, plat::kWeightBold);
  // Without this font only this last check is left out. The test does not skip, since the checks
  // above have already run.
  if (notoBold) {
    EXPECT_FALSE(notoBold->SyntheticBold());
  }
}

TEST(GlyphOutline, TextFaceAnswersAliasedNamesAndSubstitutes) {
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  auto dc = plat::DeviceContext::CreateMemory();
  const struct {
    const char* asked;
    bool answersAsked;
  } cases[] = {{"ＭＳ Ｐゴシック", true}, {"ＭＳ　Ｐ明朝", true}, {"QonNoSuchFaceAnywhere", false}};
  for (const auto& c : cases) {
    plat::FontDescription d;
    d.height = 320;
    d.faceName = c.asked;
    auto font = plat::Font::CreatePointFont(d);
    ASSERT_TRUE(font) << c.asked;
    dc->SelectFont(font);
    if (c.answersAsked) {
      // For an aliased name the context answers the name that was asked for, even if the font
      // found has another family name. An unknown name gives the substitute's family.
      EXPECT_EQ(dc->GetTextFace(), c.asked);
    } else {
      EXPECT_EQ(dc->GetTextFace(), font->FamilyName());
      EXPECT_FALSE(dc->GetTextFace().empty());
      EXPECT_NE(dc->GetTextFace(), c.asked);
    }
  }
}

// Grey pixels of an image ImageMagick makes, as a P5 file read back.
struct Grey {
  int w = 0, h = 0;
  std::vector<uint8_t> v;
};
// Failure shows as an empty v, whatever w and h hold, so callers test v.
Grey MagickLabel(const std::string& font, int size, const std::string& text) {
  Grey g;
  const std::string cmd = "convert -font '" + font + "' -pointsize " + std::to_string(size) + " label:'" + text +
                          "' -colorspace gray -depth 8 pgm:- 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return g;
  int maxv = 0;
  if (std::fscanf(p, "P5 %d %d %d", &g.w, &g.h, &maxv) == 3 && maxv == 255 && g.w > 0 && g.h > 0) {
    // Exactly one byte separates the header from the pixels. Skipping white space in general could
    // swallow pixels whose values look like blanks.
    std::fgetc(p);
    g.v.resize(size_t(g.w) * g.h);
    if (std::fread(g.v.data(), 1, g.v.size(), p) != g.v.size()) g.v.clear();
  }
  // The exit status is known only once the pipe is closed, and output of a failed run is thrown
  // away.
  if (pclose(p) != 0) g.v.clear();
  return g;
}

struct Ink {
  int l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
};
// Bounds of the pixels at least half covered. Without such pixels r and b stay -1, which the
// caller checks before it uses the box.
Ink InkOf(const std::vector<uint8_t>& cov, int w, int h) {
  Ink k;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (cov[size_t(y) * w + x] >= 128) k = {std::min(k.l, x), std::min(k.t, y), std::max(k.r, x), std::max(k.b, y)};
  return k;
}

TEST(GlyphOutline, FilledLineMatchesImageMagick) {
  // No descender: the label canvas of ImageMagick cuts the deepest ones.
  const char* kText = "Hamburefonstiv";
  constexpr int kSize = 40;
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  plat::FontDescription d;
  d.height = -kSize;
  d.faceName = "IPAPGothic";
  auto font = plat::Font::Create(d);
  if (!font || font->FamilyName() != "IPAPGothic") QON_SKIP_WITHOUT_TOOL("the IPA Gothic font", "fonts-ipafont-gothic");
  if (std::system("command -v convert >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const Grey im = MagickLabel(font->FilePath(), kSize, kText);
  ASSERT_FALSE(im.v.empty());
  std::vector<uint8_t> theirs(im.v.size());
  // The label is black on white, so the grey levels are inverted into coverage.
  for (size_t i = 0; i < im.v.size(); ++i) theirs[i] = 255 - im.v[i];

  // Ours: the path recorded at twice the size, filled white on black, 2 x 2
  // blocks counted into coverage.
  const int w = 2 * (im.w + 20), h = 2 * (im.h + 20);
  auto dc = plat::DeviceContext::CreateMemory();
  auto bits = plat::Bitmap::CreateSection(w, -h, 8);
  ASSERT_TRUE(bits);
  dc->SelectBitmap(bits);
  dc->SelectFont(font);
  dc->SetMapMode(plat::kMmAnisotropic);
  dc->SetWindowExt(1, 1);
  // One logical unit becomes two pixels: the 40-pixel font is recorded at 80, and the text origin
  // (10, 10) lands on pixel (20, 20).
  dc->SetViewportExt(2, 2);
  dc->BeginPath();
  dc->TextOut(10, 10, kText);
  dc->EndPath();
  dc->SelectBrush(plat::WhiteBrush());
  // With the winding rule, areas where contours of the same direction overlap stay filled instead
  // of turning into holes.
  dc->SetPolyFillMode(plat::kWinding);
  ASSERT_TRUE(dc->FillPath());
  const int ow = w / 2, oh = h / 2;
  std::vector<uint8_t> ours(size_t(ow) * oh);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      int n = 0;
      // k / 2 picks the row and k % 2 the column of the 2 x 2 block.
      for (int k = 0; k < 4; ++k) n += bits->Row(2 * y + k / 2)[2 * x + k % 2] != 0;
      // Three filled pixels of four give 191 and two give 127, just under the 128 that InkOf
      // counts as ink.
      ours[size_t(y) * ow + x] = uint8_t(n * 255 / 4);
    }
  const Ink a = InkOf(ours, ow, oh), b = InkOf(theirs, im.w, im.h);
  std::printf("ink ours %d,%d-%d,%d theirs %d,%d-%d,%d\n", a.l, a.t, a.r, a.b, b.l, b.t, b.r, b.b);
  ASSERT_GE(a.r, 0);
  ASSERT_GE(b.r, 0);
  // Only the sizes of the boxes are compared, because the two pictures place the text at different
  // origins.
  EXPECT_NEAR(a.r - a.l, b.r - b.l, 1);
  EXPECT_NEAR(a.b - a.t, b.b - b.t, 1);
  // Boxes laid on each other: the mean coverage difference over the union.
  const int bw = std::max(a.r - a.l, b.r - b.l) + 1, bh = std::max(a.b - a.t, b.b - b.t) + 1;
  int64_t sum = 0;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      const auto at = [](const std::vector<uint8_t>& v, int vw, int vh, int px, int py) {
        // The common box can reach past the edge of either picture, and pixels out there count as
        // uncovered.
        return px < vw && py < vh ? int(v[size_t(py) * vw + px]) : 0;
      };
      sum += std::abs(at(ours, ow, oh, a.l + x, a.t + y) - at(theirs, im.w, im.h, b.l + x, b.t + y));
    }
  const double mean = double(sum) / (double(bw) * bh);
  RecordProperty("mean_coverage_difference", std::to_string(mean));
  std::printf("mean coverage difference %.2f levels over %d x %d\n", mean, bw, bh);
  // The mean is in levels of 0 to 255, so 16 allows a difference of about 6 percent.
  EXPECT_LE(mean, 16.0);
}

}  // namespace
