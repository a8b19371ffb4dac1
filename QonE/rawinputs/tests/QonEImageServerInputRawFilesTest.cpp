// The whole-file RAW inputs over the raw-kind dispatcher with its tests'
// fake reader and pipeline (the classic pipeline is not built): class ids,
// maker metadata, visible areas, the ORF hand-over, the host's status and
// rectangle; the NEF and raw TIFF IFD0 previews, the RAF JPEG and the CRW
// and CR2 JPEGs.
#include "QonE/rawinputs/QonEImageServerInputRawFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/tests/QonEISInputBayerMakerTestFiles.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "codecs/raw/host/QonBRawReaderFactory.h"
#include "codecs/raw/host/tests/RawHostFakes.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;

// Checks the constructor and CreateNew of the ten formats. The maker codes matter beyond identity:
// 20, 30 and 40 are what the ORF, PEF and MEF header readers compare with, and 80 opens the Canon
// JPEG path.
TEST(QonEImageServerInputRawFiles, ClassIdsAndMakers) {
  struct Case {
    std::unique_ptr<QonEImageServerInputRawDevelop> input;
    int32_t classId, maker;
  };
  Case cases[] = {{std::make_unique<QonEImageServerInputORF>(), 261, 20},
                  {std::make_unique<QonEImageServerInputPEF>(), 262, 30},
                  {std::make_unique<QonEImageServerInputNEF>(), 263, 50},
                  {std::make_unique<QonEImageServerInputMRW>(), 264, 60},
                  {std::make_unique<QonEImageServerInputRAF>(), 265, 70},
                  {std::make_unique<QonEImageServerInputCRW>(), 266, 80},
                  {std::make_unique<QonEImageServerInputMEF>(), 267, 40},
                  {std::make_unique<QonEImageServerInputCanonRawTiff>(), 271, 80},
                  {std::make_unique<QonEImageServerInputPanaRAW>(), 272, 110},
                  {std::make_unique<QonEImageServerInputCR2>(), 273, 80}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.classId);
    EXPECT_EQ(c.input->GetClassId(), c.classId);
    ASSERT_NE(c.input->GetTiffExif(), nullptr);
    EXPECT_EQ(c.input->GetTiffExif()->GetMakerCode(), c.maker);
    // CreateNew hands over a plain pointer, so the test takes ownership at once.
    std::unique_ptr<QonEImageServerInput> fresh(c.input->CreateNew());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetClassId(), c.classId);
    EXPECT_EQ(fresh->GetTiffExif()->GetMakerCode(), c.maker);
  }
  // The plain develop input has an id of its own, so the ids above must come from the format
  // classes.
  EXPECT_EQ(QonEImageServerInputRawDevelop().GetClassId(), 251);
}

// Scaled by 1 / shrink, then kept only when its corner and last photosite
// lie inside the raw rectangle.
TEST(QonEImageServerInputRawFiles, VisibleAreaScaleAndInsideTest) {
  struct Case {
    QonZRect area;
    int32_t shrink;
    QonZRect raw;
    bool kept;
    // Compared only for cases that are kept; the dropped ones leave it empty.
    QonZRect result;
  } cases[] = {
      {QonZRect(0, 0, 4000, 3000), 2, QonZRect(0, 0, 2000, 1500), true, QonZRect(0, 0, 2000, 1500)},
      {QonZRect(0, 0, 4000, 3000), 1, QonZRect(0, 0, 2000, 1500), false, {}},
      {QonZRect(10, 8, 70, 40), 1, QonZRect(0, 0, 64, 48), false, {}},  // overreach: dropped, not cut
      {QonZRect(10, 8, 64, 40), 0, QonZRect(0, 0, 64, 48), true, QonZRect(10, 8, 64, 40)},
      {QonZRect(0, 0, 0, 0), 1, QonZRect(0, 0, 64, 48), false, {}},
  };
  // The first two cases differ in shrink alone: 4000 x 3000 fits a 2000 x 1500 frame exactly at 2
  // and is dropped at 1. The fourth shows that shrink 0 does not scale and that an area may end on
  // the frame's own edge.
  for (const Case& c : cases) {
    // Starts with a rectangle no case expects, so a kept case that wrote nothing would fail.
    QonZRect out(-1, -1, -1, -1);
    EXPECT_EQ(ScaleVisibleArea(c.area, c.shrink, c.raw, &out), c.kept);
    if (c.kept) {
      EXPECT_EQ(out, c.result);
    }
  }
}

