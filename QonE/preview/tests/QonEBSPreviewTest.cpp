// The engine's preview drawable: level choice, tile images, pixels under a
// point, layered previews of real files, and the average colour of a
// rectangle against ImageMagick's mean of the same crop.
#include "QonE/preview/QonEBSPreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/front/tests/FrontTestSupport.h"
#include "QonE/preview/tests/SlowLineSource.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::CancelAtProgress;
using qontest::PatternSource;
using qontest::SlowLineSource;
using qontest::RunTool;

// A pattern source that counts the tile images it gives back.
class CountingSource : public PatternSource {
public:
  using PatternSource::PatternSource;
  int16_t ReleaseTccb() override {
    if (GetTccb()) ++released;
    return PatternSource::ReleaseTccb();
  }
  int32_t released = 0;
};

QonZObjRef Level(int32_t w, int32_t h, double scale, int32_t format = 32) {
  QonZObjRef r(new PatternSource(w, h, format));
  static_cast<QonEImageServer*>(r.object)->SetInfo(QonZScaleOffset(scale, QonZVector2(0, 0)));
  return r;
}

class QonEBSPreviewTest : public qontest::FrontTest {
protected:
  // A preview over levels of the given reductions (64 x 64 at level 0).
  static QonZObjRef Pyramid(const std::vector<int32_t>& reductions, std::vector<QonZObjRef>* levels = nullptr) {
    std::vector<QonZObjRef> list;
    for (int32_t r : reductions) list.push_back(Level(64 / r, 64 / r, r));
    QonZObjRef p(CreateBrowserPreviewObject());
    static_cast<QonEBSPreview*>(p.object)->SetImageServers(list.data(), int32_t(list.size()));
    if (levels) *levels = list;
    return p;
  }
  static QonEBSPreview* Of(const QonZObjRef& r) { return static_cast<QonEBSPreview*>(r.object); }

  // ImageMagick's mean of one channel of a crop of the file.
  std::vector<double> MagickMeans(const std::string& file, const QonZRect& r) {
    std::vector<double> out;
    const std::string crop = std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" +
                             std::to_string(r.left) + "+" + std::to_string(r.top);
    const std::string text = Path("mean.txt");
    if (!RunTool({"convert", file, "-crop", crop, "+repage", "-format", "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]",
                  "info:"},
                 text))
      return out;
    std::ifstream f(text);
    double v;
    while (f >> v) out.push_back(v);
    return out;
  }
  // A 16-bit RGB TIFF made by ImageMagick from a 16-bit PPM written here.
  std::string Tiff16(const std::string& name, int32_t w, int32_t h, uint16_t (*value)(int32_t, int32_t, int32_t)) {
    const std::string ppm = Path(name + ".ppm"), tif = Path(name + ".tif");
    std::ofstream f(ppm, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n65535\n";
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t c = 0; c < 3; ++c) {
          const uint16_t v = value(x, y, c);
          f.put(char(v >> 8)).put(char(v & 0xFF));
        }
    f.close();
    if (!RunTool({"convert", ppm, "-depth", "16", "-type", "TrueColor", "-compress", "none", tif})) return "";
    return tif;
  }
  QonZObjRef Open(const std::string& file) {
    QonYPathSpecA path;
    EXPECT_EQ(path.SetPath(file.c_str()), 0);
    QonZObjRef holder;
    EXPECT_EQ(OpenImageServerForFile(&holder, path, nullptr, 0, false, 64, 1, nullptr, nullptr, 1, 0, false, -1,
                                     nullptr),
              0);
    return holder;
  }
};

