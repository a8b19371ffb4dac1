// The stored-outline text layer: its record against the independent python3
// reader and writer (with and without a texture), the versions and places it
// accepts, clipping, the setters' refusals, copies, full-quality
// supersampling, and layer files through the loaders with the upgrade of
// plain text layers.
#include "QonBasicLibs/QonY/text/QonYBSText2.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/tests/QonYBSTextTestSupport.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_text_test;

namespace {

// The suite carries the class's name.
using Layer2 = ::QonYBSText2;

// Notes the oversample flag each drawing sees.
class SeeingLayer : public Layer2 {
public:
  using Layer2::Layer2;
  // Notes the flag before handing on to the base class, because it is the value in force during
  // the drawing that counts; after the render it is back at 0. The drawing itself is not changed.
  int16_t RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& q) override {
    seen.push_back(GetOversample());
    return Layer2::RenderText(image, rect, q);
  }
  // One entry for each RenderText call, in call order. It only grows, so a test that renders
  // several times has to clear it between passes.
  std::vector<int32_t> seen;
};

class QonYBSText2 : public TextLayerTest {
protected:
  // The buffer has one byte more than the text length for the closing zero, which the resize then
  // cuts off, so the result compares equal to a plain literal.
  static std::string Text(QonYBSText* t) {
    std::string s(size_t(t->GetTextLength()) + 1, '\0');
    t->GetText(s.data());
    s.resize(size_t(t->GetTextLength()));
    return s;
  }
  // An 8 x 6 image of distinct opaque pixels.
  static QonZTccb* Pattern() {
    QonZTccb* t = NewImage();
    std::vector<uint32_t> px(48);
    // The factor keeps all 48 values apart and the largest, 47 * 5171 + 77 = 243114, stays below
    // 24 bits, so the alpha byte remains 0xFF. A swapped or shifted pixel therefore shows up in a
    // comparison. The caller has to free the image through its section.
    for (int i = 0; i < 48; ++i) px[size_t(i)] = 0xFF000000u | uint32_t(i * 5171 + 77);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, 8, 6), QonZRect(0, 0, 8, 6), px.data(), 8, 6), 0);
    return t;
  }
  static std::vector<uint32_t> Pixels(QonZTccb* t) {
    QonZRect r;
    t->GetRect(&r);
    std::vector<uint32_t> px;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) px.push_back(Get(t, x, y));
    return px;
  }
  // The content rectangle drawn with q as placement.
  static QonZRect Target(QonYBSText* t, const QonZScaleOffset& q) {
    // The tests take this rectangle from one layer and draw both layers of a pair into it. The
    // pixel vectors then have the same size and compare index by index.
    QonZRect r;
    t->GetRect(&r);
    return q.TransformRect(r);
  }
  // Writes the points as x y pairs with single spaces, the form the python reader prints, so
  // outlines can be compared as strings.
  static std::string Joined(const std::vector<plat::Point>& pts) {
    std::ostringstream o;
    for (size_t i = 0; i < pts.size(); ++i) o << (i ? " " : "") << pts[i].x << ' ' << pts[i].y;
    return o.str();
  }
  const QonZScaleOffset q_{1.0, QonZPoint(0, 0)};
};