// The fake reader answers for the kinds of ORF (61), PEF (42) and the
// Mamiya cropping reader (52); the fake pipeline develops.
class RawFilesHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The log is shared between tests, so sizes and statuses set by an earlier one have to go
    // first.
    rawhost_test::Log() = rawhost_test::FakeLog();
    rawhost_test::Log().prepareStatus = 0;  // the fake reader converts the block itself
    // The factory and the reader creators outlive the fixture. The earlier ones are kept so that
    // TearDown can put them back and later tests do not run on fakes.
    previousFactory_ = QonBRawInstallDevelopPipelineFactory(rawhost_test::CreateFakePipeline);
    Install<61>();
    Install<42>();
    Install<52>();
  }
  void TearDown() override {
    // Each kind is installed once per test, so the order of restoring does not matter.
    for (auto& [kind, creator] : saved_) QonBRawReaderFactory::SetCreator(kind, creator);
    QonBRawInstallDevelopPipelineFactory(previousFactory_);
  }
  template <int32_t Kind>
  void Install() {
    QonBRawReaderFactory::Creator previous = nullptr;
    // A failed assertion leaves only this helper, not the test. The creator is saved after the
    // call succeeded, so TearDown restores nothing that was not replaced.
    ASSERT_TRUE(QonBRawReaderFactory::SetCreator(Kind, rawhost_test::CreateFakeReader<Kind>, &previous));
    saved_.emplace_back(Kind, previous);
  }
  QonBRawDevelopPipelineFactory previousFactory_ = nullptr;
  std::vector<std::pair<int32_t, QonBRawReaderFactory::Creator>> saved_;
};

// An ORF file whose frame is w x h while its maker note claims noteW x noteH, so that the two
// sizes can disagree.
std::vector<uint8_t> OrfWithSize(int w, int h, int noteW, int noteH) {
  OrfFile f;
  f.width = w;
  f.height = h;
  f.values = Ramp(w, h, 2);
  std::vector<uint8_t> b = WriteOrf(f);
  // Tag 4142 carries the width and 4143 the height that the area is centred from.
  ReplaceOrfNote(b, {Longs(4142, {uint32_t(noteW)}, false, 4), Longs(4143, {uint32_t(noteH)}, false, 4)});
  return b;
}

