// The record's display elements: the cheapest thumbnail source first (the
// cache file before any image of the raw file), the retry of a plain JPEG at
// reduction 1, letterbox bands cut by the Exif size and orientation (sizes
// by ImageMagick), the previews and their warning levels, the screennail,
// the developed thumbnail of a synthetic DNG with its cache file, and the
// render thread working while another thread reads the record.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/tests/ScopedTimeZone.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/preview/QonEBSPreview.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGImageInfo.h"
#include "display/QonGLayer.h"
#include "platform/tests/RequiredTool.h"

namespace {

// One call of the image-list opener.
struct OpenCall {
  std::vector<uint32_t> selectors;
  int32_t reduction = 0;
  int32_t targetSize = 0;
  bool withBlock = false;
};

// The opener the tests put in place: it records every call, fails the
// lists that `refuse` names (by first selector) or the reductions of
// `refuseReduction`, and hands the rest to the engine's opener.
struct Opener {
  static inline std::mutex lock;
  static inline std::vector<OpenCall> calls;
  static inline std::vector<uint32_t> refuse;
  static inline int32_t refuseReduction = 0;
  static inline bool fake = false;
  static inline QonGFileData::ImageListOpener engine = nullptr;

  static QonEImageServerTccb* Open(QonYPathSpecA& path, const QonBRawReadParam* block, const uint32_t* selectors,
                                   int32_t count, uint32_t* used, int32_t orientation, int32_t reduction,
                                   int32_t targetSize, QonZProgress* progress) {
    {
      std::lock_guard<std::mutex> g(lock);
      calls.push_back({std::vector<uint32_t>(selectors, selectors + count), reduction, targetSize, block != nullptr});
      for (uint32_t r : refuse)
        if (count > 0 && selectors[0] == r) return nullptr;
      if (reduction == refuseReduction) return nullptr;
    }
    if (fake) return Small(used, selectors[0]);
    return engine(path, block, selectors, count, used, orientation, reduction, targetSize, progress);
  }
  // A 24 x 16 node over a new image of the default section.
  static QonEImageServerTccb* Small(uint32_t* used, uint32_t selector) {
    QonZTccbSection* section = QonXTccbHost::GetDefaultSection();
    QonZTccb* image = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(24 * 16, 0xFF808080u);
    image->CopyBlocksFrom(QonZRect(0, 0, 24, 16), QonZRect(0, 0, 24, 16), px.data(), 24, 16);
    auto* node = new QonEImageServerTccb();
    node->SetTccb(image, nullptr, nullptr, nullptr, nullptr, nullptr);
    section->DeleteTccb(image);
    if (used) *used = selector;
    return node;
  }
  static void Reset() {
    std::lock_guard<std::mutex> g(lock);
    calls.clear();
    refuse.clear();
    refuseReduction = 0;
    fake = false;
  }
};

int32_t ClipLevel240(QonEDevelopISManager*) { return 240; }
int32_t ClipLevel300(QonEDevelopISManager*) { return 300; }

using qontest::ScopedEngineVersion;

class QonGFileDataDisplay : public qontest::FileDataTest {
protected:
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    // The engine start puts the chain's stages, its zoom and the library's
    // image information in place; these tests run without it.
    previousTable_ = GetDefaultStageTable();
    SetDefaultStageTable(MakeDevelopStageTable());
    SetImageInfoPrototype(new QonGImageInfo());
    ownZoom_ = RegisterPlainFZoomIfNone();
    Opener::Reset();
    Opener::engine = QonGFileData::SetImageListOpener(Opener::Open);
  }
  void TearDown() override {
    QonGFileData::SetImageListOpener(nullptr);
    QonGFileData::SetClipLevelReader(nullptr);
    Opener::Reset();
    SetDefaultStageTable(previousTable_);
    SetImageInfoPrototype(nullptr);
    if (ownZoom_) UnregisterPlainFZoom();
    qontest::FileDataTest::TearDown();
  }
  // A raw record over a 64 x 48 stand-in frame with a raw set of the engine
  // selector and orientation.
  // A record of a raw file, written unless it exists already (a cache file
  // written for it stays valid only while the raw file keeps its time).
  void RawRecord(QonGFileData& rec, const std::string& name, int32_t orientation = 1) {
    if (!Exists(name)) MakeNef(name, 64, 48);
    Open(rec, {name});
    ASSERT_EQ(rec.GetKindFlag(), 1);
    auto* set = new QonGDevelopParam();
    set->isRaw = 1;
    set->paramVersion = 0;
    set->userOrientation = orientation;
    rec.DevelopParam.SetLocked(set);
  }
  static QonGLayer* LayerOf(const QonZObjRef& h) { return dynamic_cast<QonGLayer*>(static_cast<QonZObjContents*>(h.object)); }
  // The width and height of the layer's preview element.
  static std::string SizeOf(const QonZObjRef& layer) {
    QonGLayer* l = LayerOf(layer);
    QonZBSBase* e = l ? l->FindPreviewElement() : nullptr;
    if (!e) {
      // Bitmap surfaces are not of the preview type: the first element.
      e = l && l->GetCount() > 0 ? l->GetElement(0) : nullptr;
    }
    if (!e) return "none";
    QonZRect r;
    e->GetRect(&r);
    return std::to_string(r.Width()) + "x" + std::to_string(r.Height());
  }
  // The output of a shell command line.
  std::string Identify(const std::string& line) { return Tool({"sh", "-c", line}); }
  bool HaveTools(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
      if (!qontest::RunTool({"sh", "-c", std::string("command -v ") + t})) return false;
    return true;
  }