TEST_F(QonEBSPreviewTest, ChoosesTheCoarsestLevelThatStillCoversTheDisplay) {
  struct Case {
    std::vector<int32_t> reductions;
    double scale;
    int32_t level;
  } cases[] = {
      {{1}, 0.01, 0},          {{1}, 100.0, 0},         {{1, 2, 4, 8}, 0.125, 2},  // 8 x 0.125 = 1 > 1.999 / 2
      {{1, 2, 4, 8}, 0.1, 3},  {{1, 2, 4, 8}, 0.9, 1},  {{1, 2, 4, 8}, 1.0, 0},
      {{1, 2}, 0.99, 1},       {{1, 2}, 1.0, 0},
  };
  for (const Case& c : cases) {
    QonZObjRef p = Pyramid(c.reductions);
    QonZScaleOffset out;
    EXPECT_EQ(Of(p)->ChooseLevel(c.scale, &out), c.level) << c.scale;
    EXPECT_DOUBLE_EQ(out.GetScale(), c.reductions[size_t(c.level)]);
    EXPECT_EQ(Of(p)->GetCurrentLevel(), 0);
    EXPECT_EQ(Of(p)->ChooseLevelAndKeep(c.scale, nullptr), c.level);
    EXPECT_EQ(Of(p)->GetCurrentLevel(), c.level);
  }
  // Levels without a server are skipped; without level 0 and nothing fine
  // enough there is no level.
  std::vector<QonZObjRef> gaps(3);
  gaps[2] = Level(16, 16, 4);
  QonZObjRef p(CreateBrowserPreviewObject());
  ASSERT_EQ(Of(p)->SetImageServers(gaps.data(), 3), 0);
  EXPECT_EQ(Of(p)->ChooseLevel(0.1, nullptr), 2);
  EXPECT_EQ(Of(p)->ChooseLevel(1.0, nullptr), -1);
}

TEST_F(QonEBSPreviewTest, LevelListsAreKeptOnRefusedChanges) {
  QonZObjRef p = Pyramid({1, 2});
  std::vector<QonZObjRef> none;
  EXPECT_EQ(Of(p)->SetImageServers(none.data(), 0), int16_t(0xFFFF));
  EXPECT_EQ(Of(p)->SetImageServers(nullptr, 2), int16_t(0xFFFF));
  EXPECT_EQ(Of(p)->GetLevelCount(), 2);
  // A copy shares the servers; the threshold goes with it.
  Of(p)->SetLevelThreshold(3.5);
  QonZObjRef copy(Of(p)->Clone());
  ASSERT_NE(QonEBSPreview::FromDrawable(static_cast<QonZBSBase*>(Of(copy))), nullptr);
  EXPECT_EQ(Of(copy)->GetObjectType(), 110);
  EXPECT_EQ(Of(copy)->GetLevelCount(), 2);
  EXPECT_EQ(Of(copy)->GetLevelServer(1).object, Of(p)->GetLevelServer(1).object);
  EXPECT_DOUBLE_EQ(Of(copy)->GetLevelThreshold(), 3.5);
  // One server, then none.
  QonZObjRef one = Level(8, 8, 1);
  EXPECT_EQ(Of(p)->SetImageServer(static_cast<QonEImageServer*>(one.object)), 0);
  EXPECT_EQ(Of(p)->GetLevelCount(), 1);
  EXPECT_EQ(Of(p)->SetImageServer(nullptr), 0);
  EXPECT_EQ(Of(p)->GetLevelCount(), 0);
  QonZRect r(1, 2, 3, 4);
  Of(p)->GetPreviewRect(&r);
  EXPECT_EQ(r, QonZRect());
  EXPECT_EQ(Of(p)->ChooseLevel(1.0, nullptr), -1);
  QonZBSBase plain;
  EXPECT_EQ(QonEBSPreview::FromDrawable(&plain), nullptr);
}

TEST_F(QonEBSPreviewTest, PreviewRectangleThroughThePlacementAndItsShrinking) {
  struct Case {
    double scale, dx, dy;
    QonZRect want;
  } cases[] = {
      {1.0, 0, 0, QonZRect(0, 0, 40, 30)},
      {2.0, 10, 20, QonZRect(10, 20, 90, 80)},
      // Far below one pixel: shrinks to nothing and stops there.
      {1e-4, 0.5, 0.5, QonZRect()},
  };
  for (const Case& c : cases) {
    QonZObjRef level(new PatternSource(40, 30, 32));
    static_cast<QonEImageServer*>(level.object)->SetInfo(QonZScaleOffset(c.scale, QonZVector2(c.dx, c.dy)));
    QonZObjRef p(CreateBrowserPreviewObject());
    ASSERT_EQ(Of(p)->SetImageServers(&level, 1), 0);
    QonZRect r;
    Of(p)->GetPreviewRect(&r);
    EXPECT_EQ(r, c.want) << c.scale;
  }
}

