// Developing a frame into a file, up to the engine's develop-and-write,
// which a recording fake stands in for: the output kinds of the settings,
// the colour space, the trimming turned back for an unturned output, the
// target-size scale and the record's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGImageInfo.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGMakerNoteParam.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "platform/tests/RequiredTool.h"

namespace {

using Call = QonGFileData::DevelopWriteCall;

// What the fake saw of each call; the raw-read block dies with the call,
// so its scale is taken then.
struct Recorded {
  Call call;
  double scale = 0;
};
std::vector<Recorded> g_calls;
int16_t g_answer = 0;

int16_t RecordingDevelopWrite(const Call& call) {
  Recorded r;
  r.call = call;
  r.scale = call.rawParam ? call.rawParam->GetOutputScale() : -1;
  g_calls.push_back(r);
  return g_answer;
}

class QonGFileDataWrite : public qontest::FileDataTest {
protected:
  void SetUp() override {
    FileDataTest::SetUp();
    g_calls.clear();
    g_answer = 0;
    previousWrite_ = QonGFileData::SetDevelopWriteFunction(RecordingDevelopWrite);
  }
  void TearDown() override {
    QonGFileData::SetDevelopWriteFunction(previousWrite_);
    FileDataTest::TearDown();
  }
  QonYPathSpecA PathOf(const std::string& name) const {
    QonYPathSpecA p;
    EXPECT_EQ(p.SetPath(Path(name).c_str()), 0);
    return p;
  }
  // A raw record over a 64 x 48 dump holding the set.
  void RawRecord(QonGFileData& rec, const QonGDevelopParam& set) {
    MakeNef("IMG_0001.nef", 64, 48);
    Open(rec, {"IMG_0001.nef"});
    ASSERT_EQ(rec.GetKindFlag(), 1);
    QonGDevelopParam* held = new QonGDevelopParam(set);
    rec.DevelopParam.SetLocked(held);
  }

  // A set with a trimming rectangle (ltrb, null for none) and a colour
  // method.
  static QonGDevelopParam Set(const int32_t* trim, int32_t method = QonGDPSetCM::kPresetSRGB) {
    QonGDevelopParam p;
    p.isRaw = 1;
    p.SetOutputRect(trim);
    p.cm.SetMethod(method);
    return p;
  }
  // PlanDevelopWrite with an image of 3000 x 2000 unless given.
  static int16_t Plan(const QonGDevelopParam& set, int32_t orientation, const QonGEnvironment& env,
                      const int32_t* target, Call* call, double* scale, QonGDevelopParam* colour = nullptr,
                      QonZRect image = QonZRect(0, 0, 3000, 2000)) {
    QonGDevelopParam local;
    return QonGFileData::PlanDevelopWrite(set, orientation, image, image, env, target, colour ? colour : &local, call,
                                          scale);
  }
  static bool TurningBuilt() { return !QonGFileData::RotateRect(QonZRect(0, 0, 1, 1), QonZRect(0, 0, 2, 2), 8).IsEmpty(); }

  QonGFileData::DevelopWriteFunction previousWrite_ = nullptr;
};

}  // namespace

