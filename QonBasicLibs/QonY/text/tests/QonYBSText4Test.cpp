// The overlay text layer: its record (version 4 both ways against the
// python3 reader, python-written older and faulty records, a record cut at
// every field boundary), clipping, the corner refusal, flat and metallic
// drawing with the background copy of styles 4 to 7, and the services
// entries the display sets it through.
#include "QonBasicLibs/QonY/text/QonYBSText4.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYBSText2.h"
#include "QonBasicLibs/QonY/text/tests/QonYBSTextTestSupport.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/QonGLayer.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_text_test;

namespace {

using Layer4 = ::QonYBSText4;

// FNV-1a (64 bits) of the pixels' bytes.
uint64_t PixelHash(const std::vector<uint32_t>& px) {
  // The bytes of each pixel are taken by shifts, lowest first, so the hash is the same on any host
  // byte order. An empty drawing returns this start value unchanged.
  uint64_t h = 14695981039346656037ull;
  for (uint32_t v : px)
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

// Counts the background copies it is asked to fill.
class CountingLayer : public Layer4 {
public:
  using Layer4::Layer4;
  // Runs the real underlay and notes three things about each call: the rectangle of the image
  // passed in, the status, and the number of opaque pure red pixels. One entry goes into each
  // vector per call, so index i in all three belongs to the same call.
  int16_t RenderUnderlay(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& q) override {
    QonZRect r;
    image->GetRect(&r);
    copies.push_back(r);
    // The base call has to come before the scan, since it is what fills the image. Its status is
    // passed on unchanged, so the layer draws as it would without the counting.
    const int16_t st = Layer4::RenderUnderlay(image, rect, q);
    statuses.push_back(st);
    // Opaque pixels of the background after the objects below were drawn.
    int32_t n = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      for (int32_t x = rect.left; x < rect.right; ++x) {
        // Starting from 0 makes a pixel that GetPixel leaves unwritten count as not red.
        uint32_t v = 0;
        image->GetPixel(x, y, &v);
        // Only 0xFFFF0000 counts, the colour TheBackgroundHoldsTheObjectsBelow gives its lower
        // text. Half-covered edge pixels of that text are left out.
        n += (v >> 24) == 255 && (v & 0xFFFFFFu) == 0xFF0000u;
      }
    underlayInk.push_back(n);
    return st;
  }
  std::vector<QonZRect> copies;
  std::vector<int16_t> statuses;
  std::vector<int32_t> underlayInk;
};

class QonYBSText4Record : public TextLayerTest {
protected:
  // Goes through the factory rather than the constructor, so the tests see the layer as it is set
  // up there. The pointer is null when the factory returns nothing or an object of another type.
  static std::unique_ptr<Layer4> New() {
    QonZBSBase* o = CreateBSText4Layer(nullptr, 4, nullptr, 0, 0, nullptr);
    return std::unique_ptr<Layer4>(dynamic_cast<Layer4*>(o));
  }
  // The buffer is one longer than the text to leave room for a closing zero, which the resize then
  // cuts off again.
  static std::string Text(QonYBSText* t) {
    std::string s(size_t(t->GetTextLength()) + 1, '\0');
    t->GetText(s.data());
    s.resize(size_t(t->GetTextLength()));
    return s;
  }
  // Writes the points in the form in which the python reader prints them, so both can be compared
  // as strings: (0, 0) and (4000, 0) become "0 0 4000 0". No points give an empty string.
  static std::string Joined(const plat::Point* p, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(p[i].x) + " " + std::to_string(p[i].y);
    return s;
  }
};

// Sets the overlay's own values, checks the written bytes through the independent reader, then
// loads the same bytes into a second layer. An error made alike in writing and reading would pass
// the second half but not the first.
TEST_F(QonYBSText4Record, VersionFourBothWays) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::unique_ptr<Layer4> t = New();
  ASSERT_NE(t, nullptr);
  t->SetFaceName("IPAPGothic", 1);
  QonZTccb* pattern = NewImage();
  std::vector<uint32_t> px(24);
  // Gives all 24 pixels different colours, so a swapped row or column shows up. The largest addend
  // is 23 * 7777 = 178871, which stays below the top byte and leaves the opacity at 255.
  for (int i = 0; i < 24; ++i) px[size_t(i)] = 0xFF000000u | uint32_t(i * 7777);
  ASSERT_EQ(pattern->CopyBlocksFrom(QonZRect(0, 0, 6, 4), QonZRect(0, 0, 6, 4), px.data(), 6, 4), 0);
  t->SetFillMode(2);
  ASSERT_EQ(t->SetTexture(pattern), 1);
  t->SetMetal(1);
  t->GetMakerS()->style = 5;
  t->SetStoredValue(77);
  t->SetOversample(1);
  t->SetEdgeColour(0x0D0C0B0Au);
  ASSERT_EQ(t->SetText("Ab"), 0);
  const std::vector<uint8_t> data = Written(t.get(), 17);
  Seed("overlay-text", 2, data);
  auto f = Fields(Tool(dir, "read4", "{}", data));
  ASSERT_FALSE(f.empty());
  const std::vector<double> head = Numbers(f["head"]);
  ASSERT_EQ(head.size(), 5u);
  EXPECT_EQ(head[0], 4);
  EXPECT_EQ(head[1], 20);
  // The maker part starts exactly where the base part's text ends. PythonWrittenAndCutRecords
  // takes its maker offset from this same head number.
  EXPECT_EQ(Numbers(f["base.textEnd"])[0], head[2]);
  EXPECT_EQ(head[3], 144);
  EXPECT_GT(head[4], head[2]);
  EXPECT_EQ(f["textureAt"], "1");
  EXPECT_EQ(f["font.word104"], "3");
  EXPECT_EQ(f["font.zeros108"], "0 0 0 0");
  EXPECT_EQ(f["font.face"], "IPAPGothic");
  const QonYTextMakerS* m = t->GetMakerS();
  EXPECT_EQ(f["points"], Joined(m->GetPoints(), m->GetCount()));
  // The colour 0x0D0C0B0A is stored lowest byte first: 0x0A, 0x0B, 0x0C, 0x0D read as 10 11 12 13,
  // after a leading 0. Four different bytes make any change of order visible.
  EXPECT_EQ(f["edge"], "0 10 11 12 13");
  // A figure is six numbers in the record, so one figure gives 6 values and two give 12.
  EXPECT_EQ(Numbers(f["figures"]).size(), m->figures.size() * 6);
  EXPECT_EQ(f["fittedHeight"], std::to_string(m->fittedHeight));
  EXPECT_EQ(f["metal"], "1");
  EXPECT_EQ(f["style"], "5");
  EXPECT_EQ(f["storedValue"], "77");
  EXPECT_GT(Numbers(f["morpherBytes"])[0], 0);

  std::unique_ptr<Layer4> u = New();
  // Set to 1 before the read so that the 0 expected afterwards must come from the read. The
  // writing layer had 1 as well, so the value is reset and not taken from the record.
  u->SetOversample(1);
  ASSERT_EQ(ReadInto(u.get(), data), 0);
  EXPECT_EQ(Text(u.get()), "Ab");
  EXPECT_EQ(Joined(u->GetMakerS()->GetPoints(), u->GetMakerS()->GetCount()), f["points"]);
  EXPECT_EQ(u->GetMakerS()->figures, m->figures);
  EXPECT_EQ(u->IsMetal(), 1);
  EXPECT_EQ(u->GetMakerS()->style, 5);
  EXPECT_EQ(u->GetStoredValue(), 77);
  EXPECT_EQ(u->GetMakerS()->charSet, 1);
  EXPECT_EQ(u->GetOversample(), 0);
  EXPECT_EQ(u->GetEdgeColour(), 0x0D0C0B0Au);
  EXPECT_EQ(u->IsWholeRect(), 1) << "styles 4 to 7 set the switch";
  // Checked for null before the loop reads pixels from it. The loop compares with px, the source
  // array, and not with the pattern image.
  ASSERT_NE(u->GetTexture(), nullptr);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(Get(u->GetTexture(), x, y), px[size_t(y * 6 + x)]);
  // The pattern is still the test's to free after SetTexture. It goes back through the section it
  // came from, once the comparisons are done.
  pattern->GetSection()->DeleteTccb(pattern);
}

// Two parts share one record written by the layer. First its base part is joined to python-made
// overlay parts to test versions and faults, then the whole record is cut short at known places.
TEST_F(QonYBSText4Record, PythonWrittenAndCutRecords) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::unique_ptr<Layer4> s = New();
  ASSERT_EQ(s->SetText("Ab"), 0);
  // The scale of 2.0 is what tells the versions apart later: a version 1 record comes back with
  // 2.0 * 0.5 = 1.0, its layoutScale multiplied in, while version 4 keeps 2.0.
  ASSERT_EQ(s->SetPlacement(QonZScaleOffset(2.0, QonZPoint(5, 7)), nullptr), 0);
  const std::vector<uint8_t> own = Written(s.get(), 17);
  const std::vector<uint8_t> base = BasePart(own);
  const auto first = Fields(Tool(dir, "read4", "{}", own));
  // The morpher bytes are taken from the layer's own record and put into the JSON, so the
  // python-made records carry a block the layer itself wrote.
  const std::string morpher = first.at("morpherHex");
  // One rectangle of four points stands in for real glyphs. The last two numbers of its figure lie
  // one past the largest coordinates: 4000 + 1 and 3000 + 1.
  const std::string outline =
      R"("points": [[0, 0], [4000, 0], [4000, 3000], [0, 3000]], "types": [6, 2, 2, 3],
 "font": {"face": "IPAPGothic", "textRect": [0, 0, 200, 150], "colour": [9, 8, 7, 255]},
 "layout": {"lineHeight": 3000, "layoutScale": 0.5, "textRect": [0, 0, 200, 150], "refWidth": 4000, "refHeight": 3000},
 "figures": [[0, 3, 0, 0, 4001, 3001]], "lines": [[0, 0]], "morpher": ")" + morpher + "\"";
  // Metal and style are checked for each row, the scale only where the status is 0, so the failing
  // rows just hold 0 there. A metal byte of 2 is no error: the record loads, but as metal 0 with
  // style 1, and the stored style 6 is not taken up.
  struct Case {
    const char* name;
    std::string json;
    int16_t status;
    double scale;
    uint8_t metal;
    int32_t style;
  } cases[] = {
      {"version 1", "{\"version\": 1, " + outline + "}", 0, 1.0, 0, 1},
      {"version 4, metal style 6", "{\"metal\": 1, \"style\": 6, \"storedValue\": 9, " + outline + "}", 0, 2.0, 1, 6},
      {"metal byte 2", "{\"metal\": 2, \"style\": 6, " + outline + "}", 0, 2.0, 0, 1},
      {"font block of 143", "{\"fontSize\": 143, " + outline + "}", -10708, 0, 0, 1},
      {"version 5", "{\"version\": 5, " + outline + "}", -10708, 0, 0, 1},
      {"maker part beyond the chunk", "{\"makerOffset\": 99999, " + outline + "}", -10707, 0, 0, 1},
  };
  std::vector<ToolJob> jobs;
  for (const Case& c : cases) jobs.push_back({"write4", c.json, base});
  const std::vector<std::string> written = Tool(dir, jobs);
  // Results come back in job order and are matched to the cases by index, so a missing one has to
  // stop the test here before written[i] is used.
  ASSERT_EQ(written.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::unique_ptr<Layer4> r = New();
    r->SetOversample(1);
    EXPECT_EQ(ReadInto(r.get(), FromHex(written[i])), c.status);
    // Expected for refused records too, because the check stands before the skip: the read resets
    // this value whatever its outcome.
    EXPECT_EQ(r->GetOversample(), 0);
    EXPECT_EQ(r->IsMetal(), c.metal);
    EXPECT_EQ(r->GetMakerS()->style, c.style);
    if (c.status != 0) continue;
    EXPECT_EQ(Text(r.get()), "Ab");
    // The JSON colour [9, 8, 7, 255] is red, green, blue, opacity. In memory opacity is the top
    // byte, then red, green and blue, which gives 0xFF090807.
    EXPECT_EQ(r->GetTextColour(), 0xFF090807u);
    QonZScaleOffset p;
    r->GetPlacement(&p, nullptr);
    EXPECT_DOUBLE_EQ(p.GetScale(), c.scale);
  }

