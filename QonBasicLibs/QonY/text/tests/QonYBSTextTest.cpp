// The plain text layer: its record against an independent python3 reader
// and writer, the versions and places it accepts, the forwarders with their
// edge values, and when the outline is rebuilt.
#include "QonBasicLibs/QonY/text/QonYBSText.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <memory>
#include <iterator>
#include <cmath>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/tests/QonYBSTextTestSupport.h"
#include "QonBasicLibs/drawing/DrawingObjectFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_text_test;

namespace {

// The suite carries the class's name.
using Layer = ::QonYBSText;


// From here on the plain name means this fixture, so the tests name the class under test as Layer.
class QonYBSText : public TextLayerTest {
protected:
  std::string Text(Layer* t) {
    std::string s(size_t(t->GetTextLength()) + 1, '\0');
    t->GetText(s.data());
    s.resize(size_t(t->GetTextLength()));
    return s;
  }
};

// Goes round in three steps: the layer writes its record, python decodes it without using the
// layer's code, and a second layer loads it and must draw the same pixels.
TEST_F(QonYBSText, RecordDecodesIndependentlyAndReadsBackToTheSamePixels) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  Layer t(NewImage());
  t.SetFaceName("IPAPGothic", 0);
  t.SetTextColour(0xFF0A141Eu);  // B 0x1E, G 0x14, R 0x0A
  t.SetBold(true);
  // The false flags leave the outline unbuilt for now. SetText further down builds it once with
  // weight, alignment and angle all in place.
  t.SetAlignment(1, false);
  t.SetAngle(12.5, false);
  t.SetOutlineColour(0x04030201u);
  ASSERT_EQ(t.SetText("Ab"), 0);
  const std::vector<uint8_t> data = Written(&t);
  Seed("text-layer", 0, data);
  auto f = Fields(Tool(dir, "read1", "{}", data));
  ASSERT_FALSE(f.empty()) << "the python reader ran";
  const std::vector<double> head = Numbers(f["head"]);
  ASSERT_EQ(head.size(), 5u);
  EXPECT_EQ(head[0], 2);
  EXPECT_EQ(head[1], 20);
  EXPECT_GT(head[2], 20 + 16);
  EXPECT_EQ(head[3], 144);
  EXPECT_EQ(head[4], 0);
  EXPECT_EQ(f["fontEndsRecord"], "1");
  EXPECT_EQ(f["base.version"], "1");
  EXPECT_EQ(f["base.text"], "Ab");
  EXPECT_EQ(Numbers(f["base.textEnd"])[0], head[2]) << "the font record follows the base part";
  EXPECT_EQ(f["font.colour"], "10 20 30 255") << "stored red, green, blue, opacity";
  // The colour 0x04030201 has opacity 4, red 3, green 2 and blue 1 from the top byte down. The
  // record holds red, green, blue, opacity, hence 3 2 1 4.
  EXPECT_EQ(f["font.outlineColour"], "3 2 1 4");
  EXPECT_EQ(f["font.weight"], "700");
  EXPECT_EQ(f["font.face"], "IPAPGothic");
  EXPECT_EQ(f["font.alignment"], "1");
  EXPECT_EQ(f["font.angle"], "12.5");

  Layer u(NewImage());
  ASSERT_EQ(ReadInto(&u, data), 0);
  EXPECT_EQ(Text(&u), "Ab");
  EXPECT_EQ(u.GetTextColour(), t.GetTextColour());
  EXPECT_TRUE(u.IsBold());
  EXPECT_EQ(u.GetAngle(), 12.5);
  EXPECT_EQ(u.GetAlignment(), 1);
  EXPECT_EQ(u.GetMaker()->charSet, 1) << "a loaded layer's outline font takes the default character set";
  QonZRect r;
  t.GetPlacedRect(&r, nullptr);
  ASSERT_FALSE(r.IsEmpty());
  const QonZScaleOffset q(0.05, QonZPoint(0, 0));
  const QonZRect target = q.TransformRect(r);
  // Both layers are drawn into the rectangle of the first, so a second layer that came back moved
  // or resized would differ in pixels. The ink check that follows keeps two blank drawings from
  // passing as equal.
  const std::vector<uint32_t> a = Drawn(&t, target, q), b = Drawn(&u, target, q);
  EXPECT_GT(Inked(a), 0);
  EXPECT_EQ(a, b);
}