// Each variant is written once and the record is used twice: the python reader checks its bytes,
// and a second layer reads it and must draw the same pixels. The source layers are kept until
// then, since one tool run handles all records together.
TEST_F(QonYBSText2, RecordDecodesIndependentlyAndReadsBack) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  struct Variant {
    const char* name;
    int32_t fillMode;
    bool texture;
  } variants[] = {{"colour fill", 0, false}, {"texture fill", 2, true}, {"texture fill without texture", 2, false}};
  std::vector<std::unique_ptr<Layer2>> sources;
  std::vector<ToolJob> jobs;
  std::vector<std::vector<uint8_t>> records;
  QonZTccb* pattern = Pattern();
  for (const Variant& v : variants) {
    auto t = std::make_unique<Layer2>(NewImage());
    t->SetFaceName("IPAPGothic", 0);
    t->SetTextColour(0xFF102030u);
    t->SetFillMode(v.fillMode);
    if (v.texture) {
      EXPECT_EQ(t->SetTexture(pattern), 1);
    }
    EXPECT_TRUE(t->SetEdgeStyle(2));
    t->SetEdgeColour(0x04030201u);
    EXPECT_EQ(t->SetText("Ab"), 0);
    records.push_back(Written(t.get(), 9));
    Seed(std::string("stored-outline-") + std::to_string(v.fillMode) + (v.texture ? "-texture" : ""), 1,
         records.back());
    jobs.push_back({"read2", "{}", records.back()});
    sources.push_back(std::move(t));
  }
  const std::vector<std::string> out = Tool(dir, jobs);
  // The results come back in the order of the jobs, one for each, and the loop below indexes them
  // alongside the variants and sources. A tool that failed would leave fewer, so the count is
  // asserted first.
  ASSERT_EQ(out.size(), std::size(variants)) << "the python reader ran";
  for (size_t i = 0; i < std::size(variants); ++i) {
    const Variant& v = variants[i];
    SCOPED_TRACE(v.name);
    Layer2* t = sources[i].get();
    const QonYTextMaker2* m = t->GetMaker();
    auto f = Fields(out[i]);
    // The five head words are the version, the head size, the offset of the outline part, the size
    // of the font record and the offset of the texture, which is 0 when none is stored.
    const std::vector<double> head = Numbers(f["head"]);
    ASSERT_EQ(head.size(), 5u);
    EXPECT_EQ(head[0], 2);
    EXPECT_EQ(head[1], 20);
    EXPECT_EQ(Numbers(f["base.textEnd"])[0], head[2]) << "the outline part follows the base part";
    EXPECT_EQ(head[3], 144);
    EXPECT_EQ(head[4] != 0, v.texture) << "a texture is stored only for the texture fill with a texture";
    if (v.texture) {
      EXPECT_EQ(f["textureAt"], "1") << "the texture follows the edge bytes";
      const std::vector<double> th = Numbers(f["textureHead"]);
      ASSERT_GE(th.size(), 2u);
      EXPECT_EQ(th[0], 1) << "tile stream version";
      EXPECT_EQ(th[1], 4) << "pixel size";
    }
    EXPECT_EQ(f["base.text"], "Ab");
    // The text colour 0xFF102030 is stored as separate bytes with alpha last: 0x10, 0x20, 0x30 are
    // 16, 32, 48, then 255.
    EXPECT_EQ(f["font.colour"], "16 32 48 255");
    EXPECT_EQ(f["font.face"], "IPAPGothic");
    EXPECT_EQ(f["points"], Joined(m->pathPoints));
    EXPECT_EQ(Numbers(f["types"]).size(), m->pathTypes.size());
    EXPECT_EQ(f["layout.fillMode"], std::to_string(v.fillMode));
    EXPECT_EQ(f["layout.designHeight"], std::to_string(m->designHeight));
    // The style comes first, then the colour from its lowest byte up, so 0x04030201 reads as 1 2 3
    // 4. Four different bytes make a wrong order visible.
    EXPECT_EQ(f["edge"], "2 1 2 3 4");
    EXPECT_EQ(Numbers(f["figures"]).size(), m->figures.size() * 6);
    std::ostringstream lines;
    for (size_t k = 0; k < m->figureLines.size(); ++k)
      lines << (k ? " " : "") << m->figureLines[k].first << ' ' << m->figureLines[k].last;
    EXPECT_EQ(f["lines"], lines.str());
    EXPECT_EQ(f["figureEndsRecord"], "1");

    Layer2 u(NewImage());
    // Set to 1 so that the 0 expected after reading proves that the read resets the flag and does
    // not merely leave a default.
    u.SetOversample(1);
    ASSERT_EQ(ReadInto(&u, records[i]), 0);
    EXPECT_EQ(Text(&u), "Ab");
    EXPECT_EQ(u.GetMaker()->pathPoints, m->pathPoints);
    EXPECT_EQ(u.GetMaker()->figureLines, m->figureLines);
    EXPECT_EQ(u.GetEdgeStyle(), 2);
    EXPECT_EQ(u.GetEdgeColour(), 0x04030201u);
    EXPECT_EQ(u.GetAutoRebuild(), 1);
    EXPECT_EQ(u.GetOversample(), 0);
    EXPECT_EQ(u.GetMaker()->charSet, 1);
    ASSERT_EQ(u.GetTexture() != nullptr, v.texture);
    if (v.texture) {
      // The layer must have built an image of its own from the record; equal pixels at a different
      // address show that.
      EXPECT_NE(u.GetTexture(), pattern);
      EXPECT_EQ(Pixels(u.GetTexture()), Pixels(pattern)) << "pixel for pixel";
    }
    const QonZRect target = Target(t, q_);
    const std::vector<uint32_t> a = Drawn(t, target, q_), b = Drawn(&u, target, q_);
    // Two blank drawings would also be equal, so the comparison below means something only when
    // ink is present.
    EXPECT_GT(Inked(b), 0);
    EXPECT_EQ(a, b);
    if (v.fillMode == 2 && !v.texture) {
      // Without its texture the text is drawn in the text colour.
      for (uint32_t px : b)
        if (px >> 24) {
          // Alpha is masked out because pixels on the edge of a glyph are only partly covered. The
          // colour bytes must still be the full text colour, as they are not scaled by alpha.
          ASSERT_EQ(px & 0xFFFFFFu, 0x102030u);
        }
    }
  }
  pattern->GetSection()->DeleteTccb(pattern);
}