  // The own record cut at every field boundary fails the read.
  const auto n = int64_t(Numbers(first.at("points")).size() / 2);
  const auto m = int64_t(Numbers(first.at("figures")).size() / 6);
  const auto l = int64_t(Numbers(first.at("lines")).size() / 2);
  const int64_t maker = int64_t(Numbers(first.at("head"))[2]);
  // Adds up the sizes before the figures. Each point takes 9 bytes, split into a run of 8 per
  // point and a run of 1 per point. With n = 4 the sum is maker + 144 + 4 + 36 + 152 + 5 = maker +
  // 341.
  const int64_t figs = maker + 144 + 4 + 9 * n + 152 + 5;
  const int64_t morph = int64_t(Numbers(first.at("morpherAt"))[0]);
  // Holds the sum against the offset the reader found. For one figure and one line that is figs +
  // 4 + 24 + 4 + 8 = figs + 40. If the layout changes, the test stops here instead of cutting at
  // places that are no longer boundaries.
  ASSERT_EQ(morph, figs + 4 + 24 * m + 4 + 8 * l);
  // The early cuts count forward from the maker part, the last ones back from the end of the
  // record. The full size is not in the list, since an uncut record must load; the longest cut
  // lacks just one byte.
  const int64_t ends[] = {4,        20,       maker,    maker + 144, maker + 148, maker + 148 + 8 * n,
                          figs - 5, figs,     figs + 4, figs + 4 + 24 * m,       figs + 8 + 24 * m,
                          morph,    morph + 1, int64_t(own.size()) - 13, int64_t(own.size()) - 9,
                          int64_t(own.size()) - 8, int64_t(own.size()) - 4, int64_t(own.size()) - 1};
  for (int64_t cut : ends) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(own.begin(), own.begin() + cut);
    std::unique_ptr<Layer4> r = New();
    // Gives the reader an outline of its own first, so that a failed read which cleared or half
    // replaced it would be noticed.
    ASSERT_EQ(r->SetText("Zz"), 0);
    const std::string before = Joined(r->GetMakerS()->GetPoints(), r->GetMakerS()->GetCount());
    // Any status other than 0 will do, as the code depends on where the cut falls. What counts is
    // that the points stay as they were.
    EXPECT_NE(ReadInto(r.get(), part), 0);
    EXPECT_EQ(Joined(r->GetMakerS()->GetPoints(), r->GetMakerS()->GetCount()), before);
  }
}