TEST_F(QonYBSText, PythonWrittenRecordsByVersionAndPlace) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // A line too wide for the outline limit: the build shrinks the font, so
  // layoutScale differs from 1.
  const std::string text(40, 'W');
  Layer s(NewImage());
  // Only the base part of this layer's record is used, so the text of 40 letters and the placement
  // of 2.0 at (5, 7) come from here and the font record from python.
  ASSERT_EQ(s.SetText(text.c_str()), 0);
  ASSERT_EQ(s.SetPlacement(QonZScaleOffset(2.0, QonZPoint(5, 7)), nullptr), 0);
  const std::vector<uint8_t> base = BasePart(Written(&s));
  const std::string font =
      R"("font": {"face": "IPAPGothic", "height": 480, "weight": 700, "colour": [200, 100, 50, 255], "angle": 10.0})";
  // The flags scaled and angleTaken matter only where the status is 0. A wrong version gives
  // -10708; an offset or length that does not fit the chunk gives -10707. A font record of 100
  // bytes is accepted, but it ends before the angle.
  struct Case {
    const char* name;
    std::string json;
    int16_t status;
    bool scaled;
    bool angleTaken;
  } cases[] = {
      {"version 1", "{\"version\": 1, " + font + "}", 0, true, true},
      {"version 2", "{\"version\": 2, " + font + "}", 0, false, true},
      {"version 0", "{\"version\": 0, " + font + "}", -10708, false, false},
      {"version 3", "{\"version\": 3, " + font + "}", -10708, false, false},
      {"font record inside the head", "{\"fontOffset\": 12, " + font + "}", -10707, false, false},
      {"font record beyond the chunk", "{\"fontOffset\": 100000, " + font + "}", -10707, false, false},
      {"font record cut by the chunk", "{\"fontBytes\": 100, " + font + "}", -10707, false, false},
      {"base part inside the head", "{\"headSize\": 8, " + font + "}", -10707, false, false},
      {"short font record", "{\"fontSize\": 100, \"fontBytes\": 100, " + font + "}", 0, false, false},
  };
  std::vector<ToolJob> jobs;
  for (const Case& c : cases) jobs.push_back({"write1", c.json, base});
  const std::vector<std::string> written = Tool(dir, jobs);
  ASSERT_EQ(written.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> record = FromHex(written[i]);
    ASSERT_GT(record.size(), base.size());
    Layer r(NewImage());
    // Angle and colour are set to values no record here holds, so it is clear afterwards whether a
    // value came from the record (10.0) or was left alone (33.0).
    r.SetAngle(33.0, false);
    r.SetTextColour(0xFF010203u);
    // A full copy of the maker, taken before the read, for the refused records to be compared
    // with.
    const QonYTextMaker2 before(*r.GetMaker());
    EXPECT_EQ(ReadInto(&r, record), c.status);
    if (c.status != 0) {
      // The maker is as it was.
      EXPECT_EQ(r.GetMaker()->logFont, before.logFont);
      EXPECT_EQ(r.GetAngle(), 33.0);
      EXPECT_EQ(r.GetTextColour(), 0xFF010203u);
      EXPECT_EQ(r.GetMaker()->heightMode, before.heightMode);
      EXPECT_EQ(r.GetTextLength(), 0);
      continue;
    }
    EXPECT_EQ(Text(&r), text);
    EXPECT_TRUE(r.IsBold());
    // The stored 200, 100, 50 with opacity 255 are 0xC8, 0x64, 0x32 under 0xFF.
    EXPECT_EQ(r.GetTextColour(), 0xFFC86432u);
    EXPECT_EQ(r.GetMaker()->charSet, 1);
    // Fields the short record does not hold keep the reader's values.
    EXPECT_EQ(r.GetAngle(), c.angleTaken ? 10.0 : 33.0);
    const double layoutScale = r.GetMaker()->layoutScale;
    // Without a scale clearly below 1 the next check could not tell the versions apart. At 0.5,
    // version 1 would give 2.0 * 0.5 = 1.0 and version 2 would keep 2.0.
    ASSERT_LT(layoutScale, 0.99);
    QonZScaleOffset p;
    r.GetPlacement(&p, nullptr);
    EXPECT_DOUBLE_EQ(p.GetScale(), c.scaled ? 2.0 * layoutScale : 2.0);
    EXPECT_EQ(p.GetOffset().x, 5);
    EXPECT_EQ(p.GetOffset().y, 7);
  }
}