  std::shared_ptr<const QonEDevelopStageTable> previousTable_;
  bool ownZoom_ = false;
};

TEST_F(QonGFileDataDisplay, ThumbnailTakesAValidCacheFileBeforeTheRawFile) {
  qon_test::ScopedTimeZone tz("UTC");
  ScopedEngineVersion engine(15);
  {
    // The cache file, written from a held 40 x 30 thumbnail.
    QonGFileData writer;
    RawRecord(writer, "IMG_0001.nef");
    QonZTccb* image = QonXTccbHost::GetDefaultSection()->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(40 * 30, 0xFF3060A0u);
    ASSERT_EQ(image->CopyBlocksFrom(QonZRect(0, 0, 40, 30), QonZRect(0, 0, 40, 30), px.data(), 40, 30), 0);
    auto* b = new QonZBSBitmap(4);
    b->SetTccb(image);
    writer.ImageCache3.SetLocked(b);
    ASSERT_EQ(writer.WriteDevelopedThumbnail(0, 0, nullptr), 0);
  }
  QonGFileData rec;
  RawRecord(rec, "IMG_0001.nef");
  QonZObjRef layer;
  ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, false, 100, 0, nullptr), 0);
  EXPECT_TRUE(Opener::calls.empty());
  EXPECT_EQ(SizeOf(layer), "40x30");
  EXPECT_NE(rec.ImageCache3.object, nullptr);
  EXPECT_EQ(rec.ImageCache0.object, nullptr);
  // Forced, the raw file's own images are asked for, cheapest first.
  ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, true, 100, 0, nullptr), 0);
  ASSERT_FALSE(Opener::calls.empty());
  EXPECT_EQ(Opener::calls[0].selectors, std::vector<uint32_t>({0x40000000, 0xF1, 0x700}));
  EXPECT_EQ(Opener::calls[0].reduction, 8);
  EXPECT_EQ(Opener::calls[0].targetSize, 160);
}

TEST_F(QonGFileDataDisplay, RawThumbnailListsInOrder) {
  QonGFileData rec;
  RawRecord(rec, "IMG_0002.nef");
  Opener::fake = true;
  Opener::refuse = {0x40000000};
  QonZObjRef layer;
  ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, false, 100, 0, nullptr), 0);
  ASSERT_EQ(Opener::calls.size(), 2u);
  EXPECT_FALSE(Opener::calls[0].withBlock);
  EXPECT_EQ(Opener::calls[1].selectors, std::vector<uint32_t>({0x0F0000, 0xF00000}));
  EXPECT_TRUE(Opener::calls[1].withBlock);
  EXPECT_EQ(SizeOf(layer), "24x16");
  EXPECT_NE(rec.ImageCache0.object, nullptr);
  // With a target rectangle the element is fitted inside it, centred.
  const QonZRect target(0, 0, 48, 48);
  ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, &target, false, 100, 0, nullptr), 0);
  QonZBSBase* e = LayerOf(layer)->GetElement(0);
  ASSERT_NE(e, nullptr);
  QonZScaleOffset placed;
  e->GetPlacement(&placed, nullptr);
  EXPECT_DOUBLE_EQ(placed.GetScale(), 2.0);
  EXPECT_DOUBLE_EQ(placed.GetOffset().y, 8.0);
}