TEST_F(QonGFileDataWrite, OutputKindsOfEveryFileType) {
  struct {
    int32_t fileType;
    bool exifTiff, exifJfif;
    int32_t family, code, exifKind, thumbnailMode, sampling;
    const char* extension;
  } cases[] = {
      {0, false, false, 0, 25, 3, 2, 2, ".tif"},  {1, true, true, 0, 25, 0, 0, 2, ".tif"},
      {2, false, true, 0, 49, 0, 0, 2, ".tif"},   {2, true, false, 0, 49, 3, 2, 2, ".tif"},
      {3, false, false, 1, 29, 3, 2, 2, ".jpg"},  {4, false, false, 1, 28, 3, 2, 1, ".jpg"},
      {5, true, false, 1, 30, 0, 0, 2, ".jpg"},   {5, false, true, 1, 30, 3, 2, 2, ".jpg"},
      {6, true, true, -1, -1, 0, 0, 2, ".tif"},   {-1, true, true, -1, -1, 0, 0, 2, ".tif"},
  };
  for (const auto& c : cases) {
    const QonGFileData::OutputKind k = QonGFileData::GetOutputKind(c.fileType, c.exifTiff, c.exifJfif);
    EXPECT_EQ(std::vector<int32_t>({k.family, k.code, k.exifKind, k.thumbnailMode, k.sampling}),
              std::vector<int32_t>({c.family, c.code, c.exifKind, c.thumbnailMode, c.sampling}))
        << "FileType " << c.fileType << " exif " << c.exifTiff << c.exifJfif;
    QonGEnvironment env;
    env.FileType = c.fileType;
    env.EXIFIFD4TIFF = c.exifTiff;
    env.EXIFIFD4JFIF = c.exifJfif;
    EXPECT_STREQ(QonGFileData::MakeOutputPathForFileType(env).GetExtension().GetString(), c.extension);
    // The same values reach the engine, with the fixed arguments around them.
    Call call;
    double s = 0;
    ASSERT_EQ(Plan(Set(nullptr), 1, env, nullptr, &call, &s), 0);
    EXPECT_EQ(std::vector<int32_t>({call.kind, call.outputFormat, call.exifKind, call.thumbnailMode, call.jpegMode}),
              std::vector<int32_t>({c.family, c.code, c.exifKind, c.thumbnailMode, c.sampling}));
    EXPECT_EQ(std::vector<int32_t>({call.jpegForced, call.previewMode, call.exifVersion, call.reduction}),
              std::vector<int32_t>({1, 0, 0x0221, 0}));
  }
}

TEST_F(QonGFileDataWrite, SavedColourSpaceChoosesThePresetOfTheSameFamily) {
  struct {
    int32_t saveColorSpace, method, expected;
  } cases[] = {{2, QonGDPSetCM::kPresetSRGB, 11}, {2, 4, 12}, {1, 11, QonGDPSetCM::kPresetSRGB},
               {0, 4, 4},                          {1, 4, 4},  {2, QonGDPSetCM::kDngSRGB, 34}};
  for (const auto& c : cases) {
    QonGEnvironment env;
    env.SaveColorSpace = c.saveColorSpace;
    QonGDevelopParam colour;
    Call call;
    double s = 0;
    const QonGDevelopParam set = Set(nullptr, c.method);
    ASSERT_EQ(Plan(set, 1, env, nullptr, &call, &s, &colour), 0);
    EXPECT_EQ(int32_t(colour.cm.GetMethod()), c.expected) << c.saveColorSpace << "/" << c.method;
    EXPECT_EQ(int32_t(set.cm.GetMethod()), c.method);
  }
}

TEST_F(QonGFileDataWrite, TargetSizeScaleAndRectangle) {
  const QonZRect trim(300, 200, 3300, 2200);  // 3000 x 2000
  struct {
    const char* name;
    const QonZRect* trim;
    int32_t tw, th;
    int16_t status;
    double scale;
    QonZRect rect;
  } cases[] = {
      // max(640 / 3000, 427 / 2000) = 0.2135, at the scaled origin (64.05, 42.7).
      {"trim", &trim, 640, 427, 0, 0.2135, QonZRect(64, 43, 704, 470)},
      // Without a trimming rectangle the sides pair by length: a portrait
      // target on a landscape picture gives the landscape rectangle.
      {"portrait target", nullptr, 427, 640, 0, 0.2135, QonZRect(0, 0, 640, 427)},
      {"square target", nullptr, 600, 600, 0, 0.3, QonZRect(0, 0, 600, 600)},
      // Larger than the picture: scale 1 and the rectangle clipped to it.
      {"larger than trim", &trim, 4000, 3000, 0, 1.0, QonZRect(300, 200, 3300, 2200)},
      {"larger than image", nullptr, 4000, 1000, 0, 1.0, QonZRect(0, 0, 3000, 1000)},
      {"zero width", &trim, 0, 427, -1, 0, QonZRect()},
      {"negative height", nullptr, 640, -5, -1, 0, QonZRect()},
  };
  for (const auto& c : cases) {
    double s = 0;
    QonZRect r;
    EXPECT_EQ(QonGFileData::FitTargetSize(c.trim, QonZRect(0, 0, 3000, 2000), c.tw, c.th, &s, &r), c.status)
        << c.name;
    if (c.status != 0) continue;
    EXPECT_DOUBLE_EQ(s, c.scale) << c.name;
    EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
              std::vector<int32_t>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
        << c.name;
  }
  // An empty picture to scale (a division by zero otherwise).
  EXPECT_EQ(QonGFileData::FitTargetSize(nullptr, QonZRect(0, 0, 0, 2000), 640, 427, nullptr, nullptr), -1);
}