TEST_F(QonYBSText2, PythonWrittenRecordsByVersionAndPlace) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  Layer2 s(NewImage());
  ASSERT_EQ(s.SetText("Ab"), 0);
  // A placement other than the default tells the versions apart: versions 2 and 3 bring back the
  // scale 2.0, while version 1 is expected to give 1.0.
  ASSERT_EQ(s.SetPlacement(QonZScaleOffset(2.0, QonZPoint(5, 7)), nullptr), 0);
  const std::vector<uint8_t> base = BasePart(Written(&s, 9));
  // A stored outline no build makes: one square.
  const std::string outline =
      R"("points": [[0, 0], [4000, 0], [4000, 3000], [0, 3000]], "types": [6, 2, 2, 3],
 "font": {"face": "IPAPGothic", "textRect": [0, 0, 200, 150], "oversample": 1, "colour": [9, 8, 7, 255]},
 "layout": {"lineHeight": 3000, "designHeight": 3600, "layoutScale": 0.5, "textRect": [0, 0, 200, 150],
            "pathWidth": 4000, "pathHeight": 3000, "refWidth": 4000, "refHeight": 3000},
 "edge": [3, 10, 20, 30, 40], "figures": [[0, 3, 0, 0, 4001, 3001]], "lines": [[0, 0]])";
  const std::string square = "0 0 4000 0 4000 3000 0 3000";
  // An unknown version or font record size is answered with -10708, an offset or length that does
  // not fit with -10707. Version 1 succeeds despite the texture offset of 12345, as that word has
  // no meaning there. The scale matters only where the status is 0.
  struct Case {
    const char* name;
    std::string json;
    size_t cut;  // bytes left off the end
    int16_t status;
    double scale;
    bool rebuilt;
  } cases[] = {
      {"version 1 (texture offset not read)", "{\"version\": 1, \"textureOffset\": 12345, " + outline + "}", 0, 0,
       1.0, false},
      {"version 2", "{\"version\": 2, " + outline + "}", 0, 0, 2.0, false},
      {"version 3", "{\"version\": 3, " + outline + "}", 0, 0, 2.0, true},
      {"version 4", "{\"version\": 4, " + outline + "}", 0, -10708, 0, false},
      {"font record of 143", "{\"fontSize\": 143, " + outline + "}", 0, -10708, 0, false},
      {"outline inside the head", "{\"outlineOffset\": 10, " + outline + "}", 0, -10707, 0, false},
      {"outline beyond the chunk", "{\"outlineOffset\": 99999, " + outline + "}", 0, -10707, 0, false},
      {"texture inside the head", "{\"textureOffset\": 12, " + outline + "}", 0, -10707, 0, false},
      {"figure part cut", "{" + outline + "}", 4, -10707, 0, false},
      {"outline part cut", "{" + outline + "}", 200, -10707, 0, false},
  };
  std::vector<ToolJob> jobs;
  for (const Case& c : cases) jobs.push_back({"write2", c.json, base});
  const std::vector<std::string> written = Tool(dir, jobs);
  ASSERT_EQ(written.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> record = FromHex(written[i]);
    // Guards the subtraction below, which would wrap if the cut were longer than the record, and
    // makes sure that a cut removes bytes of the outline part and leaves the base part whole.
    ASSERT_GT(record.size(), base.size() + c.cut);
    record.resize(record.size() - c.cut);
    Layer2 r(NewImage());
    // The layer gets a text and an outline of its own first. A refused read has to leave both
    // alone, which an empty layer could not show.
    ASSERT_EQ(r.SetText("Zz"), 0);
    r.SetOversample(1);
    const std::vector<plat::Point> own = r.GetMaker()->pathPoints;
    EXPECT_EQ(ReadInto(&r, record), c.status);
    EXPECT_EQ(r.GetOversample(), 0) << "on every path";
    if (c.status != 0) {
      EXPECT_EQ(r.GetMaker()->pathPoints, own) << "the outline is as it was";
      EXPECT_EQ(r.GetEdgeStyle(), 0);
      EXPECT_EQ(Text(&r), "Zz");
      continue;
    }
    EXPECT_EQ(r.GetAutoRebuild(), 1);
    EXPECT_EQ(Text(&r), "Ab");
    EXPECT_EQ(r.GetEdgeStyle(), 3);
    // The edge bytes 10, 20, 30, 40 fill the word from the bottom: 40 is 0x28 on top and 10 is
    // 0x0A at the end. The text colour 9, 8, 7, 255 goes the other way, with 9 in the third byte
    // and 255 as alpha.
    EXPECT_EQ(r.GetEdgeColour(), 0x281E140Au);
    EXPECT_EQ(r.GetTextColour(), 0xFF090807u);
    EXPECT_EQ(Joined(r.GetMaker()->pathPoints) == square, !c.rebuilt);
    QonZScaleOffset p;
    r.GetPlacement(&p, nullptr);
    EXPECT_DOUBLE_EQ(p.GetScale(), c.scale);
  }
}