// ORF: the note's size centred on IFD0's (none for a width of 0); the
// host's rectangle and status pass through; a shading method hands the
// camera's curves over.
TEST_F(RawFilesHostTest, OrfAreaHandOverAndHostResults) {
  // The width of 0 gives no area. 40 x 20 is centred at (64 - 40) / 2 = 12 and (48 - 20) / 2 = 14.
  // The width of 80 would start at -8, outside the frame, so the whole frame stays.
  struct Case {
    int noteW, noteH;
    QonZRect bounds;
  } cases[] = {{0, 20, QonZRect(0, 0, 64, 48)}, {40, 20, QonZRect(12, 14, 52, 34)}, {80, 20, QonZRect(0, 0, 64, 48)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noteW);
    // The fake takes its frame from the log, so the size has to be there before Attach.
    rawhost_test::Log().width = 64;
    rawhost_test::Log().height = 48;
    const std::vector<uint8_t> file = OrfWithSize(64, 48, c.noteW, c.noteH);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEImageServerInputORF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    EXPECT_EQ(input.GetPixelFormat(), 32);
    QonZRect r;
    input.GetBounds(&r);
    EXPECT_EQ(r, c.bounds);
    // No shading method is set here, so Attach must leave the flag alone.
    EXPECT_EQ(input.GetImageInfo()->GetFlag1(), 0);
  }
  const std::vector<uint8_t> file = OrfWithSize(64, 48, 40, 20);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  {
    QonEImageServerInputORF input;
    QonBRawReadParam param;
    param.shadMode = 1;
    // Set before Attach, which reads the shading method when it opens the file.
    input.SetRawReadParam(&param);
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    EXPECT_EQ(input.GetImageInfo()->GetFlag1(), 1);
    // A curve with fewer than two points counts as cleared.
    EXPECT_LT(input.GetImageInfo()->GetCurve1()->GetCount(), 2);
  }
  // A failing pipeline build: the input answers what the host answers.
  rawhost_test::Log().buildStatus = -7;
  // The host is run by itself on the same storage to learn the status, so the test does not depend
  // on how the host translates the pipeline's -7.
  QonBRawReadHost host;
  QonBRawReadParam param;
  int32_t w = 0, h = 0;
  const int16_t hostStatus =
      host.ReadRaw(&storage, false, &param, 61, &w, &h, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Without this, two successes would also compare as equal and the check below would prove
  // nothing.
  ASSERT_NE(hostStatus, 0);
  // The host's read may have moved the position; Attach should begin at the start as in the cases
  // above.
  storage.Seek(0, QON_SEEK_BEGIN);
  QonEImageServerInputORF input;
  EXPECT_EQ(input.Attach(&storage, -2), hostStatus);
  EXPECT_FALSE(input.IsOpen());
}

// PEF: the note's area when it lies inside, else the whole frame. MEF: the
// note's image size at shrink 2.
TEST_F(RawFilesHostTest, PefAndMefAreas) {
  // The first area ends at 2 + 60 = 62 and fits the 64 wide frame. The second ends at 8 + 60 = 68,
  // so it is dropped whole and the bounds are the full frame, not a cut area.
  struct Case {
    int left, top, w, h;
    QonZRect bounds;
  } cases[] = {{2, 2, 60, 40, QonZRect(2, 2, 62, 42)}, {8, 2, 60, 40, QonZRect(0, 0, 64, 48)}};
  for (const Case& c : cases) {
    rawhost_test::Log().width = 64;
    rawhost_test::Log().height = 48;
    PefFile f;
    f.width = 64;
    f.height = 48;
    f.values = Ramp(64, 48, 3);
    f.left = c.left;
    f.top = c.top;
    f.visibleWidth = c.w;
    f.visibleHeight = c.h;
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEImageServerInputPEF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    QonZRect r;
    input.GetBounds(&r);
    EXPECT_EQ(r, c.bounds);
  }
  // The host's frame at shrink 2 is 40 x 20.
  rawhost_test::Log().width = 80;
  // The frame of 40 x 20 is larger than the expected 32 x 12, so an ignored note would show in the
  // bounds.
  rawhost_test::Log().height = 40;
  MefFile m;
  m.width = 64;
  m.height = 24;
  m.values = Ramp(64, 24, 1);
  // The file layout needs these images, but their content plays no part in the area, so zeros will
  // do.
  m.rgb16.assign(size_t(m.rgbWidth * m.rgbHeight * 3), 0);
  m.rgb8.assign(size_t(m.rgbWidth * m.rgbHeight * 3), 0);
  const std::vector<uint8_t> file = WriteMef(m);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEImageServerInputMEF input;
  QonBRawReadParam param;
  param.shrinkFactor = 2;
  input.SetRawReadParam(&param);
  ASSERT_EQ(input.Attach(&storage, -2), 0);
  QonZRect r;
  input.GetBounds(&r);
  // The note's 64 x 24 divided by 2, placed at the origin.
  EXPECT_EQ(r, QonZRect(0, 0, 32, 12));
}

// RAF: the container's JPEG for the large preview flags only.
TEST(QonEImageServerInputRawFiles, RafPreviewIsTheContainerJpeg) {
  const std::string jpeg = "\xff\xd8\xff\xd9";
  const std::vector<uint8_t> file = WriteRaf(WithFujiExif(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), 1));
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEImageServerInputRAF input;
  QonZObjRef none;
  // 0x1 belongs to the small flags, which the RAF fallback does not answer. Finding no preview is
  // not an error: the status is 0 and the reference stays empty.
  ASSERT_EQ(input.OpenEmbeddedFromStorage(&none, &storage, 0x1, 0), 0);
  EXPECT_EQ(none.object, nullptr);
}

}  // namespace