TEST_F(QonGFileDataDisplay, PlainJpegWithoutEmbeddedImageRetriesAtReductionOne) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "90x60", "gradient:red-blue", Path("IMG_0003.JPG")}));
  QonGFileData rec;
  Open(rec, {"IMG_0003.JPG"});
  Opener::refuseReduction = 8;
  QonZObjRef layer;
  ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, false, 100, 0, nullptr), 0);
  ASSERT_EQ(Opener::calls.size(), 2u);
  const std::vector<uint32_t> list = {0x40000000, 0xF00F1, 0xF00700, 0x1000, 0};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Opener::calls[i].selectors, list);
    EXPECT_EQ(Opener::calls[i].targetSize, 160);
  }
  EXPECT_EQ(Opener::calls[0].reduction, 8);
  EXPECT_EQ(Opener::calls[1].reduction, 1);
  EXPECT_EQ(SizeOf(layer), Identify("identify -format '%wx%h' " + Path("IMG_0003.JPG")));
}

TEST_F(QonGFileDataDisplay, NonRawFilesHaveNoDevelopedThumbnail) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "30x20", "gradient:red-blue", Path("IMG_0004.TIF")}));
  QonGFileData rec;
  Open(rec, {"IMG_0004.TIF"});
  QonZObjRef layer;
  EXPECT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeDevelopedThumbnail, nullptr, false, 100, 0, nullptr),
            QON_FD_FAIL);
  EXPECT_EQ(layer.object, nullptr);
  EXPECT_EQ(rec.ImageCache3.object, nullptr);
  // A thumbnail that cannot be had falls back to the developed one, which
  // fails as well.
  Opener::fake = true;
  Opener::refuse = {0x40000000};
  EXPECT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, false, 100, 0, nullptr), QON_FD_FAIL);
  EXPECT_EQ(rec.ImageCache0.object, nullptr);
  // A record without a valid main file.
  QonGFileData none;
  EXPECT_EQ(none.GetDisplayBS(&layer, QonGFileData::kModeSmallSize, nullptr, false, 100, 0, nullptr), QON_FD_FAIL);
}

TEST_F(QonGFileDataDisplay, LetterboxBandsCutByExifSizeAndOrientation) {
  if (!HaveTools({"convert", "identify", "exiftool"}))
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or identify", "libimage-exiftool-perl imagemagick");
  // A 160 x 120 thumbnail whose picture is 3:2 between black bands, in a
  // frame whose Exif size is 3000 x 2000.
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "160x106", "gradient:red-yellow", "-background", "black",
                                "-gravity", "center", "-extent", "160x120", "-quality", "95", Path("thumb.jpg")}));
  struct {
    int32_t orientation;
    const char* rotate;  // how the opened thumbnail stands
  } cases[] = {{6, "90"}, {3, "180"}, {1, "0"}};
  for (const auto& c : cases) {
    const std::string name = "IMG_10" + std::to_string(c.orientation) + ".JPG";
    ASSERT_TRUE(qontest::RunTool({"convert", "-size", "300x200", "gradient:red-blue", Path(name)}));
    ASSERT_TRUE(qontest::RunTool({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + Path("thumb.jpg"),
                                  "-ExifImageWidth=3000", "-ExifImageHeight=2000",
                                  "-Orientation#=" + std::to_string(c.orientation), Path(name)}));
    QonGFileData rec;
    Open(rec, {name});
    QonZObjRef layer;
    ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, false, 100, 0, nullptr), 0) << name;
    ASSERT_FALSE(Opener::calls.empty());
    // The picture inside the bands as ImageMagick finds it, turned as the
    // opened thumbnail is.
    const std::string box = Identify("convert " + Path("thumb.jpg") + " -rotate " + c.rotate +
                                     " -fuzz 25% -format '%@' info:");
    const std::string expected = box.substr(0, box.find('+'));
    const std::string got = SizeOf(layer);
    int ew = 0, eh = 0, gw = 0, gh = 0;
    ASSERT_EQ(std::sscanf(expected.c_str(), "%dx%d", &ew, &eh), 2) << box;
    ASSERT_EQ(std::sscanf(got.c_str(), "%dx%d", &gw, &gh), 2) << got;
    EXPECT_NEAR(gw, ew, 1) << name << " " << got << " vs " << expected;
    EXPECT_NEAR(gh, eh, 1) << name << " " << got << " vs " << expected;
    // Quarter turns give the 2:3 picture, the others 3:2.
    if (c.orientation == 6) {
      EXPECT_LT(gw, gh) << name;
    } else {
      EXPECT_GT(gw, gh) << name;
    }
    Opener::Reset();
  }
}

