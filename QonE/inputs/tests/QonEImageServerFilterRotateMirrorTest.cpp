// The rotate-and-mirror node: its setters, automatic orientation, the eight
// orientations over a source at an offset with odd sides (whole images and
// every sub-rectangle against the whole), the information record, and
// scaling through a fake zoom installed for the test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InputTestSupport.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/inputs/QonEZoomTccbRect.h"

namespace {

using qontest::PatternSource;
using Node = QonEImageServerFilterRotateMirror;

// Drives a rotate-and-mirror node over generated sources and compares its state, bounds and pixels
// with values worked out separately. The usual path is to set the node up, connect a
// PatternSource, then pull rows. SourceOf gives the expected source pixel for each shown one, so
// whole images are checked without the node's own arithmetic, and sub-rectangles are then checked
// against those whole images. Scaling goes through a zoom function shared by the whole engine,
// which the fixture clears again after each test.
class QonEImageServerFilterRotateMirrorTest : public qontest::InputTest {
protected:
  // Runs even when an ASSERT has left the test early, so FakeZoom cannot stay installed for a
  // later test.
  void TearDown() override {
    SetEngineZoomTccbRect(nullptr);
    InputTest::TearDown();
  }
};

TEST_F(QonEImageServerFilterRotateMirrorTest, Setters) {
  // The rows run in order on one node, so each expectation includes what earlier rows left behind.
  // A flip counts as a mirror plus a half turn: 90 with flip gives 270 mirrored, and adding the
  // mirror cancels the mirroring but keeps 270. The code reads -1 while the flip is set, until
  // SetOrientationCode(7) replaces the settings. Its mirror then survives to the last row, where
  // 540 reduces to 180 and gives code 4.
  struct Step {
    const char* what;
    int16_t (*apply)(Node&);
    int16_t status;
    int32_t angle, effectiveAngle;
    uint8_t effectiveMirror;
    int32_t code;
  } steps[] = {
      {"-90", [](Node& n) { return n.SetRotation(-90); }, 0, -90, 270, 0, 8},
      {"45 refused", [](Node& n) { return n.SetRotation(45); }, -1, -90, 270, 0, 8},
      {"90", [](Node& n) { return n.SetRotation(90); }, 0, 90, 90, 0, 6},
      {"no mirror", [](Node& n) { return n.SetMirror(0); }, 0, 90, 90, 0, 6},
      {"flip after 90", [](Node& n) { return n.SetFlip(1); }, 0, 90, 270, 1, -1},
      {"mirror while flipped", [](Node& n) { return n.SetMirror(1); }, 0, 90, 270, 0, -1},
      {"code 7", [](Node& n) { return n.SetOrientationCode(7); }, 0, 90, 90, 1, 7},
      {"code 9 refused", [](Node& n) { return n.SetOrientationCode(9); }, -1, 90, 90, 1, 7},
      {"-270", [](Node& n) { return n.SetRotation(-270); }, 0, -270, 90, 1, 7},
      {"540", [](Node& n) { return n.SetRotation(540); }, 0, 540, 180, 1, 4},
  };
  Node n;
  EXPECT_EQ(n.GetClassId(), 310);
  EXPECT_EQ(n.GetAutomaticOrientation(), 1);
  EXPECT_EQ(n.GetOrientationCode(), 1);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.apply(n), s.status);
    EXPECT_EQ(n.GetRotation(), s.angle);
    EXPECT_EQ(n.GetEffectiveAngle(), s.effectiveAngle);
    EXPECT_EQ(n.GetEffectiveMirror(), s.effectiveMirror);
    EXPECT_EQ(n.GetOrientationCode(), s.code);
    // The first row already turns automatic orientation off, and no later setter turns it back on.
    EXPECT_EQ(n.GetAutomaticOrientation(), 0);
  }
  EXPECT_EQ(n.SetScale(0.0, nullptr), -1);
  const double zero = 0.0;
  // A zero in y alone refuses the whole call, so x stays at 1.0 instead of taking the 2.0.
  EXPECT_EQ(n.SetScale(2.0, &zero), -1);
  EXPECT_EQ(n.GetScaleX(), 1.0);
  // A null y pointer applies x to both axes.
  EXPECT_EQ(n.SetScale(0.5, nullptr), 0);
  EXPECT_EQ(n.GetScaleX(), 0.5);
  EXPECT_EQ(n.GetScaleY(), 0.5);
  const double y = 3.0;
  EXPECT_EQ(n.SetScale(2.0, &y), 0);
  EXPECT_EQ(n.GetScaleY(), 3.0);
}

