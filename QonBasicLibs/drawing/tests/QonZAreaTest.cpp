// Areas: crossings by the vertex rules, bounds, copies and records, the
// records checked against an independent python reader.
#include "QonBasicLibs/drawing/QonZArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"

namespace {
std::vector<double> Crossings(const QonZArea& a, double y, int32_t capacity = 16) {
  std::vector<double> xs(size_t(std::max(capacity, 1)));
  const int32_t n = a.GetCrossings(y, xs.data(), capacity);
  if (n < 0) return {-1e300};
  xs.resize(size_t(n));
  return xs;
}
QonZVector2 Point(const QonZAreaRectRotate& a, int i) {
  std::unique_ptr<QonZPolygon2> p(a.GetOutline());
  return p->GetPoint(i);
}
}  // namespace

TEST(QonZArea, PlainRectangleCrossingsAndBounds) {
  QonZArea a;
  a.SetRect({1, 2, 11, 6});
  EXPECT_EQ(Crossings(a, 2), (std::vector<double>{1, 11}));
  EXPECT_EQ(Crossings(a, 6), (std::vector<double>{1, 11}));
  EXPECT_TRUE(Crossings(a, std::nextafter(6.0, 7.0)).empty());
  EXPECT_TRUE(Crossings(a, NAN).empty());
  EXPECT_EQ(Crossings(a, 3, 1), (std::vector<double>{-1e300}));
  a.SetRect({4, 0, 4, 1});
  EXPECT_EQ(Crossings(a, 0.5), (std::vector<double>{4, 4}));

  QonZScaleOffset p;
  p.SetXY(2.0, 10, 20);
  a.SetRect({1, 2, 3, 4});
  a.SetScaleOffset(p, nullptr);
  QonZRectD b = a.GetBounds();
  EXPECT_EQ(b.x1, 12);
  EXPECT_EQ(b.y2, 28);
  QonZScaleOffset t;
  t.SetXY(0.5, 0, 0);
  a.AttachTransform(&t);
  EXPECT_EQ(a.GetBounds().x2, 22);  // (3 / 0.5) * 2 + 10
  EXPECT_FALSE(a.ReleaseTransform(true));
  EXPECT_EQ(a.GetAttachedTransform(), nullptr);
  std::unique_ptr<QonZArea> c(a.Clone());
  EXPECT_TRUE(c->IsEqual(a));
  c->SetRect({1, 2, 3, 5});
  EXPECT_TRUE(c->IsNotEqual(a));
}