TEST_F(QonEBSPreviewTest, TileImagesAreHeldOneAtATime) {
  QonZObjRef src(new CountingSource(32, 32, 32));
  auto* source = static_cast<CountingSource*>(src.object);
  QonZObjRef p(CreateBrowserPreviewObject());
  ASSERT_EQ(Of(p)->SetImageServers(&src, 1), 0);
  EXPECT_EQ(Of(p)->GetTileImage(QonZRect(), nullptr, 0), nullptr);
  EXPECT_EQ(Of(p)->ReleaseTileImage(), 0);
  QonZRect read;
  QonZTccb* a = Of(p)->GetTileImage(QonZRect(0, 0, 8, 8), &read, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(read, QonZRect(0, 0, 8, 8));
  EXPECT_TRUE(Of(p)->IsTileImageOpen());
  EXPECT_EQ(source->released, 0);
  QonZTccb* b = Of(p)->GetTileImage(QonZRect(4, 4, 12, 12), nullptr, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(source->released, 1);  // the first was given back before the read
  uint8_t px[4];
  ASSERT_EQ(b->GetPixel(5, 6, px), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), source->Pixel(5, 6));
  EXPECT_EQ(Of(p)->ReleaseTileImage(), 0);
  EXPECT_EQ(source->released, 2);
  EXPECT_FALSE(Of(p)->IsTileImageOpen());
  // A failing read leaves nothing held.
  source->failRow = 3;
  EXPECT_EQ(Of(p)->GetTileImage(QonZRect(0, 0, 8, 8), nullptr, 0), nullptr);
  EXPECT_FALSE(Of(p)->IsTileImageOpen());
}

// A server of 16-bit pixels (a 16-bit TIFF opened in its own format, as
// the small-size preview opens files) gives 8-bit tile images, scaled from
// its darkest and brightest pixels, and the copy goes with the release.
TEST_F(QonEBSPreviewTest, ASixteenBitServerGivesEightBitTileImages) {
  const std::string tif = Tiff16("deep", 16, 8, [](int32_t x, int32_t, int32_t c) -> uint16_t {
    return uint16_t(c == 0 ? 51400 : c == 1 ? 15420 + 2000 * x : 7710);
  });
  ASSERT_FALSE(tif.empty());
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(tif.c_str()), 0);
  QonZObjRef server;
  ASSERT_EQ(OpenImageServerForFile(&server, path, nullptr, 0, false, -2, 1, nullptr, nullptr, 1, 0, false, -1, nullptr),
            0);
  auto* node = static_cast<QonEImageServer*>(server.object);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetBytesPerPixel(), 8);
  uint16_t mn[4], mx[4];
  ASSERT_EQ(node->GetMinPixel(mn), 0);
  ASSERT_EQ(node->GetMaxPixel(mx), 0);
  QonZObjRef p(CreateBrowserPreviewObject());
  ASSERT_EQ(Of(p)->SetImageServer(node), 0);
  QonZTccb* tile = Of(p)->GetTileImage(QonZRect(0, 0, 16, 8), nullptr, 0);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->GetBytesPerPixel(), 4);
  const auto level = [&](double v, int k) { return (v - mn[k]) * 255.0 / double(mx[k] - mn[k]); };
  for (int32_t x : {0, 5, 15}) {
    uint8_t px[4];
    ASSERT_EQ(tile->GetPixel(x, 3, px), 0);
    // Blue, green, red.
    EXPECT_NEAR(px[2], level(51400, 2), 1.01) << x;
    EXPECT_NEAR(px[1], level(15420 + 2000 * x, 1), 1.01) << x;
    EXPECT_NEAR(px[0], level(7710, 0), 1.01) << x;
  }
  EXPECT_EQ(Of(p)->ReleaseTileImage(), 0);
  EXPECT_FALSE(Of(p)->IsTileImageOpen());
}