// Inside this namespace the plain name now means the fixture. The class under test is reached
// through Layer4 or with a leading ::.
class QonYBSText4 : public TextLayerTest {};

TEST_F(QonYBSText4, ClipCornersAndFlatDrawing) {
  Layer4 t(NewImage());
  ASSERT_EQ(t.SetText("Ab"), 0);
  QonZRect r;
  t.GetRect(&r);
  const QonZScaleOffset q(0.5, QonZPoint(0, 0));
  // Drawing takes the destination rectangle and the transform separately, so the target is the
  // layer's rectangle put through the same q. A mismatch would cut off or shift the text.
  const QonZRect target = q.TransformRect(r);
  const std::vector<uint32_t> whole = Drawn(&t, target, q);
  EXPECT_GT(Inked(whole), 0);
  // Starts 100 units beyond the layer's right and bottom edges, so clip and text cannot overlap.
  // Drawing nothing is still a success with status 0; st starts at -1 to show that the 0 was
  // really set.
  t.SetClipRect(r.right + 100, r.bottom + 100, r.right + 200, r.bottom + 200);
  int16_t st = -1;
  const std::vector<uint32_t> none = Drawn(&t, target, q, &st, 0xFF404040u);
  EXPECT_EQ(st, 0);
  for (uint32_t v : none) ASSERT_EQ(v, 0xFF404040u) << "a clip outside draws nothing";
  uint32_t c = 5;
  // Here 0 means refused, not success. The getter returns 0 as well and leaves c at 5, which shows
  // that nothing was written for corner 4.
  EXPECT_EQ(t.SetCornerColour(4, 1), 0);
  EXPECT_EQ(t.GetCornerColour(4, &c), 0);
  EXPECT_EQ(c, 5u);
  EXPECT_FALSE(t.SetEdgeStyle(4));
  EXPECT_FALSE(t.IsMetalActive());
}