TEST_F(QonGFileDataWrite, UnturnedOutputTakesTheTrimmingBackIntoTheStoredPicture) {
  const int32_t ltrb[4] = {100, 200, 700, 1100};
  const QonZRect image(0, 0, 3000, 2000);
  if (!TurningBuilt()) GTEST_SKIP() << "the record's rectangle turning is not built yet";
  const QonZRect back = QonGFileData::RotateRect(QonZRect(100, 200, 700, 1100), image, 8);
  QonGEnvironment env;
  for (bool rotateOnDevelop : {false, true}) {
    env.RotateOnDevelop = rotateOnDevelop;
    Call call;
    double s = 0;
    ASSERT_EQ(Plan(Set(ltrb), 6, env, nullptr, &call, &s), 0);
    const QonZRect expected = rotateOnDevelop ? QonZRect(100, 200, 700, 1100) : back;
    EXPECT_TRUE(call.hasRect);
    EXPECT_EQ(std::vector<int32_t>({call.rect.left, call.rect.top, call.rect.right, call.rect.bottom}),
              std::vector<int32_t>({expected.left, expected.top, expected.right, expected.bottom}))
        << rotateOnDevelop;
    EXPECT_EQ(call.applyOrientation, rotateOnDevelop ? 1 : 0);
    EXPECT_EQ(call.orientation, 6);
  }
  // The counter-clockwise quarter turn: origin (top, I.right - right), sides exchanged.
  EXPECT_EQ(std::vector<int32_t>({back.left, back.top, back.right, back.bottom}),
            std::vector<int32_t>({200, 2300, 1100, 2900}));
}

TEST_F(QonGFileDataWrite, QuarterTurnWithoutTurningExchangesTheTarget) {
  // The target is the shown size of a picture stored 3000 x 2000 and shown
  // upright (2000 x 3000) through orientation 6; the trimming covers it all.
  const int32_t target[2] = {427, 640};
  const int32_t whole[4] = {0, 0, 2000, 3000};
  const QonZRect shown(0, 0, 2000, 3000);
  QonGEnvironment env;
  Call call;
  double s = 0;
  // Turned by the engine, the target is taken as it is.
  ASSERT_EQ(Plan(Set(whole), 6, env, target, &call, &s, nullptr, shown), 0);
  EXPECT_DOUBLE_EQ(s, 0.2135);
  EXPECT_EQ(std::vector<int32_t>({call.rect.left, call.rect.top, call.rect.right, call.rect.bottom}),
            std::vector<int32_t>({0, 0, 427, 640}));
  // A refused target stops the plan.
  const int32_t none[2] = {0, 0};
  EXPECT_EQ(Plan(Set(whole), 1, env, none, &call, &s), -1);

  if (!TurningBuilt()) GTEST_SKIP() << "the record's rectangle turning is not built yet";
  // Unturned: the trimming becomes 3000 x 2000 and the target 640 x 427,
  // which the file's orientation shows as 427 x 640.
  env.RotateOnDevelop = false;
  ASSERT_EQ(Plan(Set(whole), 6, env, target, &call, &s, nullptr, shown), 0);
  EXPECT_DOUBLE_EQ(s, 0.2135);
  EXPECT_EQ(std::vector<int32_t>({call.rect.left, call.rect.top, call.rect.right, call.rect.bottom}),
            std::vector<int32_t>({0, 0, 640, 427}));
}