TEST_F(QonEImageServerFilterRotateMirrorTest, AutomaticOrientationFromTheSourceRecord) {
  struct Case {
    int32_t recorded;
    bool presetFlip;
    int32_t angle;
    uint8_t mirror;
  } cases[] = {{6, false, 90, 0}, {8, false, -90, 0}, {5, false, -90, 1}, {1, false, 0, 0}, {6, true, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    QonZObjRef src(new PatternSource(5, 3, 32));
    // The orientation has to be in the record before Connect, which is where the node picks it up.
    static_cast<PatternSource*>(src.object)->GetImageInfo()->SetOrientation(c.recorded);
    Node n;
    if (c.presetFlip) {
      // Flipped: the node keeps its own settings.
      n.SetFlip(1);
      // Automatic orientation is switched on again so that the flip alone is what keeps code 6
      // from being applied.
      n.SetAutomaticOrientation(1);
    }
    ASSERT_EQ(n.Connect(src), 0);
    EXPECT_EQ(n.GetRotation(), c.angle);
    // Mirror and flip together amount to a half turn without mirroring, so their exclusive-or
    // tells whether the image is mirrored.
    EXPECT_EQ(n.GetMirror() ^ n.GetFlip(), c.mirror);
    EXPECT_EQ(n.GetAutomaticOrientation(), 1);
  }
  // The record handed out is a copy with the applied code as its mode word.
  Node n;
  EXPECT_EQ(n.GetImageInfo(), nullptr);
  QonZObjRef src(new PatternSource(5, 3, 32));
  static_cast<PatternSource*>(src.object)->GetImageInfo()->SetOrientation(6);
  ASSERT_EQ(n.Connect(src), 0);
  QonEImageInfo* info = n.GetImageInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info, static_cast<PatternSource*>(src.object)->GetImageInfo());
  EXPECT_EQ(info->GetModeWord(), 6);
}

// Source pixel (x, y) shown at (X, Y) under Exif orientation o for a w x h
// source, both relative to their top-left corners.
void SourceOf(int o, int w, int h, int X, int Y, int* x, int* y) {
  // For codes 5 to 8 the axes change places: X runs below h and Y below w. With w = 7, h = 5 and
  // code 6, shown (0, 0) comes from source (0, 4), the bottom-left corner.
  switch (o) {
    case 2: *x = w - 1 - X, *y = Y; break;
    case 3: *x = w - 1 - X, *y = h - 1 - Y; break;
    case 4: *x = X, *y = h - 1 - Y; break;
    case 5: *x = Y, *y = X; break;
    case 6: *x = Y, *y = h - 1 - X; break;
    case 7: *x = w - 1 - Y, *y = h - 1 - X; break;
    case 8: *x = w - 1 - Y, *y = X; break;
    default: *x = X, *y = Y; break;
  }
}

TEST_F(QonEImageServerFilterRotateMirrorTest, EveryOrientationAndSubRectangle) {
  // Unequal sides and unequal offsets make exchanged axes or a forgotten offset show up as wrong
  // bounds or pixels.
  const int w = 7, h = 5, left = 3, top = 2;
  for (int32_t format : {32, 48}) {
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE(testing::Message() << "format " << format << " orientation " << o);
      QonZObjRef src(new PatternSource(w, h, format, left, top));
      auto* s = static_cast<PatternSource*>(src.object);
      Node n;
      ASSERT_EQ(n.SetOrientationCode(o), 0);
      ASSERT_EQ(n.Connect(src), 0);
      QonZRect b;
      n.GetBounds(&b);
      // Codes 5 to 8 swap the sides, but the top-left corner stays at the source's: code 6 gives
      // (3, 2, 8, 9).
      const int W = o >= 5 ? h : w, H = o >= 5 ? w : h;
      EXPECT_EQ(b, QonZRect(left, top, left + W, top + H));
      const int32_t bpp = n.GetBytesPerPixel();
      const std::vector<uint8_t> whole = qontest::PullRows(&n);
      ASSERT_EQ(whole.size(), size_t(W) * H * bpp);
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          int x = 0, y = 0;
          SourceOf(o, w, h, X, Y, &x, &y);
          const std::vector<uint8_t> p = s->Pixel(left + x, top + y);
          ASSERT_EQ(0, std::memcmp(&whole[(size_t(Y) * W + X) * bpp], p.data(), bpp)) << X << "," << Y;
        }
      // Every sub-rectangle is the crop of the whole.
      for (int t = 0; t < H; t += 2)
        for (int l = 0; l < W; l += 3)
          for (int bb = t + 1; bb <= H; bb += 2)
            for (int r = l + 1; r <= W; r += 2) {
              // Rectangles are given in the node's coordinates, offset included, while l, t, r and
              // bb count from the corner of the whole image.
              const QonZRect sub(left + l, top + t, left + r, top + bb);
              const std::vector<uint8_t> got = qontest::PullRows(&n, &sub);
              ASSERT_EQ(got.size(), size_t(r - l) * (bb - t) * bpp);
              for (int Y = t; Y < bb; ++Y)
                ASSERT_EQ(0, std::memcmp(&got[size_t(Y - t) * (r - l) * bpp], &whole[(size_t(Y) * W + l) * bpp],
                                         size_t(r - l) * bpp))
                    << "rect " << l << "," << t << "," << r << "," << bb;
            }
      // Mapped back, the node's bounds are the source's.
      QonZRect sb(left, top, left + w, top + h), back;
      n.MapRectToSource(&back, &b, &sb);
      EXPECT_EQ(back, sb);
    }
  }
}