TEST_F(QonGFileDataDisplay, OrgSizeWarningLevelsFollowTheClipLevel) {
  QonGFileData rec;
  RawRecord(rec, "IMG_0005.nef");
  struct {
    QonGFileData::ClipLevelReader reader;
    int32_t high, low;
    int32_t lower, upper;
  } cases[] = {{ClipLevel240, 100, 0, 0, 240}, {ClipLevel240, 50, 10, 24, 120}, {ClipLevel300, 100, 0, 0, 255}};
  for (const auto& c : cases) {
    QonGFileData::SetClipLevelReader(c.reader);
    QonZObjRef layer;
    ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeOrgSize, nullptr, false, c.high, c.low, nullptr), 0);
    QonGLayer* l = LayerOf(layer);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetLowerWarningLevel(), c.lower);
    EXPECT_EQ(l->GetUpperWarningLevel(), c.upper);
    // The caller gets a copy of the record's own layer.
    EXPECT_NE(static_cast<QonZObjContents*>(l), rec.ImageCache2Extra.object);
  }
  // Three levels of shrink 1, 2 and 4, drawn only when the layer asks.
  QonEBSPreview* preview = QonEBSPreview::FromDrawable(static_cast<QonZBSBase*>(rec.ImageCache2.object));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetLevelCount(), 3);
  EXPECT_EQ(preview->GetDrawFlag(), 0);
  EXPECT_NE(rec.HalfSizeISMan.object, nullptr);
  EXPECT_NE(rec.QuarterSizeISMan.object, nullptr);
}

TEST_F(QonGFileDataDisplay, SmallSizePreviewOverTheChainAtShrinkFour) {
  QonGFileData rec;
  RawRecord(rec, "IMG_0006.nef");
  QonZObjRef layer;
  ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeSmallSize, nullptr, false, 100, 0, nullptr), 0);
  QonEBSPreview* preview = QonEBSPreview::FromDrawable(static_cast<QonZBSBase*>(rec.ImageCache1.object));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetLevelCount(), 1);
  QonZRect bounds;
  QonZObjRef server = preview->GetLevelServer(0);
  ASSERT_NE(server.object, nullptr);
  static_cast<QonEImageServer*>(server.object)->GetBounds(&bounds);
  EXPECT_EQ(std::vector<int32_t>({bounds.Width(), bounds.Height()}), std::vector<int32_t>({16, 12}));
  ASSERT_NE(LayerOf(layer), nullptr);
  EXPECT_NE(LayerOf(layer)->FindPreviewElement(), nullptr);
}

TEST_F(QonGFileDataDisplay, ScreennailHandsBackItsSelectorAndACancelEmptiesIt) {
  QonGFileData raw;
  RawRecord(raw, "IMG_0007.nef");
  Opener::fake = true;
  struct {
    std::vector<uint32_t> refuse;
    bool skipEmbedded;
    int32_t selector;
    size_t calls;
  } cases[] = {{{}, false, 0x700, 1}, {{0x700}, false, 0, 2}, {{}, true, 0, 1}};
  for (const auto& c : cases) {
    Opener::Reset();
    Opener::fake = true;
    Opener::refuse = c.refuse;
    QonZObjRef out;
    int32_t selector = -5;
    ASSERT_EQ(raw.GetScreennail(&out, &selector, c.skipEmbedded, nullptr), 0);
    EXPECT_EQ(selector, c.selector);
    EXPECT_EQ(Opener::calls.size(), c.calls);
    EXPECT_EQ(Opener::calls.back().targetSize, 640);
    auto* image = dynamic_cast<QonZTccb*>(static_cast<QonZObjContents*>(out.object));
    ASSERT_NE(image, nullptr);
    QonZRect r;
    image->GetRect(&r);
    EXPECT_EQ(std::vector<int32_t>({r.Width(), r.Height()}), std::vector<int32_t>({24, 16}));
  }
  QonZProgress cancelled;
  cancelled.cancelled = 1;
  QonZObjRef out;
  int32_t selector = -5;
  EXPECT_EQ(raw.GetScreennail(&out, &selector, false, &cancelled), 1);
  EXPECT_EQ(out.object, nullptr);
  EXPECT_EQ(selector, -5);
  QonZObjRef layer;
  EXPECT_EQ(raw.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, true, 100, 0, &cancelled), 1);
  // A plain JPEG through the engine: the default list at reduction 1.
  Opener::Reset();
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "50x40", "gradient:red-blue", Path("IMG_0008.JPG")}));
  QonGFileData jpeg;
  Open(jpeg, {"IMG_0008.JPG"});
  ASSERT_EQ(jpeg.GetScreennail(&out, &selector, false, nullptr), 0);
  EXPECT_EQ(Opener::calls.at(0).reduction, 1);
  auto* image = dynamic_cast<QonZTccb*>(static_cast<QonZObjContents*>(out.object));
  ASSERT_NE(image, nullptr);
  QonZRect r;
  image->GetRect(&r);
  EXPECT_EQ(std::to_string(r.Width()) + "x" + std::to_string(r.Height()),
            Identify("identify -format '%wx%h' " + Path("IMG_0008.JPG")));
}