TEST_F(QonYBSText2, ClipRectangleLimitsTheDrawing) {
  Layer2 t(NewImage());
  ASSERT_EQ(t.SetText("Ab"), 0);
  const QonZRect target = Target(&t, q_);
  const std::vector<uint32_t> whole = Drawn(&t, target, q_);
  ASSERT_GT(Inked(whole), 0);
  QonZRect r;
  t.GetRect(&r);
  struct Case {
    const char* name;
    QonZRect clip;  // object coordinates
  } cases[] = {
      {"none", QonZRect()},
      {"left half", QonZRect(r.left - 100, r.top - 100, (r.left + r.right) / 2, r.bottom + 100)},
      {"inner box", QonZRect(r.left + r.Width() / 4, r.top + r.Height() / 4, r.right - r.Width() / 4,
                             r.bottom - r.Height() / 4)},
      {"outside", QonZRect(r.right + 1000, r.bottom + 1000, r.right + 2000, r.bottom + 2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clip is given in object coordinates and has to go through the same placement as the
    // content. The same layer is used for all cases, so each call replaces the clip before it.
    t.SetClipRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
    int16_t st = -1;
    const std::vector<uint32_t> px = Drawn(&t, target, q_, &st, 0xFF808080u);
    EXPECT_EQ(st, 0);
    QonZRect k = q_.TransformRect(c.clip);
    // An empty clip rectangle means no clipping, so the whole target is expected. The test for
    // emptiness must come before the intersection: the "outside" clip is not empty itself, only
    // its overlap with the target is, and it must hide everything.
    if (k.IsEmpty()) k = target;
    else k.Intersect(target);
    int32_t inside = 0;
    for (int32_t y = target.top, i = 0; y < target.bottom; ++y) {
      for (int32_t x = target.left; x < target.right; ++x, ++i) {
        const bool in = x >= k.left && x < k.right && y >= k.top && y < k.bottom;
        if (in) {
          ++inside;
          ASSERT_EQ(px[size_t(i)], whole[size_t(i)]) << x << ", " << y;
        } else {
          ASSERT_EQ(px[size_t(i)], 0u) << "transparent outside the clip: " << x << ", " << y;
        }
      }
    }
    if (std::string(c.name) == "outside") {
      EXPECT_EQ(inside, 0);
    }
  }
}

TEST_F(QonYBSText2, SettersRefuseAndCopiesAreIndependent) {
  Layer2 t(NewImage());
  EXPECT_EQ(t.GetObjectType(), 9);
  EXPECT_FALSE(t.SetEdgeStyle(4));
  EXPECT_EQ(t.GetEdgeStyle(), 0);
  EXPECT_TRUE(t.SetEdgeStyle(3));
  // Only indices 0 to 3 are corners. A refused read must also leave the out argument alone, which
  // is why it starts as 7 and is expected to be 7 still for -1 and 4.
  struct Corner {
    int32_t index;
    int32_t answer;
  } corners[] = {{-1, 0}, {0, 1}, {3, 1}, {4, 0}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.index);
    uint32_t got = 7;
    EXPECT_EQ(t.SetCornerColour(c.index, 0x11223344u), c.answer);
    EXPECT_EQ(t.GetCornerColour(c.index, &got), c.answer);
    EXPECT_EQ(got, c.answer ? 0x11223344u : 7u);
  }
  EXPECT_EQ(t.SetTexture(nullptr), 0);
  QonZTccb* pattern = Pattern();
  ASSERT_EQ(t.SetTexture(pattern), 1);
  t.SetFillMode(2);
  t.SetShape(3);
  t.SetEdgeColour(0x01020304u);
  t.SetClipRect(1, 2, 300, 400);
  ASSERT_EQ(t.SetText("Ab"), 0);
  std::unique_ptr<QonZBSBase> c(t.Clone());
  ASSERT_NE(c, nullptr);
  auto* u = dynamic_cast<Layer2*>(c.get());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetClipRect(), QonZRect(1, 2, 300, 400));
  EXPECT_EQ(u->GetEdgeStyle(), 3);
  EXPECT_EQ(u->GetEdgeColour(), 0x01020304u);
  EXPECT_EQ(u->GetShape(), 3);
  EXPECT_EQ(u->GetMaker()->pathPoints, t.GetMaker()->pathPoints);
  ASSERT_NE(u->GetTexture(), nullptr);
  EXPECT_NE(u->GetTexture(), t.GetTexture()) << "its own duplicate";
  const std::vector<uint32_t> texels = Pixels(pattern);
  QonZTccb* other = NewImage();
  // Giving the original another texture must not reach the clone. If the two shared one image, the
  // clone's texels would be gone or changed at this point.
  ASSERT_EQ(t.SetTexture(other), 1);  // the original lets its duplicate go
  EXPECT_EQ(Pixels(u->GetTexture()), texels);
  other->GetSection()->DeleteTccb(other);
  pattern->GetSection()->DeleteTccb(pattern);
}