// Angles 0, 180, 90 and 45 follow the vertex rules.
TEST(QonZAreaRectRotate, CrossingsAtAngles) {
  QonZAreaRectRotate a;
  a.SetRect({0, 0, 10, 4});
  EXPECT_FALSE(a.IsRotated());
  EXPECT_EQ(Point(a, 0).x, 0);
  a.SetAngle(180.0);
  EXPECT_FALSE(a.IsRotated());
  EXPECT_EQ(Point(a, 0).x, 10);
  EXPECT_EQ(Point(a, 0).y, 4);
  EXPECT_EQ(Crossings(a, 4), (std::vector<double>{0, 10}));
  for (double r : {90.0, 360.0, -180.0}) {
    a.SetAngle(r);
    EXPECT_TRUE(a.IsRotated()) << r;
  }

  // 90 degrees: vertical edges at x 3 and 7 from y -3 to 7, two horizontal
  // edges. Outline P0 (7, -3), P1 (7, 7), P2 (3, 7), P3 (3, -3).
  a.SetAngle(90.0);
  const QonZVector2 p0 = Point(a, 0), p1 = Point(a, 1), p2 = Point(a, 2), p3 = Point(a, 3);
  EXPECT_NEAR(p0.x, 7, 1e-12);
  EXPECT_NEAR(p0.y, -3, 1e-12);
  EXPECT_NEAR(p2.x, 3, 1e-12);
  std::vector<double> mid = Crossings(a, 2);
  ASSERT_EQ(mid.size(), 2u);
  EXPECT_NEAR(mid[0], 3, 1e-12);
  EXPECT_NEAR(mid[1], 7, 1e-12);
  if (p1.y == p2.y && p3.y == p0.y) {
    // Bottom edge: the far vertex counts again where the outline turns back.
    EXPECT_EQ(Crossings(a, p1.y), (std::vector<double>{p2.x, p1.x}));
    // Top edge: the start vertex of E0 follows a horizontal edge (no
    // count), the horizontal edge E3 adds its start.
    EXPECT_EQ(Crossings(a, p0.y), (std::vector<double>{p3.x}));
  }
  EXPECT_TRUE(Crossings(a, 7.5).empty());
  EXPECT_EQ(Crossings(a, 2, 1).size(), 1u);  // at most capacity values

  // 45 degrees: a diamond. The top vertex adds nothing; a line through the
  // side vertices adds each once.
  QonZAreaRectRotate d;
  d.SetRect({0, 0, 4, 4});
  d.SetAngle(45.0);
  const QonZVector2 top = Point(d, 0), right = Point(d, 1), left = Point(d, 3);
  EXPECT_TRUE(Crossings(d, top.y).empty());
  if (right.y == left.y) {
    EXPECT_EQ(Crossings(d, right.y), (std::vector<double>{left.x, right.x}));
  }
  std::vector<double> c = Crossings(d, 1.0);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NEAR(c[0], 2 - (1.0 - top.y), 1e-9);
  EXPECT_NEAR(c[1], 2 + (1.0 - top.y), 1e-9);
  const QonZRectD b = d.GetBounds();
  EXPECT_NEAR(b.x1, 2 - 2 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(b.y2, 2 + 2 * std::sqrt(2.0), 1e-12);

  // SetRect returns the angle to 0; IsEqual ignores the angle.
  QonZAreaRectRotate e;
  e.SetRect({0, 0, 4, 4});
  EXPECT_TRUE(e.IsEqual(d));
  d.SetRect({0, 0, 4, 4});
  EXPECT_EQ(d.GetAngle(), 0.0);
}

class QonZAreaRecord : public TestTempFolder {
protected:
  std::string path() { return dir + "/a.qif"; }
  // Writes body(stream) into one chunk.
  template <class F>
  void WriteChunk(F body) {
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path().c_str()), 0);
    ASSERT_EQ(f.BeginChunk(1, 2), 0);
    body(f);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
  }
  void OpenChunk(QonZFileFormat& f) {
    ASSERT_EQ(f.OpenRead(path().c_str()), 0);
    int32_t type, sub;
    int64_t len;
    ASSERT_EQ(f.ReadNextChunk(&type, &sub, &len), 0);
  }
  // Overwrites 4 bytes at offset into the chunk data.
  void Patch(size_t at, uint32_t v) {
    std::vector<uint8_t> b = ReadFileBytes(path());
    for (int i = 0; i < 4; ++i) b[96 + at + i] = uint8_t(v >> (8 * i));
    WriteFileBytes(path(), b);
  }
};