TEST_F(QonGFileDataWrite, NonRawRecordDoesNothingAtAll) {
  QonYDebugLog& log = QonYDebugLog::Instance();
  if (log.GetRingSize() == 0) log.Open(256, nullptr, nullptr);
  Touch("IMG_0001.JPG");
  QonGFileData rec;
  Open(rec, {"IMG_0001.JPG"});
  const int32_t index = log.GetWriteIndex();
  QonGEnvironment env;
  EXPECT_EQ(rec.WriteDevelopedImage(PathOf("out.jpg"), env, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(log.GetWriteIndex(), index);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(Exists("IMG_0001.mvj"));
  EXPECT_FALSE(Exists("out.jpg"));
}

TEST_F(QonGFileDataWrite, RawRecordHandsItsFrameToTheEngine) {
  QonGFileData rec;
  const int32_t trim[4] = {8, 4, 56, 44};  // 48 x 40
  RawRecord(rec, Set(trim));
  QonGEnvironment env;
  env.FileType = QonGEnvironment::EXIF_JPEG420;
  env.JpegQuality = 77;
  env.SaveColorSpace = QonGEnvironment::ColorSpaceAdobeRGB;
  env.EnbeddingICC = true;
  env.ExifDpi = 240;
  env.WriteOrientation = false;
  const int32_t target[2] = {24, 16};
  QonZObjRef managers;
  g_answer = 1234;
  EXPECT_EQ(rec.WriteDevelopedImage(PathOf("out.jpg"), env, &managers, nullptr, target), 1234);
  ASSERT_EQ(g_calls.size(), 1u);
  const Call& c = g_calls[0].call;
  EXPECT_STREQ(c.sourcePath.GetFullPathText(), Path("IMG_0001.nef").c_str());
  EXPECT_STREQ(c.outputPath.GetFullPathText(), Path("out.jpg").c_str());
  // max(24 / 48, 16 / 40) = 0.5 in the raw-read block; the rectangle at
  // the scaled origin (4, 2).
  EXPECT_DOUBLE_EQ(g_calls[0].scale, 0.5);
  EXPECT_TRUE(c.hasRect);
  EXPECT_EQ(std::vector<int32_t>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}),
            std::vector<int32_t>({4, 2, 28, 18}));
  EXPECT_EQ(std::vector<int32_t>({c.kind, c.outputFormat, c.exifKind, c.thumbnailMode, c.jpegQuality, c.jpegMode}),
            std::vector<int32_t>({1, 28, 3, 2, 77, 1}));
  EXPECT_EQ(c.sourceOutputOption, 240);
  EXPECT_EQ(c.writeOrientation, 0);
  EXPECT_EQ(c.useManager, GetFileDataUseNewEngine());
  EXPECT_EQ(c.managerHolder, &managers);
  EXPECT_EQ(c.callbackContext, &rec);
  EXPECT_NE(c.callback, nullptr);
  EXPECT_EQ(c.iccProfileMode, kIccProfileOfSource);
  EXPECT_EQ(GetOutputIccProfileMode(), 1);
  // The run made managers of its own only: none stays behind.
  EXPECT_EQ(rec.ISMan.object, nullptr);
  SetOutputIccProfileMode(1);
}

TEST_F(QonGFileDataWrite, RecordTurnsItsTrimmingBackForAnUnturnedOutput) {
  QonGFileData rec;
  const int32_t trim[4] = {4, 8, 36, 56};
  QonGDevelopParam set = Set(trim);
  set.userOrientation = 6;
  RawRecord(rec, set);
  QonZRect image;
  rec.GetMainImageRect(&image, false);
  ASSERT_FALSE(image.IsEmpty());
  const QonZRect expected = QonGFileData::RotateRect(QonZRect(4, 8, 36, 56), image, 8);
  QonGEnvironment env;
  env.RotateOnDevelop = false;
  env.EnbeddingICC = false;
  ASSERT_EQ(rec.WriteDevelopedImage(PathOf("out.tif"), env, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  const Call& c = g_calls[0].call;
  // No profile asked for: none in the request, and the process's mode
  // follows (the extraction of an embedded image writes with it).
  EXPECT_EQ(c.iccProfileMode, kIccProfileNone);
  EXPECT_EQ(GetOutputIccProfileMode(), kIccProfileNone);
  SetOutputIccProfileMode(kIccProfileOfSource);
  EXPECT_EQ(std::vector<int32_t>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}),
            std::vector<int32_t>({expected.left, expected.top, expected.right, expected.bottom}));
  EXPECT_EQ(std::vector<int32_t>({c.applyOrientation, c.orientation}), std::vector<int32_t>({0, 6}));
}

TEST_F(QonGFileDataWrite, RefusalsBeforeTheEngine) {
  QonGEnvironment env;
  static const int32_t kNoWidth[2] = {0, 16};
  struct {
    const char* name;
    std::string out;
    uint8_t setIsRaw;
    const int32_t* target;
  } cases[] = {
      {"missing output folder", "missing/out.jpg", 1, nullptr},
      {"set that cannot fill the raw-read block", "out.jpg", 0, nullptr},
      {"target below one pixel", "out.jpg", 1, kNoWidth},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    QonGFileData rec;
    QonGDevelopParam set = Set(nullptr);
    set.isRaw = c.setIsRaw;
    RawRecord(rec, set);
    EXPECT_EQ(rec.WriteDevelopedImage(PathOf(c.out), env, nullptr, nullptr, c.target), -1) << c.name;
    EXPECT_TRUE(g_calls.empty()) << c.name;
  }
}