TEST_F(QonEBSPreviewTest, PixelUnderADisplayPoint) {
  std::vector<QonZObjRef> levels;
  QonZObjRef p = Pyramid({1, 2}, &levels);
  auto* level0 = static_cast<PatternSource*>(levels[0].object);
  auto* level1 = static_cast<PatternSource*>(levels[1].object);
  uint8_t px[4];
  ASSERT_EQ(Of(p)->GetPixel(px, 5, 7, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), level0->Pixel(5, 7));
  ASSERT_EQ(Of(p)->GetPixel(px, 11, 15, 1), 0);  // level 1 pixels are 2 x 2 of the image
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), level1->Pixel(5, 7));
  // The drawable's own placement comes first: shown at twice the size.
  Of(p)->SetScale(2.0);
  ASSERT_EQ(Of(p)->GetPixel(px, 11, 15, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), level0->Pixel(5, 7));
  // -1: the current level while no tile image is held.
  Of(p)->ChooseLevelAndKeep(0.5, nullptr);
  ASSERT_EQ(Of(p)->GetPixel(px, 11, 15, -1), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), level1->Pixel(2, 3));
  EXPECT_EQ(Of(p)->GetPixel(px, 1, 1, 2), int16_t(0xFFFF));
  EXPECT_EQ(Of(p)->GetPixel(nullptr, 1, 1, 0), int16_t(0xFFFF));
  // A level of 8 bytes a pixel has no pixel to give.
  QonZObjRef wide = Level(16, 16, 1, 64);
  ASSERT_EQ(Of(p)->SetImageServers(&wide, 1), 0);
  EXPECT_EQ(Of(p)->GetPixel(px, 1, 1, 0), int16_t(0xFFFF));
}

TEST_F(QonEBSPreviewTest, RenderingsDrawnThroughTheBaseAnswerCachedPixels) {
  std::vector<QonZObjRef> levels;
  QonZObjRef p = Pyramid({1, 2}, &levels);
  auto* level0 = static_cast<PatternSource*>(levels[0].object);
  uint8_t px[4];
  EXPECT_EQ(Of(p)->GetCachedPixel(px, 10, 12), -1);  // nothing drawn yet
  // Drawn at full size over the top-left quarter: level 0's pixels.
  QonZObjRef rendering;
  QonZScaleOffset where;
  QonZRectList region(QonZRect(0, 0, 32, 32));
  ASSERT_EQ(Of(p)->GetRendering(&rendering, &where, &region, 1), 0);
  EXPECT_FALSE(Of(p)->IsTileImageOpen());
  EXPECT_EQ(Of(p)->GetCurrentLevel(), 0);
  ASSERT_EQ(Of(p)->GetCachedPixel(px, 10, 12), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), level0->Pixel(10, 12));
  // Drawn at half size too: level 1, but the finer rendering still answers.
  QonZObjRef half;
  QonZScaleOffset small(0.5, QonZVector2(0, 0));
  QonZRectList all(QonZRect(0, 0, 32, 32));
  ASSERT_EQ(Of(p)->GetRendering(&half, &small, &all, 1), 0);
  EXPECT_EQ(Of(p)->GetCurrentLevel(), 1);
  ASSERT_EQ(Of(p)->GetCachedPixel(px, 10, 12), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), level0->Pixel(10, 12));
  // Drawing cells are 128 pixels: the full-size rendering holds the whole
  // image, and shown at half size it still is the finest. A display pixel
  // is looked up at its centre.
  Of(p)->SetScale(0.5);
  ASSERT_EQ(Of(p)->GetCachedPixel(px, 25, 26), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), level0->Pixel(51, 53));
  EXPECT_EQ(Of(p)->GetCachedPixel(px, 40, 40), -1);  // outside the image
}