TEST_F(QonZAreaRecord, MatchesPythonReaderAndReadsBack) {
  QonZAreaRectRotate a;
  a.SetRect({1.5, -2, 30.25, 12});
  a.SetAngle(30.0);
  QonZScaleOffset p;
  p.SetXY(1.25, 3.5, -7);
  a.SetScaleOffset(p, nullptr);
  WriteChunk([&](QonZFileFormat& f) {
    ASSERT_EQ(a.WriteTo(&f, true), 0);
    ASSERT_EQ(f.WriteData("tail", 4), 0);
  });
  const std::string script = std::string(QON_DRAWING_TEST_DIR) + "/read_area_record.py";
  int rc = 0;
  const std::vector<uint8_t> out = RunCapture(QON_TEST_PYTHON " '" + script + "' '" + path() + "'", &rc);
  ASSERT_EQ(rc, 0);
  std::ostringstream want;
  want << "version 1\nlength " << 8 + 32 + 32 + 8 + 4 + 64 + 32 << "\n";
  want << "placement 0 32 1.25 3.5 -7.0\n";
  want << "rect 1.5 -2.0 30.25 12.0\nangle 30.0\ncount 4\n";
  std::unique_ptr<QonZPolygon2> o(a.GetOutline());
  std::string text(out.begin(), out.end());
  // Point values compared numerically through the printed reprs.
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 12u) << text;
  std::istringstream head(want.str());
  for (int i = 0; i < 6; ++i) {
    std::getline(head, line);
    EXPECT_EQ(lines[size_t(i)], line);
  }
  EXPECT_EQ(lines[11], "end " + std::to_string(8 + 32 + 32 + 8 + 4 + 64 + 32));
  for (int i = 0; i < 4; ++i) {
    double x, y;
    ASSERT_EQ(std::sscanf(lines[size_t(6 + i)].c_str(), "point %lf %lf", &x, &y), 2);
    EXPECT_EQ(x, o->GetPoint(i).x);
    EXPECT_EQ(y, o->GetPoint(i).y);
  }
  double b[4];
  ASSERT_EQ(std::sscanf(lines[10].c_str(), "bounds %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]), 4);
  EXPECT_EQ(b[0], a.GetBounds().x1);
  EXPECT_EQ(b[3], a.GetBounds().y2);

  QonZFileFormat f;
  OpenChunk(f);
  QonZAreaRectRotate r;
  r.SetTag(9);
  ASSERT_EQ(r.ReadFrom(&f, true), 0);
  EXPECT_EQ(r.GetTag(), 0u);
  EXPECT_TRUE(r.IsEqual(a));
  EXPECT_EQ(r.GetAngle(), 30.0);
  EXPECT_EQ(r.GetBounds().x2, a.GetBounds().x2);
  EXPECT_EQ(r.GetScaleOffset(nullptr).GetScale(), 1.25);
  char tail[5] = {};
  ASSERT_EQ(f.ReadData(tail, 4), 0);
  EXPECT_STREQ(tail, "tail");
}

// Without header: no placement, and reading leaves the placement alone.
TEST_F(QonZAreaRecord, HeaderlessAndLongRecords) {
  QonZArea a;
  a.SetRect({1, 2, 3, 4});
  QonZScaleOffset p;
  p.SetXY(2, 0, 0);
  a.SetScaleOffset(p, nullptr);
  WriteChunk([&](QonZFileFormat& f) { ASSERT_EQ(a.WriteTo(&f, false), 0); });
  EXPECT_EQ(FileSize(path()), 76u + 20 + 32);
  QonZFileFormat f;
  OpenChunk(f);
  QonZArea r;
  ASSERT_EQ(r.ReadFrom(&f, false), 0);
  EXPECT_EQ(r.GetRect().y2, 4);
  EXPECT_EQ(r.GetScaleOffset(nullptr).GetScale(), 1.0);
  f.Close();

  // A record longer than what the reader uses: the stream ends at its end.
  WriteChunk([&](QonZFileFormat& w) {
    ASSERT_EQ(a.WriteTo(&w, true), 0);
    ASSERT_EQ(w.WriteData("XXXXYYYY", 8), 0);
  });
  Patch(4, 8 + 32 + 32 + 4);
  QonZFileFormat g;
  OpenChunk(g);
  ASSERT_EQ(r.ReadFrom(&g, true), 0);
  char rest[5] = {};
  ASSERT_EQ(g.ReadData(rest, 4), 0);
  EXPECT_STREQ(rest, "YYYY");
}

// Lengths below 8 or past the chunk, and outline counts beyond it: -10707
// before anything is allocated.
TEST_F(QonZAreaRecord, RefusesBadLengths) {
  QonZAreaRectRotate a;
  a.SetRect({0, 0, 5, 5});
  a.SetAngle(20);
  struct Case {
    size_t at;
    uint32_t value;
  } cases[] = {{4, 4}, {4, 0}, {4, 100000}, {80, 0x7FFFFFFF}, {80, 7}, {12, 3}, {12, 0xFFFFFFF0}};
  for (const Case& c : cases) {
    WriteChunk([&](QonZFileFormat& f) { ASSERT_EQ(a.WriteTo(&f, true), 0); });
    Patch(c.at, c.value);
    QonZFileFormat f;
    OpenChunk(f);
    QonZAreaRectRotate r;
    EXPECT_EQ(r.ReadFrom(&f, true), -10707) << c.at << " " << c.value;
  }
}