TEST_F(QonYBSText2, SupersamplesOnlyAtFullQuality) {
  SeeingLayer t(NewImage());
  ASSERT_EQ(t.SetText("Ab"), 0);
  QonZList results;
  // The oversample flag is expected only when BeginRender gets 1 and the primary profile is not
  // forced; forcing it turns supersampling off even with that flag.
  struct Pass {
    uint8_t flag;
    bool forcePrimary;
    int32_t seen;
  } passes[] = {{0, false, 0}, {1, false, 1}, {1, true, 0}};
  for (const Pass& p : passes) {
    SCOPED_TRACE(testing::Message() << int(p.flag) << p.forcePrimary);
    t.seen.clear();
    // The cache is dropped so that each pass draws afresh. A pass served without drawing would
    // leave seen empty, and the assertion after the render would stop the test.
    t.DisposeCache();
    if (p.forcePrimary) t.ForcePrimaryProfile();
    ASSERT_EQ(t.BeginRender(p.flag), 0);
    ASSERT_EQ(t.Render(&results, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
    t.EndRender();
    results.DeleteAll();
    // Called in all passes, also in those that did not force the profile, so that no state is
    // carried into the next one.
    t.ReleasePrimaryProfile();
    ASSERT_FALSE(t.seen.empty());
    for (int32_t s : t.seen) EXPECT_EQ(s, p.seen);
    EXPECT_EQ(t.GetOversample(), 0) << "restored";
  }
}

TEST_F(QonYBSText2, LayerFilesThroughTheLoadersAndTheUpgrade) {
  QonYBSText a(NewImage());
  a.SetTextColour(0xFF3366CCu);
  ASSERT_EQ(a.SetText("Ab"), 0);
  Layer2 b(NewImage());
  QonZTccb* pattern = Pattern();
  ASSERT_EQ(b.SetTexture(pattern), 1);
  b.SetFillMode(2);
  ASSERT_EQ(b.SetText("Cd"), 0);
  ASSERT_EQ(b.SetPlacement(QonZScaleOffset(1.0, QonZPoint(3000, 0)), nullptr), 0);
  const std::string path = dir + "/texts.qlf";
  {
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(QonZLayer::kChunkHeader, 0), 0);
    uint8_t header[QonZLayer::kHeaderSize] = {};
    const int32_t fields[7] = {1, 0, 0, -2, 0, 1000, 2};
    for (int i = 0; i < 7; ++i) QonZFileFormat::PutUInt32(header + 4 * i, uint32_t(fields[i]));
    ASSERT_EQ(f.WriteData(header, sizeof header), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    // The chunk number selects the class on loading and is not the object type throughout: the
    // plain text layer goes in chunk 3 though its type is 2, while the outline layer uses 9 for
    // both. The order of the chunks is the order of the elements in the loaded layer.
    ASSERT_EQ(f.BeginChunk(3, 0), 0);
    ASSERT_EQ(a.WriteTo(&f, 0, 0, 0, 0, false), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.BeginChunk(9, 0), 0);
    ASSERT_EQ(b.WriteTo(&f, 0, 0, 0, 0, false), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    // The file has to be closed before the loader opens it by path in the loop below.
    ASSERT_EQ(f.Close(), 0);
  }
  QonZRect ra, rb;
  a.GetRect(&ra);
  b.GetRect(&rb);
  const QonZRect ta = q_.TransformRect(ra), tb = q_.TransformRect(rb);
  const std::vector<uint32_t> pa = Drawn(&a, ta, q_), pb = Drawn(&b, tb, q_);
  ASSERT_GT(Inked(pa), 0);
  ASSERT_GT(Inked(pb), 0);
  for (bool convert : {false, true}) {
    SCOPED_TRACE(convert ? "upgraded" : "as stored");
    std::unique_ptr<QonZLayer> l(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                                                    false, false, false, false, convert, nullptr));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->GetCount(), 2);
    // The outline class derives from the plain text class, so this cast succeeds with and without
    // the upgrade. The object type below is what tells the two apart.
    auto* la = dynamic_cast<QonYBSText*>(l->GetElement(0));
    auto* lb = dynamic_cast<Layer2*>(l->GetElement(1));
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(la->GetObjectType(), convert ? 9 : 2);
    EXPECT_EQ(Text(la), "Ab");
    EXPECT_EQ(la->GetTextColour(), 0xFF3366CCu);
    // An upgraded layer draws at full quality as the plain one did.
    if (convert) la->SetOversample(a.GetOversample());
    // Both loaded layers are drawn into the rectangles of the originals, so a change of position
    // shows up as well as a change of pixels.
    EXPECT_EQ(Drawn(la, ta, q_), pa);
    EXPECT_EQ(Drawn(lb, tb, q_), pb);
    ASSERT_NE(lb->GetTexture(), nullptr);
    EXPECT_EQ(Pixels(lb->GetTexture()), Pixels(pattern));
  }
  pattern->GetSection()->DeleteTccb(pattern);
}

}  // namespace