TEST_F(QonGFileDataDisplay, DevelopedThumbnailOfASyntheticDngWritesACheckedCacheFile) {
  qon_test::ScopedTimeZone tz("UTC");
  ScopedEngineVersion engine(15);
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, qontest::SourceRoot() + "/QonG/QonGFileData/tests/cfa_dng.py",
                                Path("IMG_0009.dng"), "96", "64", "0", "0"}));
  ASSERT_TRUE(qontest::RunTool({"cp", Path("IMG_0009.dng"), Path("IMG_0010.dng")}));
  for (const char* name : {"IMG_0009", "IMG_0010"}) {
    QonGFileData rec;
    Open(rec, {std::string(name) + ".dng"});
    ASSERT_EQ(rec.GetKindFlag(), 1);
    auto* set = new QonGDevelopParam();
    set->isRaw = 1;
    set->paramVersion = 0;
    set->cm.SetMethod(QonGDPSetCM::kPresetSRGB);
    rec.DevelopParam.SetLocked(set);
    const std::string mvi = Path(std::string(name) + ".mvi");
    if (std::string(name) == "IMG_0009") {
      QonZObjRef layer;
      ASSERT_EQ(rec.GetDisplayBS(&layer, QonGFileData::kModeDevelopedThumbnail, nullptr, false, 100, 0, nullptr), 0);
      EXPECT_NE(SizeOf(layer), "none");
    } else {
      // The writer with make set develops the thumbnail itself.
      ASSERT_EQ(rec.ImageCache3.object, nullptr);
      ASSERT_EQ(rec.WriteDevelopedThumbnail(1, 0, nullptr), 0);
      EXPECT_NE(rec.ImageCache3.object, nullptr);
    }
    ASSERT_TRUE(Exists(std::string(name) + ".mvi")) << name;
    std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(mvi.c_str()));
    ASSERT_EQ(file->Open(QON_FILE_READ), 0);
    EXPECT_EQ(rec.CheckThumbnailTrailer(file.get()), 0) << name;
    file->Close();
    // The JPEG before the trailer reads with libjpeg.
    EXPECT_NE(Identify("djpeg " + mvi + " | head -c 2"), "");
  }
}

TEST_F(QonGFileDataDisplay, StressDisplayWhileAnotherThreadReadsTheRecord) {
  QonGFileData record;
  RawRecord(record, "IMG_0011.nef");
  Opener::fake = true;
  ASSERT_NE(record.GetDevelopParam(), nullptr);
  std::atomic<bool> done{false};
  std::atomic<int64_t> seen{0};
  std::thread reader([&] {
    while (!done.load()) {
      int64_t s = record.GetUserMark() + record.GetUserOrientation();
      if (record.HasPendingUserMark) s += record.PendingUserMark;
      s += record.ParamModified + record.ImageInfoFailed;
      seen += s;
    }
  });
  int32_t ok = 0;
  for (int32_t i = 0; i < 200; ++i) {
    QonZObjRef layer;
    ok += record.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, true, 100, 0, nullptr) == 0 ? 1 : 0;
    record.ParamModified = static_cast<uint8_t>(i & 1);
  }
  done = true;
  reader.join();
  EXPECT_EQ(ok, 200);
  EXPECT_GE(seen.load(), 0);
}

TEST_F(QonGFileDataDisplay, StressSharedFieldsAcrossThreads) {
  QonGFileData record;
  std::atomic<bool> done{false};
  int32_t seen = 0;
  std::thread reader([&] {
    while (!done.load()) {
      if (record.HasPendingUserMark) seen += record.PendingUserMark >= 0 ? 1 : 0;
      seen += record.ParamModified + record.ImageInfoFailed;
    }
  });
  for (int32_t i = 1; i <= 20000; ++i) {
    record.SetUserMark(i % 6);
    record.ParamModified = static_cast<uint8_t>(i & 1);
    record.ImageInfoFailed = static_cast<uint8_t>((i >> 1) & 1);
  }
  done = true;
  reader.join();
  EXPECT_EQ(record.HasPendingUserMark, 1);
  EXPECT_EQ(record.PendingUserMark, 20000 % 6);
  EXPECT_GE(seen, 0);
}

}  // namespace