TEST_F(QonYBSText, ForwardersAndTheirEdgeValues) {
  Layer t(NewImage());
  struct Weight {
    int32_t weight;
    bool bold;
  } weights[] = {{600, false}, {700, true}, {800, false}, {400, false}};
  for (const Weight& w : weights) {
    // Written straight into the font, past SetBold. Only exactly 700 counts as bold; 800 does not.
    t.GetMaker()->logFont.weight = w.weight;
    EXPECT_EQ(t.IsBold(), w.bold) << w.weight;
  }
  EXPECT_EQ(t.GetLineSpacing(), INT32_MIN) << "before the first build";
  t.SetLayoutRectD(0.9, 1.9, 10.5, -0.5);
  // The whole-number rectangle is cut towards zero: 1.9 becomes 1 and -0.5 becomes 0, not -1. The
  // doubles are kept beside it and come back unrounded.
  EXPECT_EQ(t.GetMaker()->layoutRect, QonZRect(0, 1, 10, 0));
  EXPECT_EQ(t.GetMaker()->layoutRectSet, 0);
  double d[4];
  t.GetLayoutRectD(d);
  EXPECT_EQ(d[0], 0.9);
  EXPECT_EQ(d[3], -0.5);
  t.SetLayoutRect(0, 0, 0, 0);
  // SetLayoutRect turns the switch on even for an all-zero rectangle.
  EXPECT_EQ(t.GetMaker()->layoutRectSet, 1);

  t.SetFaceName("IPAPGothic", 0);
  std::snprintf(t.GetMaker()->requestedFace, sizeof t.GetMaker()->requestedFace, "Asked Face");
  t.SetFaceSubstituted(1);
  // The requested name is given out only while the substituted flag is set; otherwise the layer
  // answers with the face in use.
  EXPECT_EQ(t.GetRequestedFaceName(), "Asked Face");
  t.SetFaceSubstituted(0);
  EXPECT_EQ(t.GetRequestedFaceName(), "IPAPGothic");

  ASSERT_EQ(t.SetText("Ag"), 0);
  const QonYTextMaker2* m = t.GetMaker();
  ASSERT_GT(m->fittedHeight, 0);
  // Line height over fitted height in units of 1/360, rounded up: 1200 over 1000 gives 432. Taking
  // off 1e-10 keeps a product that rounding error put just above 432 from becoming 433.
  EXPECT_EQ(t.GetLineSpacing(), int32_t(std::ceil(double(m->lineHeight) / m->fittedHeight * 360 - 1e-10)));

  // The font size sets the placement and keeps the placed rectangle.
  t.SetLayoutRect(0, 0, 0, 0);
  ASSERT_EQ(t.SetPlacement(QonZScaleOffset(1.0, QonZPoint(100, 50)), nullptr), 0);
  t.SetLayoutRectD(0, 0, 0, 0);
  QonZRect placed;
  t.GetPlacedRect(&placed, nullptr);
  ASSERT_FALSE(placed.IsEmpty());
  // The scale is the height divided by 7200: 3600 gives 0.5 and 14400 gives 2.0. Height 0 gives
  // 1.0 and is still reported back as 0.
  struct Size {
    int32_t height;
    double scale;
  } sizes[] = {{3600, 0.5}, {14400, 2.0}, {0, 1.0}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.height);
    t.SetFontSize(0, s.height);
    QonZScaleOffset p;
    t.GetPlacement(&p, nullptr);
    EXPECT_EQ(p.GetScale(), s.scale);
    EXPECT_EQ(p.GetOffset().x, 0);
    int32_t w = -1, h = -1;
    t.GetFontSize(&w, &h);
    EXPECT_EQ(h, s.height);
    QonZRect now;
    // Each size is compared with the rectangle taken before the loop, not with the previous one,
    // so small shifts cannot add up unseen. The offset returns to 0 although the text stays in
    // place.
    t.GetPlacedRect(&now, nullptr);
    EXPECT_NEAR(now.left, placed.left, 1);
    EXPECT_NEAR(now.top, placed.top, 1);
    EXPECT_NEAR(now.right, placed.right, 1);
    EXPECT_NEAR(now.bottom, placed.bottom, 1);
  }
  // The factor 1.0 is the scale left by the last row of the loop, height 0. A different last row
  // would need a different factor here.
  EXPECT_EQ(t.GetScaledFontSize(nullptr), int32_t(m->designHeight * 1.0 * 0.005));
}