// Drawing ahead of display reads the source with the caller's progress. A
// read it cancels fails the call and keeps nothing of it, not even a cell
// read whole before the cancelled one; the next call draws all of it.
TEST_F(QonEBSPreviewTest, ACancelledPreparationKeepsNoPartOfItsDrawing) {
  struct Case {
    const char* name;
    std::vector<QonZRect> region;
    int32_t cancelAt;  // lines into a read; -1: no progress
  } cases[] = {
      {"no progress", {QonZRect(10, 10, 50, 50)}, -1},
      {"cancelled in the first read", {QonZRect(10, 10, 50, 50)}, 5},
      // Cells 0..128 and 128..256 read 136 and 144 lines with their margins.
      {"cancelled in the second read", {QonZRect(10, 10, 50, 50), QonZRect(200, 200, 240, 240)}, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZObjRef src(new SlowLineSource(300, 300, 0));
    auto* source = static_cast<SlowLineSource*>(src.object);
    QonZObjRef p(CreateBrowserPreviewObject());
    ASSERT_EQ(Of(p)->SetImageServers(&src, 1), 0);
    ASSERT_EQ(Of(p)->SetCacheOnly(1), 0);
    QonZRectList region;
    for (const QonZRect& r : c.region) region.AddTail(r);
    CancelAtProgress cancel(c.cancelAt);
    QonZRectList drawn, valid;

    const int16_t st = Of(p)->PrepareRendering(&region, nullptr, &drawn, c.cancelAt < 0 ? nullptr : &cancel, 1);
    Of(p)->GetValidRects(&valid, nullptr);
    EXPECT_FALSE(Of(p)->IsTileImageOpen());
    EXPECT_EQ(source->begins, source->ends);
    if (c.cancelAt >= 0) {
      EXPECT_NE(st, 0);
      EXPECT_EQ(valid.GetCount(), 0) << "a cancelled drawing was kept";
      EXPECT_EQ(drawn.GetCount(), 0);
      EXPECT_LT(source->linesRead.load(), 136 + 144) << "the read ran on";
      EXPECT_EQ(source->GetTccb(), nullptr);
      // Drawn again without a progress: the whole region.
      ASSERT_EQ(Of(p)->PrepareRendering(&region, nullptr, &drawn, nullptr, 1), 0);
      Of(p)->GetValidRects(&valid, nullptr);
    } else {
      ASSERT_EQ(st, 0);
    }
    EXPECT_GT(drawn.GetCount(), 0);
    for (const QonZRect& r : c.region) {
      QonZRectList missing(r);
      missing.ExcludeList(&valid);
      EXPECT_EQ(missing.GetCount(), 0) << "not valid in " << r.left << "," << r.top;
      for (const QonZPoint& at : {QonZPoint(r.left, r.top), QonZPoint(r.right - 1, r.bottom - 1)}) {
        uint8_t px[4];
        ASSERT_EQ(Of(p)->GetCachedPixel(px, at.x, at.y), 0);
        EXPECT_EQ(std::vector<uint8_t>(px, px + 4), source->Pixel(at.x, at.y));
      }
    }
  }
}

TEST_F(QonEBSPreviewTest, LayersArePlacedOverTheFirstAboutItsCentre) {
  std::vector<QonZObjRef> layers{Level(63, 47, 1), Level(32, 24, 1), QonZObjRef(), Level(16, 12, 1)};
  QonZObjRef holder;
  ASSERT_EQ(CreateLayeredPreview(&holder, layers.data(), 4), 0);
  auto* p = QonEBSPreview::FromDrawable(static_cast<QonZBSBase*>(static_cast<QonEBSPreview*>(holder.object)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetLevelCount(), 4);
  struct Case {
    int32_t layer, w, h;
  } cases[] = {{1, 32, 24}, {3, 16, 12}};
  for (const Case& c : cases) {
    QonZScaleOffset at;
    static_cast<QonEImageServer*>(layers[size_t(c.layer)].object)->GetInfo(&at);
    const double s = std::max(63.0 / c.w, 47.0 / c.h);
    EXPECT_DOUBLE_EQ(at.GetScale(), s);
    EXPECT_NEAR(at.GetOffset().x, 31.5 - s * c.w / 2.0, 1e-9);
    EXPECT_NEAR(at.GetOffset().y, 23.5 - s * c.h / 2.0, 1e-9);
  }
  EXPECT_EQ(CreateLayeredPreview(&holder, layers.data(), 0), -1);
  EXPECT_EQ(CreateLayeredPreview(&holder, nullptr, 1), -1);
}

TEST_F(QonEBSPreviewTest, DisplayPreviewOfAFileDevelopsTheMaskedReductions) {
  if (!HaveTools({"cjpeg"})) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  const std::string jpg = MakeJpeg("layers", {"-quality", "90"}, 96, 64);
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(jpg.c_str()), 0);
  QonZObjRef holder;
  EXPECT_EQ(BuildDisplayPreview(&holder, path, 0, nullptr, true, 1, false, QonZObjRef(), -1.0, -1.0), -1);
  EXPECT_EQ(holder.object, nullptr);
  ASSERT_EQ(BuildDisplayPreview(&holder, path, 0x70000, nullptr, true, 1, false, QonZObjRef(), -1.0, -1.0), 0);
  auto* p = static_cast<QonEBSPreview*>(holder.object);
  ASSERT_EQ(p->GetLevelCount(), 3);
  const double scales[3] = {1.0, 2.0, 4.0};
  for (int32_t i = 0; i < 3; ++i) {
    QonZObjRef level = p->GetLevelServer(i);
    auto* node = static_cast<QonEImageServer*>(level.object);
    ASSERT_NE(node, nullptr);
    QonZRect r;
    node->GetRect(&r);
    EXPECT_EQ(r, QonZRect(0, 0, 96 >> i, 64 >> i)) << i;
    QonZScaleOffset at;
    node->GetInfo(&at);
    EXPECT_DOUBLE_EQ(at.GetScale(), scales[i]);
    EXPECT_NEAR(at.GetOffset().x, 0.0, 1e-9);
    EXPECT_NEAR(at.GetOffset().y, 0.0, 1e-9);
  }
  // The preview shows the file: level 0's pixels are the decoded ones.
  QonZRect r;
  p->GetPreviewRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 96, 64));
  EXPECT_EQ(p->ChooseLevel(0.25, nullptr), 1);
  EXPECT_EQ(p->ChooseLevel(0.2, nullptr), 2);
}