TEST_F(QonYBSText4, MetallicStylesAndTheirBackground) {
  struct Case {
    int32_t style;
    size_t copies;
  } cases[] = {{3, 0}, {5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    CountingLayer t(NewImage());
    ASSERT_EQ(t.SetText("Ab"), 0);
    t.SetMetal(1);
    t.GetMakerS()->style = c.style;
    // Metal is set for both rows, yet only style 5 reports active. Style 3 draws without asking
    // for a background copy, which the copy count below confirms.
    EXPECT_EQ(t.IsMetalActive(), c.style >= 4);
    QonZRect r;
    t.GetRect(&r);
    const QonZScaleOffset q(0.5, QonZPoint(0, 0));
    const QonZRect target = q.TransformRect(r);
    const std::vector<uint32_t> a = Drawn(&t, target, q, nullptr, 0xFF202020u);
    // Has to be checked before the second drawing, which would add another entry for style 5.
    ASSERT_EQ(t.copies.size(), c.copies);
    if (c.copies) {
      EXPECT_EQ(t.copies[0], target) << "the whole destination";
    }
    const std::vector<uint32_t> b = Drawn(&t, target, q, nullptr, 0xFF202020u);
    EXPECT_EQ(a, b) << "repeatable";
    int32_t drawn = 0;
    for (uint32_t v : a) drawn += v != 0xFF202020u;
    EXPECT_GT(drawn, 0) << "the relief changed the background";
  }
}

// Puts a red text directly under a metallic overlay and draws only the overlay. Red found in the
// image filled by RenderUnderlay can then only come from the object below.
TEST_F(QonYBSText4, TheBackgroundHoldsTheObjectsBelow) {
  QonZLayer layer;
  auto* below = new ::QonYBSText(NewImage());
  below->SetTextColour(0xFFFF0000u);  // red, opaque
  below->SetOversample(0);
  ASSERT_EQ(below->SetText("Ab"), 0);
  auto* top = new CountingLayer(NewImage());
  ASSERT_EQ(top->SetText("Ab"), 0);
  top->SetMetal(1);
  top->GetMakerS()->style = 5;
  ASSERT_EQ(layer.InsertElement(below, -2, nullptr, nullptr, false, 0), 0);
  ASSERT_EQ(layer.InsertElement(top, -2, nullptr, nullptr, false, 0), 0);
  // The copy depends on the stacking order, so the test makes sure that the two insertions left
  // the red text right beneath the overlay. Both objects are handed to the layer and not deleted
  // here.
  ASSERT_EQ(top->GetPrevElement(), below);
  QonZRect r;
  top->GetRect(&r);
  const QonZScaleOffset q(0.5, QonZPoint(0, 0));
  const std::vector<uint32_t> px = Drawn(top, q.TransformRect(r), q);
  // Exactly one copy was made, which also makes the index 0 used next valid.
  ASSERT_EQ(top->statuses.size(), 1u);
  EXPECT_EQ(top->statuses[0], 0);
  EXPECT_GT(top->underlayInk[0], 0) << "the red text below is in the background copy";
  EXPECT_GT(Inked(px), 0);
}

TEST_F(QonYBSText4, ReliefLiesWhereTheGlyphsAreOnBothPaths) {
  // Frames below 801 pixels are supersampled and zoomed, larger ones copied.
  struct Case {
    double scale;
    bool zoomed;
  } cases[] = {{0.5, true}, {20.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Layer4 t(NewImage());
    ASSERT_EQ(t.SetText("Ab"), 0);
    QonZRect r;
    t.GetRect(&r);
    const QonZScaleOffset q(c.scale, QonZPoint(0, 0));
    const QonZRect target = q.TransformRect(r);
    QonZRect draw;
    t.GetMakerS()->GetDrawRect(&draw);
    const QonZRect d = q.TransformRect(draw);
    // Confirms that the scale chosen for the row really lands on the intended side of the limit. A
    // draw rectangle of 1000 by 600 would be 500 wide at 0.5 and so zoomed, but 20000 wide at 20.0
    // and so copied.
    EXPECT_EQ(std::max(d.Width(), d.Height()) < 801, c.zoomed);
    const std::vector<uint32_t> flat = Drawn(&t, target, q);
    t.SetMetal(1);
    t.GetMakerS()->style = 1;
    QonYMetalPlacements& placed = QonYBSText4MetalPlacements();
    // The counters are shared and keep running from one drawing to the next, so their values are
    // noted first and only the difference is tested. The check comes before the repeated drawing
    // further down, which adds one more.
    const uint64_t zoomed = placed.zoomed, copied = placed.copied;
    const std::vector<uint32_t> metal = Drawn(&t, target, q);
    // The path taken, counted: one placement each drawing, zoomed or copied.
    EXPECT_EQ(placed.zoomed - zoomed, c.zoomed ? 1u : 0u);
    EXPECT_EQ(placed.copied - copied, c.zoomed ? 0u : 1u);
    // Repeatable: a second drawing has the same hash, which the flat
    // drawing's differs from.
    EXPECT_EQ(PixelHash(Drawn(&t, target, q)), PixelHash(metal));
    EXPECT_NE(PixelHash(flat), PixelHash(metal));
    // Finds the smallest rectangle around all pixels that are not fully clear. Right and bottom
    // are exclusive, so a single pixel at (3, 4) gives (3, 4, 4, 5). Without ink the inverted
    // start values remain and left is greater than right, which the check on m.left catches.
    auto box = [&](const std::vector<uint32_t>& px) {
      QonZRect b(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
      for (int32_t y = target.top, i = 0; y < target.bottom; ++y)
        for (int32_t x = target.left; x < target.right; ++x, ++i)
          if ((px[size_t(i)] >> 24) != 0)
            b = QonZRect(std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1));
      return b;
    };
    const QonZRect f = box(flat), m = box(metal);
    ASSERT_LT(m.left, m.right) << "the relief has ink";
    // The relief is laid out 2k + 1 working pixels smaller than the text.
    const int32_t slack = std::max(5, target.Height() / 16);
    EXPECT_NEAR(m.left, f.left, slack);
    EXPECT_NEAR(m.top, f.top, slack);
    EXPECT_NEAR(m.right, f.right, slack);
    EXPECT_NEAR(m.bottom, f.bottom, slack);
  }
}

// Each setter of the table returns 0 on success. The same calls on a QonYBSText2 must be refused,
// so the entries look at the kind of object they are given.
TEST_F(QonYBSText4, ServicesEntriesOfTheOverlay) {
  const DrawingObjectServices& s = GetDrawingObjectServices();
  std::unique_ptr<QonZBSBase> o(CreateBSText4Layer(nullptr, 4, nullptr, 0, 0, nullptr));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetObjectType(), 13);
  static const uint8_t white[4] = {255, 255, 255, 255};
  EXPECT_EQ(s.setMakerOption(o.get(), 0), 0);
  EXPECT_EQ(s.setTextFont(o.get(), "IPAPGothic", 480), 0);
  EXPECT_EQ(s.setTextColor(o.get(), white), 0);
  EXPECT_EQ(s.setMakerFlag(o.get(), 0, 0), 0);
  EXPECT_EQ(s.setText(o.get(), "12:34", 1), 0);
  auto* t = static_cast<Layer4*>(o.get());
  EXPECT_EQ(t->GetFaceName(), "IPAPGothic");
  uint8_t c[3] = {};
  ASSERT_EQ(s.getTextColor(o.get(), c), 0);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 255);
  EXPECT_EQ(c[2], 255);
  QonZRect r;
  t->GetRect(&r);
  const QonZScaleOffset q(0.5, QonZPoint(0, 0));
  EXPECT_GT(Inked(Drawn(t, q.TransformRect(r), q)), 0);
  QonYBSText2 other(NewImage());
  EXPECT_NE(s.setTextFont(&other, "IPAPGothic", 480), 0);
  EXPECT_NE(s.setMakerFlag(&other, 1, 0), 0);
}

}  // namespace