TEST_F(QonYBSText, WhatRebuildsTheOutline) {
  Layer t(NewImage());
  ASSERT_EQ(t.SetText("Ab"), 0);
  // A copy, since a later build replaces the points inside the maker.
  const std::vector<plat::Point> first = t.GetMaker()->pathPoints;
  ASSERT_FALSE(first.empty());
  t.SetAngle(30.0, false);
  EXPECT_EQ(t.GetMaker()->pathPoints, first) << "without the flag the outline stays";
  t.SetAlignment(2, false);
  EXPECT_EQ(t.GetMaker()->pathPoints, first);
  ASSERT_EQ(t.SetText("Ab"), 0);
  const std::vector<plat::Point> turned = t.GetMaker()->pathPoints;
  EXPECT_NE(turned, first) << "the same text again builds with the new angle";
  t.SetAngle(0.0, true);
  // Alignment 2 is still set here, so the match also shows that it does not change the outline of
  // this single line at angle 0.
  EXPECT_EQ(t.GetMaker()->pathPoints, first);
}

}  // namespace

namespace {

TEST_F(QonYBSText, ServicesTableEntriesOfTheTextLayers) {
  // A plain text file becomes a type-2 text through the table's setter.
  const std::string path = dir + "/note.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(path) << "Ab\r\ncd";
  std::unique_ptr<QonZBSBase> o(LoadTextObjectFile(path.c_str(), 4, nullptr, 0, 0, nullptr));
  ASSERT_NE(o, nullptr);
  auto* t = dynamic_cast<Layer*>(o.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetObjectType(), 2);
  EXPECT_EQ(Text(t), "Ab\r\ncd");
  // The pair \r\n stays in the text but counts as one line break.
  EXPECT_EQ(t->GetLineCount(), 2) << "laid out by the setter";
  const DrawingObjectServices& s = GetDrawingObjectServices();
  t->SetTextColour(0xFF332211u);
  uint8_t c[3] = {};
  ASSERT_EQ(s.getTextColor(o.get(), c), 0);
  // The entry returns three bytes, lowest first and without the opacity: 0xFF332211 gives 0x11,
  // 0x22, 0x33.
  EXPECT_EQ(c[0], 0x11);
  EXPECT_EQ(c[1], 0x22);
  EXPECT_EQ(c[2], 0x33);
  // The conversion returns a new object, which the test owns; the type-2 source stays with its own
  // pointer and is freed separately.
  std::unique_ptr<QonZBSBase> u(s.convertText2(o.get()));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetObjectType(), 9);
  EXPECT_EQ(s.convertText2(u.get()), nullptr) << "only type-2 texts convert";
  ASSERT_EQ(s.setText(u.get(), "Zz", 1), 0);
  EXPECT_EQ(Text(static_cast<Layer*>(u.get())), "Zz");
  // Objects that are no text layer.
  QonZBSBase plain;
  // Entries that return a status refuse such an object with a value other than 0, the converting
  // one with null.
  EXPECT_NE(s.setText(&plain, "x", 1), 0);
  EXPECT_NE(s.getTextColor(&plain, c), 0);
  EXPECT_EQ(s.convertText2(&plain), nullptr);
}

}  // namespace