uint16_t Texture(int32_t x, int32_t y, int32_t c) { return uint16_t((x * 977 + y * 1531 + c * 7919) % 60000); }
uint16_t White(int32_t, int32_t, int32_t) { return 0xFFFF; }

TEST_F(QonEBSPreviewTest, AverageColourMatchesImageMagicksMean) {
  if (!HaveTools({"convert"})) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string tif = Tiff16("tex", 300, 40, Texture);
  ASSERT_FALSE(tif.empty());
  QonZObjRef node = Open(tif);
  auto* source = static_cast<QonEImageServer*>(node.object);
  ASSERT_NE(source, nullptr);
  struct Case {
    QonZPoint centre;
    int32_t w, h;
    QonZRect crop;  // the rectangle after centring and clipping
  } cases[] = {
      {{50, 20}, 9, 7, QonZRect(46, 17, 55, 24)},
      {{2, 1}, 10, 10, QonZRect(0, 0, 7, 6)},        // clipped at the top-left
      {{150, 20}, 256, 40, QonZRect(22, 0, 278, 40)},  // the widest accepted
  };
  for (const Case& c : cases) {
    const std::vector<double> want = MagickMeans(tif, c.crop);
    ASSERT_EQ(want.size(), 3u);
    double got[3];
    ASSERT_EQ(SampleAverageColor(got, source, c.centre, c.w, c.h), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[size_t(k)], 1e-4) << c.w << " ch " << k;
  }
  double got[3];
  EXPECT_EQ(SampleAverageColor(got, source, {150, 20}, 257, 4), int16_t(0xFFFF));
  EXPECT_EQ(SampleAverageColor(got, source, {-100, 20}, 4, 4), int16_t(0xFFFF));
  EXPECT_EQ(SampleAverageColor(got, nullptr, {5, 5}, 4, 4), int16_t(0xFFFF));
  QonZObjRef white = Open(Tiff16("white", 8, 8, White));
  ASSERT_NE(white.object, nullptr);
  EXPECT_EQ(SampleAverageColor(got, static_cast<QonEImageServer*>(white.object), {4, 4}, 4, 4), int16_t(0xFFFF));
}