namespace {

// The display's caption path as the program runs it: the table the
// start-up installs (this fixture's set-up), no stand-ins. The caption is
// an overlay in the default face, flat, white 255, 255, 255, drawn with
// ink where its placement puts it; a second caption retexts the same one.
TEST_F(QonYBSText4, DisplayCaptionThroughTheInstalledServices) {
  const DrawingObjectServices& s = GetDrawingObjectServices();
  // Called on the class before the layer exists, so that prototypes kept from earlier tests play
  // no part in this caption.
  QonGLayer::ReleasePrototypes();
  QonGLayer layer;
  QonZScaleOffset place;
  ASSERT_EQ(place.SetIntOffset(1.5, QonZPoint(20, 30)), 0);
  ASSERT_EQ(layer.AppendText("12:34", &place, nullptr, 128), 0);
  ASSERT_EQ(layer.GetCount(), 1);
  QonZBSBase* e = nullptr;
  ASSERT_EQ(layer.GetTextElement(&e, false), 0);
  auto* t = dynamic_cast<Layer4*>(e);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetFaceName(), QonGLayer::kDefaultFont);
  EXPECT_EQ(t->GetTextColour(), 0xFF000000u);
  EXPECT_FALSE(t->IsMetal());
  // Filled with 9 so that the zeros below must come from the call. The caption's colour is opaque
  // black.
  uint8_t c[3] = {9, 9, 9};
  ASSERT_EQ(s.getTextColor(e, c), 0);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 0);
  QonZRect r;
  t->GetRect(&r);
  QonZScaleOffset placed;
  t->GetPlacement(&placed, nullptr);
  // Uses the placement read back from the element, not the one passed in, so the checks on left
  // and top test what the layer really stored.
  const QonZRect target = placed.TransformRect(r);
  ASSERT_FALSE(target.IsEmpty());
  EXPECT_GE(target.left, 20);
  EXPECT_GE(target.top, 30);
  const std::vector<uint32_t> px = Drawn(t, target, placed);
  // Dark ink where the glyphs are, clear elsewhere.
  int32_t ink = 0, clear = 0;
  for (uint32_t v : px) {
    // Counts pixels at least half opaque and exactly black. Fainter edge pixels fall into neither
    // count.
    ink += (v >> 24) >= 128 && (v & 0xFFFFFFu) == 0;
    clear += (v >> 24) == 0;
  }
  EXPECT_GT(ink, 20) << "the caption has dark ink";
  EXPECT_GT(clear, 20) << "between the glyphs the caption is clear";
  const auto textOf = [](QonYBSText* x) {
    std::string v(size_t(x->GetTextLength()) + 1, '\0');
    x->GetText(v.data());
    v.resize(size_t(x->GetTextLength()));
    return v;
  };
  // Copied before the second caption, because that one changes the text of the same object: the
  // count stays 1 and element 0 is still e.
  const std::string before = textOf(t);
  ASSERT_EQ(layer.AppendText("56:78", &place, nullptr, 128), 0);
  ASSERT_EQ(layer.GetCount(), 1);
  EXPECT_EQ(layer.GetElement(0), e);
  EXPECT_EQ(before, "12:34");
  EXPECT_EQ(textOf(t), "56:78");
}