namespace {

// NEF: without a preview of the storage input's kinds, the small preview
// flags open IFD0's image; its pixels equal the image exiftool builds from
// IFD0 (ThumbnailTIFF), read by ImageMagick.
TEST(QonEImageServerInputRawFiles, NefPreviewIsIfd0) {
  NefLayout f;
  f.width = 32;
  f.height = 24;
  f.values = Ramp(32, 24, 1);
  // With the raw data in a sub-IFD, IFD0 is free to hold the small RGB image that the preview
  // should open.
  f.rawInSubIfd = true;
  std::vector<uint8_t> file = WriteNefLayout(f);
  // The TIFF header stores the position of IFD0 at byte 4.
  const size_t ifd0 = Get32(file, 4, true);
  size_t thumb = 0;
  // An IFD is a 2-byte count followed by 12-byte entries whose value starts at byte 8. Tag 273
  // holds the strip's offset, which is where the pixels are overwritten below.
  for (size_t i = 0, n = Get16(file, ifd0, true); i < n; ++i)
    if (Get16(file, ifd0 + 2 + 12 * i, true) == 273) thumb = Get32(file, ifd0 + 2 + 12 * i + 8, true);
  ASSERT_GT(thumb, 0u);
  // Neighbouring bytes differ by 7 and the row number is added, so swapped channels or shifted
  // rows change the result. The second row starts with 48 * 7 + 1 = 337, stored as 81, where the
  // first starts with 0.
  for (size_t k = 0; k < 16 * 16 * 3; ++k) file[thumb + k] = uint8_t(k * 7 + k / 48);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEImageServerInputNEF input;
  QonZObjRef preview;
  ASSERT_EQ(input.OpenEmbeddedFromStorage(&preview, &storage, 0xF00F1, 100000), 0);
  auto* node = static_cast<QonEImageServer*>(preview.object);
  ASSERT_NE(node, nullptr);
  QonZRect r;
  node->GetRect(&r);
  ASSERT_EQ(r, QonZRect(0, 0, 16, 16));
  ASSERT_EQ(node->BeginRect(&r, nullptr), 0);
  // The pixel size is asked from the node, because a pixel may have more bytes than the three
  // channels compared.
  const int32_t bpp = node->GetBytesPerPixel();
  std::vector<uint8_t> line(size_t(16 * bpp)), ours;
  for (int y = 0; y < 16; ++y) {
    ASSERT_EQ(node->ReadLine(line.data()), 0);
    // The node delivers blue first; reading channels 2, 1, 0 gives the red, green, blue order of a
    // PPM.
    for (int x = 0; x < 16; ++x)
      for (int c = 2; c >= 0; --c) ours.push_back(line[size_t(x * bpp + c)]);
  }
  node->EndRect();
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  WriteAllBytes(dir + "/a.nef", file);
  // The conversion runs only when the extraction worked; either failure leads to the skip below.
  const bool tools = qontest::RunTool({"exiftool", "-b", "-ThumbnailTIFF", dir + "/a.nef"}, dir + "/t.tif") &&
                     qontest::RunTool({"convert", dir + "/t.tif", "-depth", "8", dir + "/t.ppm"});
  std::vector<uint8_t> ppm = tools ? qontest::ReadAll(dir + "/t.ppm") : std::vector<uint8_t>();
  // Removed after the result is in memory but before the skip and the comparison, so no outcome
  // from here on leaves the folder behind.
  std::filesystem::remove_all(dir);
  if (ppm.size() < 16 * 16 * 3) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  // The pixels are the last 768 bytes of the PPM, so its header does not have to be parsed.
  EXPECT_EQ(std::vector<uint8_t>(ppm.end() - 16 * 16 * 3, ppm.end()), ours);
}

}  // namespace

#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/inputs/tests/InputTestSupport.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

