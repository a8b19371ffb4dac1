// The polygon and GDI records against an independent python reader, and
// reading them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSGDI.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/drawing/QonZBSPolygon.h"
#include "QonBasicLibs/drawing/QonZBSText.h"
#include "QonBasicLibs/drawing/tests/DrawingObjectTestSupport.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Makes plain areas for their class code.
class AreaFactory : public QonZObject {
public:
  uint32_t GetClassCode() const override { return 1; }
  // Null for a foreign code tells the reader that the factory cannot make the object.
  QonZObject* CreateObject(uint32_t code) override {
    return code == QonZArea::kClassCode ? new QonZArea() : nullptr;
  }
};

// These tests need container files and tile caches at once. The container fixture is the base, and
// the tile fixture is a member that SetUp and TearDown drive by hand.
class QonZBSDrawnRecord : public ContainerTest {
protected:
  void SetUp() override {
    ContainerTest::SetUp();
    tiles_.Begin();
  }
  // Runs in the reverse order of SetUp.
  void TearDown() override {
    tiles_.End();
    ContainerTest::TearDown();
  }
  // Deriving gives access to the fixture's protected members. The empty TestBody is required
  // because it is pure virtual in the gtest base class, and the member could not be created
  // without it.
  struct Tiles : TccbTest {
    void Begin() {
      TccbTest::SetUp();
      Start(4096);
    }
    void End() { TccbTest::TearDown(); }
    QonZTccbSection* Sec() { return sec; }
    void TestBody() override {}
  } tiles_;
  QonZTccb* Cache() { return tiles_.Sec()->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  // The python reader's fields; with swapped, it also writes the record in
  // the other byte order under that name.
  std::map<std::string, std::string> Python(const char* kind, const char* swapped = nullptr) {
    std::string cmd =
        QON_TEST_PYTHON " '" + std::string(QON_DRAWING_TEST_DIR) + "/read_drawn_record.py' '" + path() + "' " + kind;
    if (swapped) cmd += " '" + path(swapped) + "'";
    int rc = 0;
    const std::vector<uint8_t> out = RunCapture(cmd, &rc);
    // ASSERT_EQ works only in functions returning void, so a failing script is noted here and the
    // map, possibly empty, is still returned.
    EXPECT_EQ(rc, 0);
    std::map<std::string, std::string> m;
    std::istringstream in(std::string(out.begin(), out.end()));
    // Each output line is a key, a blank and the value. The line "area_rect 1.5 2 30 40.25" gives
    // the key area_rect, and substr(1) drops the blank before "1.5 2 30 40.25". At least one
    // character must follow each key.
    std::string key, value;
    while (in >> key && std::getline(in, value)) m[key] = value.substr(1);
    return m;
  }
  void Write(QonZBSBase& o) {
    // An ASSERT inside the lambda leaves the lambda only; the test itself goes on.
    WriteChunks({{1, 0, [&](QonZFileFormat& f) { ASSERT_EQ(o.WriteTo(&f, 1, 0, 0, 0, false), 0); }}});
  }
};

TEST_F(QonZBSDrawnRecord, PolygonRecordAndReadingWithAndWithoutAreaFactory) {
  QonZBSPolygon p(Cache());
  QonZArea a;
  a.SetRect(QonZRectD(1.5, 2, 30, 40.25));
  p.SetArea(&a);
  // From the lowest byte up: 11, 22, 33 are the colour and 80 is the opacity, so the reader
  // reports "112233" and 128.
  p.SetColor(0x80332211u);
  p.SetAlphaOnly(1);
  Write(p);
  auto m = Python("polygon");
  // The area record follows the head of 40 bytes and the base records of 816 and 280 bytes, so it
  // starts at 1136.
  const std::map<std::string, std::string> want = {
      {"version", "1"},     {"head", "40"},        {"area_offset", std::to_string(40 + 816 + 280)},
      {"area_code", "4152455a"}, {"colour", "112233"}, {"opacity", "128"}, {"alpha_only", "1"},
      {"pad_zero", "1"},    {"base_version", "2"}, {"area_rect", "1.5 2 30 40.25"}};
  // A key the script did not print reads as an empty string through m[k], so a missing field fails
  // as a mismatch.
  for (const auto& [k, v] : want) EXPECT_EQ(m[k], v) << k;

  // Without a factory the area cannot be created. Reading still returns 0 and fills in colour and
  // the alpha flag, and the polygon is left with no area.
  for (bool factory : {false, true}) {
    SCOPED_TRACE(factory);
    AreaFactory f;
    QonZInstallCallHook(factory ? &f : nullptr);
    QonZFileFormat s;
    OpenFirst(&s);
    QonZBSPolygon r(Cache());
    // EXPECT rather than ASSERT: leaving the test here would skip the removal of the hook, which
    // would then point to a factory that has gone out of scope.
    EXPECT_EQ(r.ReadFrom(&s, 0, 0, false), 0);
    QonZInstallCallHook(nullptr);
    EXPECT_EQ(r.GetColor(), 0x80332211u);
    EXPECT_EQ(r.IsAlphaOnly(), 1);
    ASSERT_EQ(r.GetArea() != nullptr, factory);
    if (factory) {
      QonZRect rect;
      r.GetRect(&rect);
      // The fractional edges are rounded outwards: 1.5 goes down to 1 and 40.25 goes up to 41.
      EXPECT_EQ(rect, QonZRect(1, 2, 30, 41));
    }
  }
}

TEST_F(QonZBSDrawnRecord, PolygonVersionTwoIsRefused) {
  WriteChunks({{1, 0, [&](QonZFileFormat& f) {
                  // Version 2 and a head length of 40, low byte first; the rest is zero. Only the
                  // version differs from what the polygon itself writes in these two fields.
                  uint8_t head[40] = {2, 0, 0, 0, 40};
                  ASSERT_EQ(f.WriteData(head, 40), 0);
                }}});
  QonZFileFormat s;
  OpenFirst(&s);
  QonZBSPolygon r(Cache());
  EXPECT_EQ(r.ReadFrom(&s, 0, 0, false), -10708);
  // The refusal comes before any member is set, so the polygon has the colour it was created with.
  EXPECT_EQ(r.GetColor(), 0xFF000000u);
}

TEST_F(QonZBSDrawnRecord, GdiRecordAndShortBodies) {
  QonZBSGDI g(Cache());
  g.SetKeyMode(1);
  // Stored lowest byte first, which the reader shows as 01020304.
  g.SetKeyColor(0x04030201u);
  g.SetOptionA(5);
  g.SetOptionB(6);
  g.SetAngle(90);
  const QonZRect primary(1, 2, 3, 4), over(10, 20, 30, 40);
  g.SetPrimaryRect(&primary);
  g.SetOverrideRect(&over, 640, 480, 0);
  g.SetName("gdi");
  Write(g);
  auto m = Python("gdi");
  // The body starts right behind the 16-byte head and is 136 bytes long, the limit that the short
  // bodies further down are measured against.
  const std::map<std::string, std::string> want = {
      {"version", "2"},       {"head", "16"},          {"body_offset", "16"},     {"body_length", "136"},
      {"key_mode", "1"},      {"key_colour", "01020304"}, {"option_a", "5"},      {"option_b", "6"},
      {"angle", "90"},        {"primary", "1 2 3 4"},  {"override", "10 20 30 40"}, {"reference", "640 480"},
      {"reference_flag", "0"}, {"pad_zero", "1"},      {"base_version", "2"}};
  for (const auto& [k, v] : want) EXPECT_EQ(m[k], v) << k;
  {
    QonZFileFormat s;
    OpenFirst(&s);
    QonZBSGDI r(Cache());
    ASSERT_EQ(r.ReadFrom(&s, 0, 0, false), 0);
    EXPECT_EQ(r.GetKeyMode(), 1);
    EXPECT_EQ(r.GetAngle(), 90.0);
    ASSERT_NE(r.GetPrimaryRect(), nullptr);
    EXPECT_EQ(*r.GetPrimaryRect(), primary);
    EXPECT_STREQ(r.GetName(), "gdi");
  }

  // Bodies shorter than 136 bytes leave the members alone; an empty stored
  // rectangle reads as none.
  struct Case {
    // The lengths stand on both sides of 136: 135 is one byte too few, and 200 shows that a longer
    // body is accepted.
    uint32_t length;
    bool taken;
  } cases[] = {{8, false}, {135, false}, {136, true}, {200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WriteChunks({{1, 0, [&](QonZFileFormat& f) {
                    // the bytes stand there; the head says how many belong to the body
                    std::vector<uint8_t> rec(16 + std::max<uint32_t>(c.length, 136), 0);
                    // The head is four 32-bit values, low byte first: version, head length, body
                    // offset and body length. The largest length used is 200, so one byte is
                    // enough for it.
                    rec[0] = 2;
                    rec[4] = 16;
                    rec[8] = 16;
                    rec[12] = uint8_t(c.length);
                    rec[16] = 2;                       // key mode
                    rec[16 + 24] = 5;                  // primary left 5, right 5: empty
                    rec[16 + 32] = 5;
                    ASSERT_EQ(f.WriteData(rec.data(), int64_t(rec.size())), 0);
                  }}});
    QonZFileFormat s;
    OpenFirst(&s);
    QonZBSGDI r(Cache());
    // Set beforehand so that a skipped body is visible: the rectangle survives, while a body that
    // is taken replaces it.
    r.SetPrimaryRect(&primary);
    // The status is not examined, as this record has no base records behind its body and only the
    // GDI members matter here.
    r.ReadFrom(&s, 0, 0, false);
    // A skipped body leaves the key mode at 0. A taken one sets it to 2, and its rectangle with
    // left = right = 5 turns the primary rectangle into null.
    EXPECT_EQ(r.GetKeyMode(), c.taken ? 2 : 0);
    EXPECT_EQ(r.GetPrimaryRect() == nullptr, c.taken);
  }
}

TEST_F(QonZBSDrawnRecord, TextRecordPutsTheTextAfterTheBaseRecords) {
  QonZBSText t(Cache());
  ASSERT_EQ(t.SetText("abc"), 0);
  t.SetName("text");
  Write(t);
  auto m = Python("text");
  // Head plus the two base records, 1112 bytes. The stored length of 4 counts the ending zero of
  // "abc".
  const std::string at = std::to_string(16 + 816 + 280);
  const std::map<std::string, std::string> want = {
      {"version", "1"}, {"head", "16"},      {"text_offset", at}, {"text_length", "4"},
      {"text", "abc"},  {"text_zero", "1"},  {"base_version", "2"}};
  for (const auto& [k, v] : want) EXPECT_EQ(m[k], v) << k;
}

// Every record read back from both byte orders, the other one written by
// the python reader.
class QonZBSDrawnRecordSwapped : public QonZBSDrawnRecord {
protected:
  // T has to be named by the caller, because a lambda does not let the compiler deduce it through
  // std::function.
  template <class T>
  void BothOrders(const char* kind, T& written, const std::function<void(T&)>& check) {
    Write(written);
    // Called for the swapped file it writes; the fields it returns are not needed.
    Python(kind, "swapped.qon");
    for (const char* name : {"c.qon", "swapped.qon"}) {
      SCOPED_TRACE(name);
      QonZFileFormat s;
      OpenFirst(&s, name);
      // Makes sure the second pass really reads the other byte order and does not just repeat the
      // first.
      EXPECT_EQ(s.IsByteSwapped(), std::string(name) == "swapped.qon");
      T r(Cache());
      ASSERT_EQ(r.ReadFrom(&s, 0, 0, false), 0);
      check(r);
    }
  }
};

TEST_F(QonZBSDrawnRecordSwapped, Polygon) {
  // Without an area: the area's own reader takes its doubles in this
  // system's order only.
  QonZBSPolygon p(Cache());
  p.SetColor(0x7F010203u);
  p.SetAlphaOnly(1);
  // The placement belongs to the base record, so checking it shows that those fields are swapped
  // too.
  p.SetPlacement(QonZScaleOffset(1.5, QonZVector2(3, -2)), nullptr);
  BothOrders<QonZBSPolygon>("polygon", p, [](QonZBSPolygon& r) {
    EXPECT_EQ(r.GetColor(), 0x7F010203u);
    EXPECT_EQ(r.IsAlphaOnly(), 1);
    EXPECT_EQ(r.GetArea(), nullptr);
    EXPECT_EQ(r.GetScale(), 1.5);
    EXPECT_EQ(r.GetOffset().y, -2.0);
  });
}

TEST_F(QonZBSDrawnRecordSwapped, Text) {
  QonZBSText t(Cache());
  t.SetText("swapped text");
  t.SetName("t");
  BothOrders<QonZBSText>("text", t, [](QonZBSText& r) {
    char text[32] = {};
    // GetTextLength leaves out the ending zero, unlike the length in the record.
    ASSERT_EQ(r.GetTextLength(), 12);
    r.GetText(text);
    EXPECT_STREQ(text, "swapped text");
    EXPECT_STREQ(r.GetName(), "t");
  });
}

TEST_F(QonZBSDrawnRecordSwapped, Gdi) {
  QonZBSGDI g(Cache());
  g.SetKeyMode(3);
  g.SetKeyColor(0x0A0B0C0Du);
  g.SetAngle(270);
  // The negative edge would come back as a large positive number or another wrong value if its
  // bytes were swapped badly.
  const QonZRect primary(-1, 2, 300, 400), over(10, 20, 30, 40);
  g.SetPrimaryRect(&primary);
  g.SetOverrideRect(&over, 640, 480, 0);
  BothOrders<QonZBSGDI>("gdi", g, [&](QonZBSGDI& r) {
    EXPECT_EQ(r.GetKeyMode(), 3);
    uint8_t key[4];
    r.GetKeyColor(key);
    // The key's first byte is the lowest one of 0x0A0B0C0D, whichever order the file has.
    EXPECT_EQ(key[0], 0x0D);
    EXPECT_EQ(r.GetAngle(), 270.0);
    ASSERT_NE(r.GetPrimaryRect(), nullptr);
    EXPECT_EQ(*r.GetPrimaryRect(), primary);
    ASSERT_NE(r.GetOverrideRect(), nullptr);
    EXPECT_EQ(*r.GetOverrideRect(), over);
    QonZBSSize ref;
    r.GetReferenceSize(&ref);
    EXPECT_EQ(ref.width, 640);
    EXPECT_EQ(r.GetReferenceFlag(), 0);
  });
}

// Text records that must not change the text: no text stored, a text longer
// than its chunk, another version.
TEST_F(QonZBSDrawnRecord, TextReadsThatKeepThePresentText) {
  struct Case {
    const char* name;
    // The text "new" takes 4 bytes with its zero and ends the chunk, so a length of 5 is the
    // smallest that runs past it. Adding 0x7FFFFFF0 to the text offset of 1112 exceeds a signed
    // 32-bit number, so the range check has to withstand that. The version case has the right
    // length, leaving the version as the only reason to refuse.
    uint32_t version, length;
    bool withText;
    int16_t status;
  } cases[] = {
      {"no text", 1, 0, false, 0},
      {"past the chunk", 1, 0x7FFFFFF0u, true, -10707},
      {"one past the chunk", 1, 5, true, -10707},
      {"version 2", 2, 4, true, -10708},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZBSText w(Cache());
    if (c.withText) w.SetText("new");
    WriteChunks({{1, 0, [&](QonZFileFormat& f) {
                    // Seek takes positions in the file, so the start of the record is kept to find
                    // its head again.
                    int64_t p0 = 0;
                    f.Tell(&p0);
                    ASSERT_EQ(w.WriteTo(&f, 1, 0, 0, 0, false), 0);
                    if (!c.withText) return;
                    // patch the version and the text length of the head
                    int64_t end = 0;
                    f.Tell(&end);
                    uint8_t v[4], n[4];
                    qon_bs::PutU32(v, c.version);
                    qon_bs::PutU32(n, c.length);
                    // The version is the first head field and the text length the fourth, at byte
                    // 12.
                    f.Seek(p0);
                    f.WriteData(v, 4);
                    f.Seek(p0 + 12);
                    f.WriteData(n, 4);
                    // Back behind the record, so that whatever is written next does not overwrite
                    // it.
                    f.Seek(end);
                  }}});
    QonZFileFormat s;
    OpenFirst(&s);
    QonZBSText r(Cache());
    r.SetText("old");
    EXPECT_EQ(r.ReadFrom(&s, 0, 0, false), c.status);
    char text[8] = {};
    r.GetText(text);
    EXPECT_STREQ(text, "old");
  }
}

}  // namespace