TEST_F(QonYBSText4, WithoutItsMakerEveryOperationFails) {
  // The second maker is passed as null, while the plain QonYTextMaker2 is there. Operations must
  // report failure in their own way: a status, 0, false or a null clone.
  Layer4 t(NewImage(), std::unique_ptr<QonYTextMaker2>(new QonYTextMaker2()), nullptr);
  EXPECT_NE(t.SetText("Ab"), 0);
  EXPECT_NE(t.MakeOutline(1), 0);
  EXPECT_EQ(t.SetCornerColour(0, 1), 0);
  EXPECT_FALSE(t.SetEdgeStyle(1));
  EXPECT_FALSE(t.IsMetalActive());
  QonZTccb* image = NewImage();
  EXPECT_EQ(t.RenderText(image, QonZRect(0, 0, 8, 8), QonZScaleOffset()), -21002);
  image->GetSection()->DeleteTccb(image);
  // Two little-endian numbers, 4 and 20, the same values a valid version 4 record begins with.
  const std::vector<uint8_t> record = {4, 0, 0, 0, 20, 0, 0, 0};
  EXPECT_NE(ReadInto(&t, record), 0);
  EXPECT_EQ(t.Clone(), nullptr);
}

TEST_F(QonYBSText4, FlatInkMatchesThePlainTextLayer) {
  struct Case {
    const char* text;
    double scale;
  } cases[] = {{"Ab", 0.5}, {"Hello", 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Layer4 t(NewImage());
    ::QonYBSText plain(NewImage());
    // Both layers get the same settings through the base class, before SetText builds the outline,
    // so a difference in ink can only come from the layers themselves.
    for (QonYBSText* x : {static_cast<QonYBSText*>(&t), &plain}) {
      x->SetFaceName("IPAPGothic", 1);
      x->SetOversample(0);
      ASSERT_EQ(x->SetText(c.text), 0);
    }
    const QonZScaleOffset q(c.scale, QonZPoint(0, 0));
    QonZRect a, b;
    t.GetRect(&a);
    plain.GetRect(&b);
    // One target for both drawings: pixel i is then the same place in pa and pb, and neither text
    // is cut off by the other's smaller rectangle.
    const QonZRect target = q.TransformRect(a).UnionRect(q.TransformRect(b));
    const std::vector<uint32_t> pa = Drawn(&t, target, q), pb = Drawn(&plain, target, q);
    // Counts only pixels at least half opaque, so faint edge pixels do not widen the box. That is
    // what allows a tolerance of one pixel.
    auto ink = [&](const std::vector<uint32_t>& px) {
      QonZRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
      for (int32_t y = target.top, i = 0; y < target.bottom; ++y)
        for (int32_t x = target.left; x < target.right; ++x, ++i)
          if ((px[size_t(i)] >> 24) >= 128)
            box = QonZRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1));
      return box;
    };
    const QonZRect ia = ink(pa), ib = ink(pb);
    ASSERT_LT(ia.left, ia.right);
    EXPECT_NEAR(ia.left, ib.left, 1);
    EXPECT_NEAR(ia.top, ib.top, 1);
    EXPECT_NEAR(ia.right, ib.right, 1);
    EXPECT_NEAR(ia.bottom, ib.bottom, 1);
  }
}

}  // namespace