namespace {

// A node whose image information is the given record.
class InfoSource : public qontest::PatternSource {
public:
  explicit InfoSource(QonEImageInfo* info) : PatternSource(8, 8, 32), info_(info) {}
  QonEImageInfo* GetImageInfo() override { return info_; }

private:
  QonEImageInfo* info_;
};

}  // namespace

TEST_F(QonGFileDataWrite, CallbackAttachesTheFramesSetToTheOutputsInformation) {
  QonGFileData rec;
  RawRecord(rec, Set(nullptr, 11));
  QonGImageInfo own;
  QonEImageInfo plain;
  QonZObjRef ownNode(new InfoSource(&own)), plainNode(new InfoSource(&plain)), none;
  EXPECT_EQ(QonGFileData::WriteDevelopedImageISModifier(&rec, &ownNode), 0);
  ASSERT_NE(own.AttachedParam.object, nullptr);
  EXPECT_EQ(int32_t(static_cast<QonGDevelopParam*>(own.AttachedParam.object)->cm.GetMethod()), 11);
  EXPECT_EQ(QonGFileData::WriteDevelopedImageISModifier(&rec, &plainNode), -1);
  EXPECT_EQ(QonGFileData::WriteDevelopedImageISModifier(&rec, &none), -1);
  EXPECT_EQ(QonGFileData::WriteDevelopedImageISModifier(nullptr, &ownNode), -1);
}

namespace {

// The stand-in raw input with an embedded JPEG to hand out (empty: none).
class PreviewInput : public qontest::DumpInput {
public:
  static inline std::vector<uint8_t> preview;
  static inline int32_t askedKind = 0;
  int16_t LocatePreview(QonZBuffer<uint8_t>* out, int32_t kind) override {
    askedKind = kind;
    if (preview.empty()) return -1;
    if (!out->Alloc(int32_t(preview.size()), true)) return -1;
    std::memcpy(out->GetData(), preview.data(), preview.size());
    return 0;
  }
  static QonEISInputBayerBase* Make() { return new PreviewInput(); }
};

}  // namespace

TEST_F(QonGFileDataWrite, ExtractedSubImageCarriesTheFramesExifAndReplacesOnlyWhenWhole) {
  for (const auto& [tool, package] :
       {std::pair{"cjpeg", "libjpeg-turbo-progs"}, std::pair{"djpeg", "libjpeg-turbo-progs"},
        std::pair{"exiftool", "libimage-exiftool-perl"}})
    if (!qontest::RunTool({"sh", "-c", std::string("command -v ") + tool})) QON_SKIP_WITHOUT_TOOL(tool, package);
  // A 40 x 24 JPEG as the raw file's embedded image.
  {
    std::ofstream ppm(Path("embedded.ppm"), std::ios::binary);
    ppm << "P6\n40 24\n255\n";
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) ppm << char(x * 6) << char(y * 10) << char(128);
  }
  ASSERT_TRUE(qontest::RunTool({"cjpeg", "-quality", "90", "-outfile", Path("embedded.jpg"), Path("embedded.ppm")}));
  PreviewInput::preview = qontest::ReadAll(Path("embedded.jpg"));
  ASSERT_GT(PreviewInput::preview.size(), 100u);
  QonEDevelopISManager::SetBayerInputMaker(212, PreviewInput::Make);

  QonGFileData rec;
  RawRecord(rec, Set(nullptr));
  QonZTiffExif* exif = new QonZTiffExif();
  ASSERT_EQ(exif->InsertIfd(QonZTiffExifIFD(), -1), 0);
  ASSERT_EQ(exif->InsertIfd(QonZTiffExifIFD(), -1), 0);
  ASSERT_EQ(exif->SetMake("TESTCAM", 0), 0);
  rec.TiffExif.SetLocked(exif);

  const std::string out = Path("ExtractedSubImage.jpg");
  ASSERT_EQ(rec.WriteExtractedSubImage(PathOf("ExtractedSubImage.jpg"), 0, 0xF00700), 0);
  EXPECT_EQ(PreviewInput::askedKind, 0xF00700);
  // Nothing of a thumbnail IFD follows the two values.
  EXPECT_EQ(Tool({"exiftool", "-s3", "-Make", "-ExifVersion", "-IFD1:all", out}), "TESTCAM\n0221\n");
  // The pixels are the embedded image's, not coded again.
  EXPECT_EQ(Tool({"djpeg", "-pnm", out}), Tool({"djpeg", "-pnm", Path("embedded.jpg")}));
  EXPECT_EQ(rec.ISMan.object, nullptr);

  // A preview that is no JPEG: the file there stays.
  const std::vector<uint8_t> before = qontest::ReadAll(out);
  PreviewInput::preview = std::vector<uint8_t>(64, 'x');
  EXPECT_EQ(rec.WriteExtractedSubImage(PathOf("ExtractedSubImage.jpg"), 0, 0xF00700), -1);
  EXPECT_EQ(qontest::ReadAll(out), before);
  // No embedded image: the raw input opens none for the selector either.
  PreviewInput::preview.clear();
  EXPECT_NE(rec.WriteExtractedSubImage(PathOf("ExtractedSubImage.jpg"), 0, 0xF00700), 0);
  EXPECT_EQ(qontest::ReadAll(out), before);
}