namespace {

// The Canon previews: a CRW's two JPEG records (0x2008 for the small
// preview kinds, 0x2007 for the large ones), a CR2's IFD0 JPEG for the
// large kinds and a raw TIFF's IFD0 RGB image for the small kinds, against
// what exiftool extracts (JPEGs decoded by djpeg).
class QonEImageServerInputRawFilesCanon : public qontest::InputTest {
protected:
  void SetUp() override {
    qontest::InputTest::SetUp();
    if (!HaveTools({"cjpeg", "djpeg", "exiftool", "python3"}))
      QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg, djpeg or python3", "libimage-exiftool-perl libjpeg-turbo-progs python3");
  }
  std::vector<uint8_t> Jpeg(const std::string& name, int w, int h) {
    const std::string ppm = dir_ + "/" + name + ".ppm", jpg = dir_ + "/" + name + ".jpg";
    qontest::WritePpm(ppm, w, h);
    // EXPECT, because an ASSERT cannot leave a function that returns a value. The test goes on
    // after a failure here.
    EXPECT_TRUE(qontest::RunTool({"cjpeg", "-quality", "90", "-outfile", jpg, ppm}));
    return qontest::ReadAll(jpg);
  }
  // exiftool's extract of the tag, decoded by djpeg.
  qontest::Rgb Extract(const std::string& file, const std::string& tag) {
    // File and tag both go into the name, so extracts of different tags from one file do not
    // overwrite each other.
    const std::string out = file + "." + tag + ".jpg";
    qontest::Rgb ref;
    if (qontest::RunTool({"exiftool", "-b", "-" + tag, file}, out) &&
        qontest::RunTool({"djpeg", "-nosmooth", "-dct", "int", "-pnm", out}, out + ".pnm"))
      ref = qontest::ReadPnm(out + ".pnm");
    // When a tool fails this is an empty image, which the callers catch by asserting its width.
    return ref;
  }
  // The preview the input opens for the flags, pulled whole; its rectangle
  // into rect.
  template <class Input>
  std::vector<uint8_t> Preview(const std::vector<uint8_t>& file, uint32_t flags, QonZRect* rect, int32_t* bpp) {
    // Storage and input live until the rows are pulled, and only the copied pixels leave the
    // function, so the node is not used after its source is gone.
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    Input input;
    QonZObjRef preview;
    EXPECT_EQ(input.OpenEmbeddedFromStorage(&preview, &storage, flags, 100000), 0);
    auto* node = static_cast<QonEImageServer*>(preview.object);
    // Leaves rect and bpp as they were; callers must assert that the pixels are not empty before
    // they use either.
    if (node == nullptr) return {};
    node->GetRect(rect);
    *bpp = node->GetBytesPerPixel();
    // Starts as a failure, so a pull that never sets the status does not pass.
    int16_t st = -2;
    std::vector<uint8_t> px = qontest::PullRows(node, nullptr, &st);
    EXPECT_EQ(st, 0);
    return px;
  }
  bool WriteCanon(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QON_TEST_PYTHON, qontest::SourceRoot() + "/QonE/bayer/tests/canon_write.py", path,
                                     path + ".u16"};
    argv.insert(argv.end(), args.begin(), args.end());
    return qontest::RunTool(argv);
  }
};