// Nearest-neighbour zoom of 4-byte pixels, standing in for the zoom filter.
bool FakeZoom(QonZTccb* source, const QonZRect* sr, QonZTccb* dest, const QonZRect* dr, int32_t mode, void*,
              QonEZoomBandCallback, int16_t* status) {
  // Returning false tells the caller that nothing was zoomed; status is then left untouched.
  if (mode != 3 || sr->IsEmpty() || dr->IsEmpty()) return false;
  for (int32_t y = dr->top; y < dr->bottom; ++y)
    for (int32_t x = dr->left; x < dr->right; ++x) {
      uint8_t p[8];
      // Rounds down to the first source pixel of each step: from 8 columns to 4, column 3 reads 3
      // * 8 / 4 = 6. The product is taken in 64 bits so that it cannot overflow.
      const int32_t sx = sr->left + int32_t(int64_t(x - dr->left) * sr->Width() / dr->Width());
      const int32_t sy = sr->top + int32_t(int64_t(y - dr->top) * sr->Height() / dr->Height());
      source->GetPixel(sx, sy, p);
      dest->SetPixel(x, y, p);
    }
  if (status) *status = 0;
  return true;
}

TEST_F(QonEImageServerFilterRotateMirrorTest, ScalesNeedTheInstalledZoom) {
  QonZObjRef src(new PatternSource(8, 6, 32));
  auto* s = static_cast<PatternSource*>(src.object);
  Node n;
  ASSERT_EQ(n.SetOrientationCode(6), 0);
  ASSERT_EQ(n.SetScale(0.5, nullptr), 0);
  ASSERT_EQ(n.Connect(src), 0);
  QonZRect b;
  n.GetBounds(&b);
  // Half of 8 x 6 is 4 x 3, which the quarter turn makes 3 x 4.
  EXPECT_EQ(b, QonZRect(0, 0, 3, 4));
  // Counted after Connect, so the later checks show that both the failed and the finished pull
  // give back their images.
  const int32_t before = TccbCount();
  // Without a zoom the node makes no pixels.
  EXPECT_EQ(n.BeginRect(nullptr, nullptr), -1);
  EXPECT_EQ(TccbCount(), before);

  // The node is already connected, so the zoom must be looked up when pulling, not when
  // connecting.
  SetEngineZoomTccbRect(FakeZoom);
  const std::vector<uint8_t> got = qontest::PullRows(&n);
  ASSERT_EQ(got.size(), size_t(3) * 4 * 4);
  // Shown pixel (X, Y) is stored pixel (2Y, 5 - 2X) of the turned source.
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 3; ++X) {
      // The row works out as 4 - 2X, which fits zooming the stored image to 4 x 3 before turning
      // it. Shown column X is zoomed row 2 - X, and FakeZoom reads that from stored row 2 * (2 -
      // X); X = 0 gives row 4.
      const std::vector<uint8_t> p = s->Pixel(2 * Y, 6 - 1 - (2 * X + 1));
      EXPECT_EQ(0, std::memcmp(&got[(size_t(Y) * 3 + X) * 4], p.data(), 4)) << X << "," << Y;
    }
  EXPECT_EQ(TccbCount(), before);
}

}  // namespace