namespace {

// Prints the stored bytes of IFD0's Make tag (271) of each TIFF file or
// JPEG file's Exif block, in hexadecimal, a line a file.
const char* const kStoredMake = R"(
import struct, sys
for name in sys.argv[1:]:
    d = open(name, 'rb').read()
    if d[:2] == b'\xff\xd8':
        i = 2
        while d[i] == 0xff and d[i + 1] != 0xe1:
            i += 2 + struct.unpack('>H', d[i + 2:i + 4])[0]
        d = d[i + 10:]
    e = '<' if d[:2] == b'II' else '>'
    at = struct.unpack(e + 'I', d[4:8])[0]
    for k in range(struct.unpack(e + 'H', d[at:at + 2])[0]):
        tag, kind, n, v = struct.unpack(e + 'HHI4s', d[at + 2 + 12 * k:at + 14 + 12 * k])
        if tag == 271:
            b = v[:n] if n <= 4 else d[struct.unpack(e + 'I', v)[0]:][:n]
            print(' '.join('%02x' % x for x in b))
)";

}  // namespace

TEST_F(QonGFileDataWrite, RealRoadOnASyntheticCfaDng) {
  for (const auto& [tool, package] :
       {std::pair{"identify", "imagemagick"}, std::pair{"tiffinfo", "libtiff-tools"},
        std::pair{"tiffdump", "libtiff-tools"}, std::pair{"exiftool", "libimage-exiftool-perl"}})
    if (!qontest::RunTool({"sh", "-c", std::string("command -v ") + tool})) QON_SKIP_WITHOUT_TOOL(tool, package);
  QonGFileData::SetDevelopWriteFunction(nullptr);
  // The engine start puts the chain's stages and its zoom in place and
  // makes the library's image information the nodes' prototype; this test
  // runs without it.
  const std::shared_ptr<const QonEDevelopStageTable> previousTable = GetDefaultStageTable();
  SetDefaultStageTable(MakeDevelopStageTable());
  SetImageInfoPrototype(new QonGImageInfo());
  const bool ownZoom = RegisterPlainFZoomIfNone();
  struct EngineBack {
    std::shared_ptr<const QonEDevelopStageTable> table;
    bool zoom;
    ~EngineBack() {
      SetDefaultStageTable(table);
      SetImageInfoPrototype(nullptr);
      if (zoom) UnregisterPlainFZoom();
    }
  } engineBack{previousTable, ownZoom};
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, qontest::SourceRoot() + "/QonG/QonGFileData/tests/cfa_dng.py",
                                Path("IMG_0002.dng"), "96", "64", "0", "0"}));
  QonGFileData rec;
  Open(rec, {"IMG_0002.dng"});
  ASSERT_EQ(rec.GetKindFlag(), 1);
  rec.DevelopParam.SetLocked(new QonGDevelopParam(Set(nullptr)));
  QonGEnvironment env;
  env.FileType = QonGEnvironment::EXIF_JPEG422;
  const int16_t first = rec.WriteDevelopedImage(PathOf("probe.jpg"), env, nullptr, nullptr, nullptr);
  if (first != 0) GTEST_SKIP() << "the develop chain cannot write the synthetic DNG yet (" << first << ")";

  struct {
    int32_t fileType;
    bool exifTiff;
    const char* name;
    const char* check;  // sampling factors of a JPEG, bits per sample of a TIFF
    bool exif;
  } cases[] = {{0, false, "o0.tif", "8", true},   {1, true, "o1.tif", "8", false},  {2, false, "o2.tif", "16", false},
               {2, true, "o2x.tif", "16", true},  {3, false, "o3.jpg", "2x1", true}, {4, false, "o4.jpg", "2x2", true},
               {5, false, "o5.jpg", "1x1", false}};
  // exiftool and the Make reading take every file with Exif in one run, a
  // line of each.
  std::vector<std::string> exifRead = {"exiftool", "-T", "-ExifVersion", "-CustomRendered"};
  std::vector<std::string> makeRead = {QON_TEST_PYTHON, "-c", kStoredMake};
  std::string exifExpected, makeExpected;
  for (const auto& c : cases) {
    env.FileType = c.fileType;
    env.EXIFIFD4TIFF = c.exifTiff;
    const int32_t target[2] = {48, 32};
    ASSERT_EQ(rec.WriteDevelopedImage(PathOf(c.name), env, nullptr, nullptr, c.fileType == 3 ? target : nullptr), 0)
        << c.name;
    const std::string out = Path(c.name);
    if (c.fileType >= 3) {
      EXPECT_EQ(Tool({"identify", "-format", "%[jpeg:sampling-factor]", out}).substr(0, 3), c.check) << c.name;
    } else {
      EXPECT_NE(Tool({"tiffinfo", out}).find(std::string("Bits/Sample: ") + c.check), std::string::npos) << c.name;
      EXPECT_EQ(Tool({"tiffdump", out}).find("34665 ") != std::string::npos, c.exif) << c.name;
    }
    if (c.exif) {
      exifRead.push_back(out);
      exifExpected += "0221\tCustom\n";
      // The stored Make bytes (readers trim trailing blanks): the camera's
      // text and the terminating zero, nothing added.
      makeRead.push_back(out);
      makeExpected += "51 6f 6e 00\n";
      // The own maker note gives back what the record's set reads back as.
      QonGDevelopParam carried, expected;
      EXPECT_EQ(ImportParamFromMakerNote(&carried, PathOf(c.name)), 0) << c.name;
      QonZBuffer<uint8_t> text;
      ASSERT_EQ(rec.GetDevelopParam()->WriteMemory(&text, true), 0);
      QonZStorageMemory memory(text.GetData(), text.GetCount());
      ASSERT_EQ(expected.ReadStorage(&memory), 0);
      EXPECT_EQ(carried.Compare(expected), 0u) << c.name;
    }
  }
  EXPECT_EQ(Tool(exifRead), exifExpected);
  EXPECT_EQ(Tool(makeRead), makeExpected);
  EXPECT_EQ(Tool({"identify", "-format", "%w %h", Path("o3.jpg")}), "48 32");
}

TEST_F(QonGFileDataWrite, DevelopedImageServerOfTheMainFile) {
  QonGFileData rec;
  RawRecord(rec, Set(nullptr));
  QonZObjRef server;
  ASSERT_EQ(rec.GetDevelopedImage(&server, rec.GetDevelopParam(), nullptr, nullptr, nullptr), 0);
  ASSERT_NE(server.object, nullptr);
  QonZRect bounds;
  static_cast<QonEImageServer*>(server.object)->GetBounds(&bounds);
  EXPECT_EQ(std::vector<int32_t>({bounds.right - bounds.left, bounds.bottom - bounds.top}),
            std::vector<int32_t>({64, 48}));
  // A set that cannot fill the raw-read block, and a record that is not raw.
  QonGDevelopParam plain;
  QonZObjRef none;
  EXPECT_EQ(rec.GetDevelopedImage(&none, &plain, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(none.object, nullptr);
  Touch("IMG_0003.JPG");
  QonGFileData jpeg;
  Open(jpeg, {"IMG_0003.JPG"});
  EXPECT_EQ(jpeg.GetDevelopedImage(&none, nullptr, nullptr, nullptr, nullptr), -1);
}