TEST_F(QonEImageServerInputRawFilesCanon, CrwRecordsAreTheSmallAndLargePreviews) {
  // The two sizes differ, so a preview taken from the wrong record shows in its rectangle.
  const std::vector<uint8_t> small = Jpeg("small", 48, 32), large = Jpeg("large", 96, 64);
  qon_rawtest::CrwFile f;
  f.width = 64;
  f.height = 16;
  for (int i = 0; i < 64 * 16; ++i) f.values.push_back(uint16_t(300 + i % 400));
  std::vector<uint8_t> camera(8, 0);
  qon_rawtest::Put32(camera, 0, 0x80000168, false);
  f.extraRecords.push_back({0x5834, camera});
  f.extraRecords.push_back({0x2007, large});
  f.extraRecords.push_back({0x2008, small});
  const std::vector<uint8_t> file = qon_readertest::WriteCrwWithRawData(f);
  const std::string path = dir_ + "/a.crw";
  qon_rawtest::WriteAllBytes(path, file);
  // One flag from each mask: 0x0001 is in the small one, 0x0100 in the large one.
  const struct {
    uint32_t flags;
    const char* tag;
    QonZRect rect;
  } cases[] = {{0x0001, "ThumbnailImage", QonZRect(0, 0, 48, 32)}, {0x0100, "JpgFromRaw", QonZRect(0, 0, 96, 64)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const qontest::Rgb ref = Extract(path, c.tag);
    // Stops here if the extraction failed or exiftool picked the other JPEG, before the reference
    // is used for the comparison.
    ASSERT_EQ(ref.width, c.rect.Width());
    QonZRect r;
    int32_t bpp = 0;
    const std::vector<uint8_t> px = Preview<QonEImageServerInputCRW>(file, c.flags, &r, &bpp);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(r, c.rect);
    // Two JPEG decoders may round differently, so the pixels have to be close rather than equal.
    EXPECT_TRUE(qontest::CloseToDecode(px, size_t(bpp), ref));
  }
}

TEST_F(QonEImageServerInputRawFilesCanon, Cr2Ifd0JpegIsTheLargePreview) {
  const std::vector<uint8_t> large = Jpeg("large", 640, 32);
  const std::string jpg = dir_ + "/large.jpg", path = dir_ + "/a.cr2";
  // The size given for IFD0 repeats that of the JPEG. It differs from the 64 x 16 frame, so the
  // raw image cannot pass for the preview.
  ASSERT_TRUE(WriteCanon(path, {"--model", "0x80000999", "--frame", "64,16", "--ifd0", jpg, "--ifd0size", "640,32"}));
  const std::vector<uint8_t> file = qontest::ReadAll(path);
  const qontest::Rgb ref = Extract(path, "PreviewImage");
  ASSERT_EQ(ref.width, 640);
  QonZRect r;
  int32_t bpp = 0;
  const std::vector<uint8_t> px = Preview<QonEImageServerInputCR2>(file, 0x0100, &r, &bpp);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(r, QonZRect(0, 0, 640, 32));
  EXPECT_TRUE(qontest::CloseToDecode(px, size_t(bpp), ref));
}

TEST_F(QonEImageServerInputRawFilesCanon, RawTiffIfd0ImageIsTheSmallPreview) {
  std::vector<uint8_t> rgb(16 * 12 * 3);
  // 16 pixels of 3 bytes make rows of 48, so i / 48 is the row number and every row starts on a
  // different value.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 48);
  const std::string src = dir_ + "/t.rgb", path = dir_ + "/a.tif";
  qon_rawtest::WriteAllBytes(src, rgb);
  ASSERT_TRUE(WriteCanon(path, {"--model", "0x80000999", "--kind", "tiff", "--frame", "64,16", "--ifd0", src,
                                "--ifd0size", "16,12"}));
  const std::vector<uint8_t> file = qontest::ReadAll(path);
  QonZRect r;
  int32_t bpp = 0;
  // This input does not consult the storage input's preview, so the pixels can only come from
  // IFD0.
  const std::vector<uint8_t> px = Preview<QonEImageServerInputCanonRawTiff>(file, 0x0001, &r, &bpp);
  ASSERT_FALSE(px.empty());
  ASSERT_EQ(r, QonZRect(0, 0, 16, 12));
  std::vector<uint8_t> ours;
  // The pulled rows are taken as packed without padding: pixel i starts at i * bpp, and its
  // channels are turned from blue first to red first.
  for (size_t i = 0; i < 16 * 12; ++i)
    for (int c = 2; c >= 0; --c) ours.push_back(px[i * size_t(bpp) + size_t(c)]);
  // Nothing is lossy on this path, so the pixels must match exactly.
  EXPECT_EQ(ours, rgb);
  // exiftool's extract of IFD0, read by ImageMagick, holds the same pixels.
  const std::string tif = path + ".thumb.tif", ppm = path + ".thumb.ppm";
  // An extra check that is passed over when a tool fails. SetUp does not ask for convert, and the
  // comparison above already stands without it.
  if (qontest::RunTool({"exiftool", "-b", "-ThumbnailTIFF", path}, tif) &&
      qontest::RunTool({"convert", tif, "-depth", "8", ppm})) {
    const std::vector<uint8_t> im = qontest::ReadAll(ppm);
    // Keeps the step back from the end inside the buffer if the PPM came out short.
    ASSERT_GE(im.size(), rgb.size());
    EXPECT_EQ(std::vector<uint8_t>(im.end() - ptrdiff_t(rgb.size()), im.end()), rgb);
  }
}

}  // namespace