uint16_t Dark(int32_t, int32_t, int32_t c) { return uint16_t(c == 1 ? 0.03 * 65535 : 0.02 * 65535); }
uint16_t Tinted(int32_t, int32_t, int32_t c) { return uint16_t(c == 0 ? 32768 : c == 1 ? 16384 : 26214); }

TEST_F(QonEBSPreviewTest, GreyPointAndExposureScalesFromTheAverage) {
  if (!HaveTools({"convert"})) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  QonZObjRef dark = Open(Tiff16("dark", 8, 8, Dark));
  QonZObjRef tinted = Open(Tiff16("tinted", 8, 8, Tinted));
  ASSERT_TRUE(dark.object && tinted.object);
  auto* d = static_cast<QonEImageServer*>(dark.object);
  auto* t = static_cast<QonEImageServer*>(tinted.object);
  double scale = 0.0;
  EXPECT_EQ(CalcExposureScale(d, {4, 4}, &scale, 3, 3), -1);
  ASSERT_EQ(CalcExposureScale(t, {4, 4}, &scale, 3, 3), 0);
  ASSERT_NE(t->GetImageInfo(), nullptr);
  EXPECT_NEAR(scale, t->GetImageInfo()->GetScaleFactor() / (32768.0 / 65535.0), 1e-9);
  EXPECT_EQ(CalcExposureScale(t, {4, 4}, nullptr, 3, 3), -1);
  double sx = 0, sy = 0;
  t->GetImageInfo()->GetScaleXY(&sx, &sy);
  double blue = 0, red = 0;
  ASSERT_EQ(CalcGrayPointScales(t, {4, 4}, -1.0, &blue, &red, 3, 3), 0);
  EXPECT_NEAR(blue, 16384.0 / 26214.0 * sx, 1e-9);
  EXPECT_NEAR(red, 16384.0 / 32768.0 * sy, 1e-9);
  // A target hue equal to the colour's own changes nothing.
  double h, s, v;
  RGBToHSV(26214 / 65535.0, 16384 / 65535.0, 32768 / 65535.0, &h, &s, &v);
  ASSERT_EQ(CalcGrayPointScales(t, {4, 4}, h, &blue, &red, 3, 3), 0);
  EXPECT_NEAR(blue, sx, 1e-9);
  EXPECT_NEAR(red, sy, 1e-9);
  // Dark, yet every channel above 0.005: the scales are given.
  EXPECT_EQ(CalcGrayPointScales(d, {4, 4}, -1.0, &blue, &red, 3, 3), 0);
  EXPECT_NEAR(blue, 1.5 * sx, 1e-3);
  // The preview picks at the display point through its levels.
  QonZObjRef p(CreateBrowserPreviewObject());
  ASSERT_EQ(static_cast<QonEBSPreview*>(p.object)->SetImageServers(&tinted, 1), 0);
  EXPECT_EQ(static_cast<QonEBSPreview*>(p.object)->PickExposureScale(&scale, 4, 4, 0), 0);
  EXPECT_EQ(static_cast<QonEBSPreview*>(p.object)->PickGrayPointScales(&blue, &red, 4, 4, 0), 0);
  EXPECT_EQ(static_cast<QonEBSPreview*>(p.object)->PickExposureScale(&scale, 4, 4, 1), -1);
}

}  // namespace
