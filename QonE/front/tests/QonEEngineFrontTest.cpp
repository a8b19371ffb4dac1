// The engine front over files made here: kind detection against fixtures
// whose maker notes exiftool confirms, the extension list, the maker Exif
// and input classes by kind, and opening JPEG, TIFF and Photoshop files
// against djpeg and ImageMagick.
#include "QonE/front/QonEEngineFront.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/front/QonEImageServerInputRawDevelop.h"
#include "QonE/front/tests/FrontTestSupport.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "QonE/inputs/QonEImageServerInputPSD.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::FrontTest;
using qontest::PullRows;
using qontest::ReadPnm;
using qontest::Rgb;
using qontest::RunTool;

// Base of the tests below. They write small files into a scratch directory, pass them to the
// front's detection, opening or output functions, and hold the result against what outside tools
// say about the same bytes. MaxDifference reduces a picture comparison to one number, Convert
// supplies the reference for it, and Node turns a holder into the node it carries.
class QonEEngineFront : public FrontTest {
protected:
  // The largest channel difference between a BGRA node and an RGB picture of
  // the same size; -1 when the sizes differ.
  static int MaxDifference(QonEImageServer* node, const Rgb& ref) {
    QonZRect r;
    node->GetRect(&r);
    // A node without 4 bytes per pixel also gives -1, since the loop below steps through it 4
    // bytes at a time. As -1 lies under any tolerance, an upper bound alone does not notice a size
    // mismatch; a check for 0 or more does.
    if (r.Width() != ref.width || r.Height() != ref.height || node->GetBytesPerPixel() != 4) return -1;
    const std::vector<uint8_t> ours = PullRows(node);
    int worst = 0;
    // The node stores blue first and the reference red first, so the channel index runs backwards:
    // c = 0 compares byte 2 with red, c = 2 compares byte 0 with blue. Byte 3 of each pixel is not
    // compared.
    for (size_t i = 0; i < ref.px.size() / 3; ++i)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(ours[4 * i + 2 - c]) - int(ref.px[3 * i + c])));
    return worst;
  }
  // A static_cast checks nothing at run time, so this is for holders known to carry an image
  // server. Tests that want to prove the class use dynamic_cast instead.
  static QonEImageServer* Node(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }
  // ImageMagick's decode of a file into a PPM.
  Rgb Convert(const std::string& file, const std::vector<std::string>& options = {}) {
    // "[0]" picks the first image of the file. Without it a file with several images would come
    // out as several numbered files, and the single name in out would not exist.
    std::vector<std::string> args{"convert", file + "[0]"};
    // The options stand after the input name because ImageMagick applies such operators to images
    // it has already read.
    args.insert(args.end(), options.begin(), options.end());
    const std::string out = file + ".ppm";
    args.push_back(out);
    // A failed run yields a default Rgb rather than stopping the test, so callers check the
    // reference's width before they trust a comparison.
    if (!RunTool(args)) return Rgb();
    return ReadPnm(out);
  }
};

constexpr int kJpegTolerance = 16;  // the decoders' rounding, as the JPEG input's own tests

// Works in two passes: the first writes all files and collects the arguments, the second checks
// each file against its part of one shared exiftool dump and then against the detected code.
TEST_F(QonEEngineFront, DetectRawKindReadsTheMakerNote) {
  if (!HaveTools({"cjpeg", "exiftool"}))
    QON_SKIP_WITHOUT_TOOL("cjpeg or exiftool", "libjpeg-turbo-progs libimage-exiftool-perl");
  // The JPEG cases hand this picture to the fixture script as their input; the TIFF cases do
  // without it.
  const std::string base = MakeJpeg("base", {"-quality", "90"}, 16, 8);
  struct Case {
    const char* name;
    std::vector<std::string> args;  // front_fixtures.py; empty: written below
    int32_t code;
    const char* exiftoolTable;  // what exiftool -v3 sees in the note
  };
  // Neighbouring rows change one thing at a time. The same note gives 400 in a TIFF and 401 in a
  // JPEG, and 240 against 241. For code 203 three things must meet: a TIFF, 16 bits and a note
  // ending in 1. With a 0 at the end or with 8 bits it drops to 100, and in a JPEG to 101. The
  // "own-bad" row still shows its table in exiftool but counts as a plain TIFF.
  const std::vector<Case> cases = {
      {"own.tif", {"tiff", "--note", "own"}, 400, "QONMAKERNOTE000"},
      {"ownbe.tif", {"tiff", "--be", "--note", "own"}, 400, "QONMAKERNOTE000"},
      {"own.jpg", {"jpeg", "--note", "own"}, 401, "QONMAKERNOTE000"},
      {"ownbad.tif", {"tiff", "--note", "own-bad"}, 100, "QONMAKERNOTE000"},
      {"pentax.tif", {"tiff", "--make", "PENTAX", "--note", "pentax"}, 240, "MakerNotePentax"},
      {"pentax.jpg", {"jpeg", "--be", "--make", "PENTAX", "--note", "pentax"}, 241, "MakerNotePentax"},
      {"olympus.tif", {"tiff", "--make", "OLYMPUS", "--note", "olympus"}, 220, "MakerNoteOlympus"},
      {"olympus.jpg", {"jpeg", "--make", "OLYMPUS", "--note", "olympus"}, 221, "MakerNoteOlympus"},
      {"c1d.tif", {"tiff", "--bits", "16", "--make", "Canon", "--note", "canon:Canon EOS-1D:1"}, 203,
       "MakerNoteCanon"},
      {"c1d0.tif", {"tiff", "--bits", "16", "--make", "Canon", "--note", "canon:Canon EOS-1D:0"}, 100,
       "MakerNoteCanon"},
      {"c1d8.tif", {"tiff", "--bits", "8", "--make", "Canon", "--note", "canon:Canon EOS-1D:1"}, 100,
       "MakerNoteCanon"},
      {"c1dx.jpg", {"jpeg", "--make", "Canon", "--note", "canon:Canon EOS-1D:1"}, 101, "MakerNoteCanon"},
      {"plain.tif", {"tiff"}, 100, ""},
      {"plain.jpg", {"jpeg"}, 101, ""},
      {"a.prv", {}, 282, ""},
      {"a.mef", {}, 282, ""},
      {"a.bmp", {}, -1, ""},
      {"a.raw", {}, 110, ""},
      {"b.nef", {}, 212, ""},
      {"p.mvd", {}, 500, ""},
      {"junk.dng", {}, -1, ""},
  };
  // One run of the fixture script and one of exiftool for every file.
  std::ofstream list(Path("list.txt"));
  std::vector<std::string> exiftool{"exiftool", "-v3"};
  for (const Case& c : cases) {
    // These files all hold the same few bytes, so the differing codes can come only from their
    // names: "b.nef" gives 212, while "junk.dng" gives -1.
    if (c.args.empty()) {
      // The unnamed stream closes at the end of this statement, so the bytes are on disk before
      // detection reads them.
      std::ofstream(Path(c.name)) << "not an image";
      continue;
    }
    // One line per file: the format, the target path, the base picture for a JPEG, then the
    // options. The quotes keep an argument with a space, such as "canon:Canon EOS-1D:1", in one
    // piece.
    list << c.args[0] << " '" << Path(c.name) << "'";
    if (c.args[0] == "jpeg") list << " '" << base << "'";
    for (size_t i = 1; i < c.args.size(); ++i) list << " '" << c.args[i] << "'";
    list << "\n";
    // Files with no expected table stay out of the exiftool run, so the dump has no section for
    // them.
    if (*c.exiftoolTable) exiftool.push_back(Path(c.name));
  }
  // Closing flushes the list. The script opens it by name on the next line and could otherwise
  // find it empty or cut short.
  list.close();
  ASSERT_TRUE(Fixture({"--batch", Path("list.txt")}));
  ASSERT_TRUE(RunTool(exiftool, Path("dump.txt")));
  std::ifstream f(Path("dump.txt"));
  const std::string dump((std::istreambuf_iterator<char>(f)), {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.exiftoolTable) {
      // The file's part of the dump: from its header to the next file's.
      const size_t at = dump.find("======== " + Path(c.name) + "\n");
      ASSERT_NE(at, std::string::npos);
      // The search starts one past this file's own header so that it does not find that again. The
      // last file has no header after it; end is then npos and substr takes the rest of the dump.
      const size_t end = dump.find("======== ", at + 1);
      EXPECT_NE(dump.substr(at, end == std::string::npos ? end : end - at).find(c.exiftoolTable), std::string::npos);
    }
    QonYPathSpecA path = PathSpec(c.name);
    // The order matters: the plain call must run while no code is stored. Once DetectAndSetRawKind
    // has stored one, an unforced call would return that instead of looking at the file.
    EXPECT_EQ(DetectRawKind(path, false), c.code);
    EXPECT_EQ(path.GetKindCode(), -1) << "DetectRawKind stores nothing";
    EXPECT_EQ(DetectAndSetRawKind(path, false), c.code);
    EXPECT_EQ(path.GetKindCode(), c.code);
  }
}

TEST_F(QonEEngineFront, DetectRawKindKeepsAStoredCodeUnlessForced) {
  ASSERT_TRUE(Fixture({"tiff", Path("a.tif"), "--note", "pentax"}));
  QonYPathSpecA path = PathSpec("a.tif");
  // 222 is deliberately not what the file would give. An answer of 222 shows that the stored code
  // was used, and 240 that the file was read.
  path.SetKindCode(222);
  EXPECT_EQ(DetectRawKind(path, false), 222);
  EXPECT_EQ(DetectRawKind(path, true), 240);
}

TEST_F(QonEEngineFront, DetectRawKindOfDngAndPanasonicRaw) {
  ASSERT_TRUE(qontest::WriteDngs(dir_, {{"cfa.dng", "--width 16 --height 8"}, {"lin.dng", "--width 16 --height 8 --linear"}}));
  ASSERT_TRUE(Fixture({"tiff", Path("pana.raw"), "--make", "Panasonic", "--note", "panasonic"}));
  // "pana.raw" gives 312, whereas a ".raw" file with unreadable content gives 110, so here the
  // content decides over the extension. The first pair spells out its type, and the braces after
  // it take the same one.
  for (auto [name, code] : {std::pair{"cfa.dng", 120}, {"lin.dng", 121}, {"pana.raw", 312}}) {
    SCOPED_TRACE(name);
    QonYPathSpecA path = PathSpec(name);
    EXPECT_EQ(DetectRawKind(path, false), code);
  }
  // The Panasonic raw gets the Panasonic input, by kind and by extension.
  QonZObjRef input;
  EXPECT_EQ(CreateRawDevelopInput(&input, 312, nullptr), 0);
  ASSERT_NE(input.object, nullptr);
  EXPECT_EQ(Node(input)->GetClassId(), QonEImageServerInputPanaRAW::kClassId);
  // This function returns a bare pointer that the test owns, hence the unique_ptr;
  // CreateRawDevelopInput fills a holder instead.
  std::unique_ptr<QonEImageServerInput> byExtension(CreateInputByExtension(Path("pana.raw").c_str(), nullptr));
  ASSERT_NE(byExtension, nullptr);
  EXPECT_EQ(byExtension->GetClassId(), QonEImageServerInputPanaRAW::kClassId);
}

// Camera files: a DNG with its raw image in IFD0 is a colour filter array
// DNG; kinds no input reads (Panasonic RW2, Kodak KDC) have no raw kind, so
// the develop refuses them before any input opens.
TEST_F(QonEEngineFront, DetectRawKindOfCameraFiles) {
  ASSERT_TRUE(qontest::WriteDngs(dir_, {{"ifd0.dng", "--width 16 --height 8 --in-ifd0 --bits 12 --tile 8,8"}}));
  std::vector<std::pair<std::string, int32_t>> cases = {{"ifd0.dng", 120}};
  const std::pair<const char*, int32_t> corpus[] = {{"DNG/twelvemonkeys_test_BMPCC.dng", 120},
                                                    {"RW2/immich-edit_Panasonic_DMC-LX7.rw2", -1},
                                                    {"KDC/digicam_corpus_P003908.KDC", -1}};
  for (const auto& [file, code] : corpus) {
    const std::string real = std::string(QON_TEST_CORPUS_DIR) + "/" + file;
    // A corpus file that is absent is passed over silently, so only the generated DNG is certain
    // to be checked.
    if (!std::filesystem::exists(real)) continue;
    const std::string name = std::filesystem::path(file).filename().string();
    // The link brings the camera file into the test directory, where PathSpec looks, without
    // copying it. It keeps the file name because the extension takes part in detection.
    std::filesystem::create_symlink(real, Path(name));
    cases.emplace_back(name, code);
  }
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    QonYPathSpecA path = PathSpec(name);
    EXPECT_EQ(DetectRawKind(path, false), code);
  }
}

TEST_F(QonEEngineFront, InputsAndMakerExifByKind) {
  // Expected result per kind code. Codes 241 and 101 both open with the JPEG input, but the Exif
  // object they carry reports maker code 30 for the first and 0 for the second. A code can be one
  // that detection returns and still have no input here, as 110, 120 and 121 show.
  struct Case {
    int32_t code;
    int16_t status;
    int32_t classId;    // 0: none
    int32_t makerCode;  // of the Exif object a plain input receives (-1: not looked at)
  } cases[] = {
      {101, 0, QonEImageServerInputJpeg::kClassId, 0},    {102, 0, QonEImageServerInputJpeg::kClassId, 0},
      {241, 0, QonEImageServerInputJpeg::kClassId, 30},   {221, 0, QonEImageServerInputJpeg::kClassId, 20},
      {400, 0, QonEImageServerInputTiff::kClassId, 300},  {150, 0, QonEImageServerInputPSD::kClassId, 0},
      {202, 0, QonEImageServerInputCRW::kClassId, -1},    {203, 0, QonEImageServerInputCanonRawTiff::kClassId, -1},
      {204, 0, QonEImageServerInputCR2::kClassId, -1},    {212, 0, QonEImageServerInputNEF::kClassId, -1},
      {222, 0, QonEImageServerInputORF::kClassId, -1},    {232, 0, QonEImageServerInputMRW::kClassId, -1},
      {242, 0, QonEImageServerInputPEF::kClassId, -1},    {282, 0, QonEImageServerInputMEF::kClassId, -1},
      {283, 0, QonEImageServerInputMEF::kClassId, -1},    {312, 0, QonEImageServerInputPanaRAW::kClassId, -1},
      {110, -1, 0, 0},  {120, -1, 0, 0}, {121, -1, 0, 0}, {272, -1, 0, 0}, {302, -1, 0, 0},
      {252, -1, 0, 0},  // RAF is switched off
      {-1, -1, 0, 0},   {500, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    QonZObjRef input;
    EXPECT_EQ(CreateFileInputForKind(&input, c.code, nullptr), c.status);
    // A refused kind must leave the holder empty, and there is then no node to ask for a class or
    // an Exif object.
    if (c.classId == 0) {
      EXPECT_EQ(input.object, nullptr);
      continue;
    }
    ASSERT_NE(input.object, nullptr);
    EXPECT_EQ(Node(input)->GetClassId(), c.classId);
    if (c.makerCode >= 0) {
      ASSERT_NE(Node(input)->GetTiffExif(), nullptr);
      EXPECT_EQ(Node(input)->GetTiffExif()->GetMakerCode(), c.makerCode);
    }
  }
  // A switched-off kind falls back to no RAW input.
  SetRawKindSwitches(true, true, false);
  QonZObjRef none;
  // The table above got an input for 282, so the refusal comes from the switch call just before,
  // whose third value is false. That call has to stay after the loop, which still needs this kind
  // switched on.
  EXPECT_EQ(CreateRawDevelopInput(&none, 282, nullptr), -1);
  EXPECT_EQ(none.object, nullptr);
}

TEST_F(QonEEngineFront, MakerExifClassesByCode) {
  // One code per row of the table and its borders; the maker code of each class.
  QonZObjRef probe;
  std::set<int32_t> seen;
  // Both ends of each row are here together with the nearest codes outside: 200 and 204 belong to
  // a row, 199 and 205 do not. An off-by-one in a range therefore shows up at one of them.
  for (int32_t code : {199, 200, 204, 205, 210, 212, 213, 220, 222, 230, 232, 240, 242, 250, 252, 270, 272, 280, 283,
                       284, 300, 302, 310, 312, 313, 400, 401, 402}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(CreateMakerTiffExif(&probe, code), 0);
    auto* exif = static_cast<QonZTiffExif*>(probe.object);
    ASSERT_NE(exif, nullptr);
    const bool plain = code == 199 || code == 205 || code == 213 || code == 284 || code == 313 || code == 402;
    if (plain) {
      // typeid of the dereferenced pointer gives the object's real class, so a maker subclass does
      // not pass as the plain one. A dynamic_cast to the base would accept both.
      EXPECT_EQ(typeid(*exif), typeid(QonZTiffExif));
    } else {
      EXPECT_NE(typeid(*exif), typeid(QonZTiffExif));
      seen.insert(exif->GetMakerCode());
    }
  }
  // The 22 maker codes collapse to 11 because both ends of a row report the same value. Two rows
  // sharing a maker code would make the set smaller; a row whose ends disagree would make it
  // larger.
  EXPECT_EQ(seen.size(), 11u) << "one maker class per row";
  // A null holder is refused with -1 before the kind code matters; 100 would otherwise give the
  // plain class.
  EXPECT_EQ(CreateMakerTiffExif(nullptr, 100), -1);
}

TEST_F(QonEEngineFront, SupportedFileKindsFollowTheSwitches) {
  QonZListTemplate<QonYPathSpecFileKind> list;
  // Captures the list by reference, so each call reads what the latest GetSupportedFileKinds left
  // in it. The set makes the checks independent of order and of repeated extensions.
  auto extensions = [&list] {
    std::set<std::string> s;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      QonZStringEx2 e = list.GetValueAt(i)->GetExtension();
      s.insert(e.GetString());
    }
    return s;
  };
  // An empty mask is an error, not a request for an empty list, and nothing is added.
  EXPECT_EQ(GetSupportedFileKinds(list, 0), -1);
  EXPECT_EQ(list.GetCount(), 0);
  ASSERT_EQ(GetSupportedFileKinds(list, 1), 0);
  EXPECT_TRUE(extensions().count(".jpg"));
  EXPECT_FALSE(extensions().count(".tif"));
  ASSERT_EQ(GetSupportedFileKinds(list, 0x100), 0);
  std::set<std::string> raw = extensions();
  for (const char* e : {".nef", ".orf", ".raw", ".dng", ".mef", ".cr2"}) EXPECT_TRUE(raw.count(e)) << e;
  // ".raf" is missing before any switch is touched in this test, in line with kind 252 having no
  // input.
  EXPECT_FALSE(raw.count(".raf"));
  SetRawKindSwitches(false, true, false);
  // The same list still held ".dng" and ".mef" from the call before, so the checks below pass only
  // if each call replaces the old content. The added bit 2 brings in ".tif".
  ASSERT_EQ(GetSupportedFileKinds(list, 0x100 | 2), 0);
  raw = extensions();
  EXPECT_FALSE(raw.count(".dng"));
  EXPECT_FALSE(raw.count(".mef"));
  EXPECT_TRUE(raw.count(".tif"));
}

TEST_F(QonEEngineFront, OpenImageServerForFileGivesTheOutsideDecodersPixels) {
  if (!HaveTools({"cjpeg", "djpeg", "convert"}))
    QON_SKIP_WITHOUT_TOOL("cjpeg, djpeg or convert", "libjpeg-turbo-progs imagemagick");
  // 61 by 37 is no multiple of the 8-pixel JPEG block, so the last blocks in both directions are
  // only partly picture and must be cropped.
  const std::string jpg = MakeJpeg("a", {"-quality", "92"}, 61, 37);
  qontest::WritePpm(Path("src.ppm"), 29, 19);
  ASSERT_TRUE(RunTool({"convert", Path("src.ppm"), "-depth", "8", Path("b.tif")}));
  ASSERT_TRUE(RunTool({"convert", Path("src.ppm"), "-depth", "8", Path("c.psd")}));
  // The references are made by the outside tools while this array is built, before the front opens
  // anything. The TIFF and Photoshop files hold the pixels without loss, so they must match
  // exactly; only the JPEG gets a tolerance.
  struct Case {
    std::string file;
    Rgb reference;
    int tolerance;
  } cases[] = {
      {jpg, Djpeg(jpg), kJpegTolerance},
      {Path("b.tif"), Convert(Path("b.tif")), 0},
      {Path("c.psd"), Convert(Path("c.psd")), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Catches a tool run that failed, which would otherwise look like a wrong size from the front.
    ASSERT_GT(c.reference.width, 0);
    QonYPathSpecA path;
    ASSERT_EQ(path.SetPath(c.file.c_str()), 0);
    QonZObjRef holder;
    ASSERT_EQ(OpenImageServerForFile(&holder, path, nullptr, 0, true, -2, 1, nullptr, nullptr, 1, 0, false, -1,
                                     nullptr),
              0);
    // The dynamic_cast proves that what comes out of the opening is a QonEImageServerTccb, not a
    // bare input.
    auto* node = dynamic_cast<QonEImageServerTccb*>(holder.object);
    ASSERT_NE(node, nullptr);
    const int d = MaxDifference(node, c.reference);
    // Rules out the -1 of a size mismatch, which the upper bound below would let through.
    EXPECT_GE(d, 0);
    EXPECT_LE(d, c.tolerance);
  }
  // No input for a kind the engine does not know: the holder stays empty.
  std::ofstream(Path("x.bmp")) << "BM";
  // The two bytes "BM" are only there so that the file exists; the kind is refused, as with
  // "a.bmp" in the detection table.
  QonYPathSpecA bmp = PathSpec("x.bmp");
  QonZObjRef none;
  EXPECT_EQ(OpenImageServerForFile(&none, bmp, nullptr, 0, true, -2, 1, nullptr, nullptr, 1, 0, false, -1, nullptr),
            -1);
  EXPECT_EQ(none.object, nullptr);
}

TEST_F(QonEEngineFront, OrientationSixComesOutAsAutoOrientShows) {
  if (!HaveTools({"cjpeg", "exiftool", "convert"}))
    QON_SKIP_WITHOUT_TOOL("cjpeg, exiftool or convert", "libjpeg-turbo-progs libimage-exiftool-perl imagemagick");
  // Full chroma, so that ImageMagick's upsampling cannot differ from ours.
  const std::string jpg = MakeJpeg("turn", {"-quality", "95", "-sample", "1x1"}, 40, 24);
  // "#=" writes the raw number instead of a description. Exif orientation 6 means that the stored
  // picture must be turned 90 degrees clockwise to stand upright.
  ASSERT_TRUE(RunTool({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", jpg}));
  const Rgb upright = Convert(jpg, {"-auto-orient"});
  // The stored picture is 40 by 24, so a width of 24 proves that the reference itself was turned
  // before anything is compared with it.
  ASSERT_EQ(upright.width, 24);
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(jpg.c_str()), 0);
  QonZObjRef holder;
  ASSERT_EQ(OpenImageServerForFile(&holder, path, nullptr, 0, true, -2, 1, nullptr, nullptr, 1, 0, false, -1, nullptr),
            0);
  const int d = MaxDifference(Node(holder), upright);
  EXPECT_GE(d, 0);
  EXPECT_LE(d, kJpegTolerance);
  // Without the file's orientation the picture stays as stored.
  QonZObjRef stored;
  // Differs from the call above only in the fifth argument, so the stored width of 40 shows that
  // this argument governs the turn.
  ASSERT_EQ(OpenImageServerForFile(&stored, path, nullptr, 0, false, -2, 1, nullptr, nullptr, 1, 0, false, -1, nullptr),
            0);
  QonZRect r;
  Node(stored)->GetRect(&r);
  EXPECT_EQ(r.Width(), 40);
}

TEST_F(QonEEngineFront, ThumbnailIsTheExifThumbnailOrTheThmBeside) {
  if (!HaveTools({"cjpeg", "djpeg", "exiftool"}))
    QON_SKIP_WITHOUT_TOOL("cjpeg, djpeg or exiftool", "libjpeg-turbo-progs libimage-exiftool-perl");
  const std::string main = MakeJpeg("main", {"-quality", "90"}, 96, 64);
  const std::string thumb = MakeJpeg("thumb", {"-quality", "90"}, 32, 21);
  // "<=" makes exiftool take the tag's value from the named file rather than from the text itself.
  ASSERT_TRUE(RunTool({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + thumb, main}));
  const std::string extracted = Path("extracted.jpg");
  // The reference is decoded from the thumbnail as exiftool reads it back out of the main file, so
  // it covers the bytes that were really embedded.
  ASSERT_TRUE(RunTool({"exiftool", "-b", "-ThumbnailImage", main}, extracted));
  const Rgb reference = Djpeg(extracted);
  ASSERT_EQ(reference.width, 32);
  {
    QonYPathSpecA path;
    ASSERT_EQ(path.SetPath(main.c_str()), 0);
    uint32_t used = 0;
    std::unique_ptr<QonEImageServerTccb> node(OpenThumbnailTccb(path, false, &used, true, -2, nullptr, 1, false, -1));
    ASSERT_NE(node, nullptr);
    // The value names the source that was taken: this one for the Exif thumbnail, 0x40000000 for
    // the companion file further down.
    EXPECT_EQ(used, 0x000F00F1u);
    EXPECT_LE(MaxDifference(node.get(), reference), kJpegTolerance);
    // With the second argument true the same file gives no node, even though its Exif thumbnail is
    // there. The pointer for the used source may be null.
    EXPECT_EQ(OpenThumbnailTccb(path, true, nullptr, true, -2, nullptr, 1, false, -1), nullptr);
  }
  // A ".thm" companion in either letter case wins over the Exif thumbnail.
  const std::string companionJpg = MakeJpeg("companion", {"-quality", "90"}, 20, 15);
  const Rgb companion = Djpeg(companionJpg);
  for (const char* name : {"main.thm", "main.THM"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(companionJpg, Path(name));
    QonYPathSpecA path;
    ASSERT_EQ(path.SetPath(main.c_str()), 0);
    uint32_t used = 0;
    std::unique_ptr<QonEImageServerTccb> node(OpenThumbnailTccb(path, false, &used, true, -2, nullptr, 1, false, -1));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(used, 0x40000000u);
    EXPECT_LE(MaxDifference(node.get(), companion), kJpegTolerance);
    // Each name must be found by itself. Were "main.thm" left behind, the second pass could
    // succeed without ever looking for "main.THM".
    std::filesystem::remove(Path(name));
  }
}

TEST_F(QonEEngineFront, FirstPreviewTakesTheGivenListInOrder) {
  if (!HaveTools({"cjpeg", "exiftool"}))
    QON_SKIP_WITHOUT_TOOL("cjpeg or exiftool", "libjpeg-turbo-progs libimage-exiftool-perl");
  const std::string main = MakeJpeg("m", {"-quality", "90"}, 48, 32);
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(main.c_str()), 0);
  // The selectors are tried from the front. The first asks for an IFD2 preview, which this JPEG
  // lacks, so the search moves on to 0, the file itself.
  const uint32_t list[] = {0x00001000, 0};
  // Starts at 7, which is not in the list, so the 0 expected below must have been written by the
  // call.
  uint32_t used = 7;
  std::unique_ptr<QonEImageServerTccb> node(
      OpenFirstPreviewTccb(path, nullptr, list, 2, &used, true, -2, 1, nullptr, 1, 1, false, -1));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(used, 0u) << "no IFD2: the file itself";
  // A negative count gives no node, though the list itself is the one that just worked.
  EXPECT_EQ(OpenFirstPreviewTccb(path, nullptr, list, -1, &used, true, -2, 1, nullptr, 1, 1, false, -1), nullptr);
}

TEST_F(QonEEngineFront, CreateImageServerForFileFallsBackToTheGeneralReaders) {
  if (!HaveTools({"convert"})) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qontest::WritePpm(Path("src.ppm"), 21, 13);
  ASSERT_TRUE(RunTool({"convert", Path("src.ppm"), Path("a.png")}));
  ASSERT_TRUE(RunTool({"convert", Path("src.ppm"), "-depth", "8", Path("a.TIFF")}));
  // PNG and TIFF keep the pixels unchanged, so the source picture serves as reference directly and
  // the difference must be exactly 0. That also rules out the -1 of a wrong size.
  const Rgb reference = ReadPnm(Path("src.ppm"));
  // Besides the PNG, the capital ".TIFF" checks that the longer extension in upper case finds its
  // reader.
  for (const char* name : {"a.png", "a.TIFF"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<QonEImageServerTccb> node(
        CreateImageServerForFile(Path(name).c_str(), nullptr, 0, true, -2, 1, nullptr, nullptr, 0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(MaxDifference(node.get(), reference), 0);
  }
  // A null path gives no node.
  EXPECT_EQ(CreateImageServerForFile(nullptr, nullptr, 0, true, -2, 1, nullptr, nullptr, 0), nullptr);
  // An embedded selector never falls back.
  EXPECT_EQ(CreateImageServerForFile(Path("a.png").c_str(), nullptr, 1, true, -2, 1, nullptr, nullptr, 0), nullptr);
}

}  // namespace

namespace {

TEST_F(QonEEngineFront, CreateImageOutputWritesTheKindsConfiguration) {
  if (!HaveTools({"cjpeg", "djpeg", "exiftool", "tiffinfo"}))
    QON_SKIP_WITHOUT_TOOL("cjpeg, djpeg, exiftool or tiffinfo",
                          "libjpeg-turbo-progs libimage-exiftool-perl libtiff-tools");
  const std::string jpg = MakeJpeg("src", {"-quality", "95", "-sample", "1x1"}, 40, 30);
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(jpg.c_str()), 0);
  // This one opened node feeds all four output calls below and is also pulled again for the
  // comparisons, so it has to deliver its pixels more than once.
  QonZObjRef holder;
  ASSERT_EQ(OpenImageServerForFile(&holder, path, nullptr, 0, true, -2, 1, nullptr, nullptr, 1, 0, false, -1, nullptr),
            0);
  // JPEG: Exif layout, the quality forced, co-sited chroma.
  ASSERT_EQ(CreateImageOutput({.outputPath = PathSpec("o.jpg"), .kind = kImageOutputJpeg, .outputFormat = 30,
                               .exifKind = 2, .thumbnailMode = 0, .jpegForced = 1, .jpegQuality = 100,
                               .jpegMode = 2, .previewMode = 0, .exifVersion = 544},
                              Node(holder)),
            0);
  // "-s3" prints bare values and "-n" keeps them numeric, so the output is just the two values in
  // the order asked for, ready for the two reads below.
  ASSERT_TRUE(RunTool({"exiftool", "-s3", "-n", "-YCbCrPositioning", "-ExifVersion", Path("o.jpg")}, Path("o.txt")));
  std::ifstream f(Path("o.txt"));
  std::string positioning, version;
  f >> positioning >> version;
  EXPECT_EQ(positioning, "2");
  // The version is passed as a number whose hex digits are the text: 544 is 0x220, written as
  // "0220".
  EXPECT_EQ(version, "0220");
  // Even at quality 100 JPEG rounds, so this needs the tolerance, while the TIFF below must come
  // back exactly.
  EXPECT_LE(MaxDifference(Node(holder), Djpeg(Path("o.jpg"))), kJpegTolerance);
  // TIFF of 8 bits a channel.
  ASSERT_EQ(CreateImageOutput({.outputPath = PathSpec("o.tif"), .kind = kImageOutputTiff, .outputFormat = 25,
                               .jpegForced = 0, .jpegQuality = 93, .jpegMode = 2, .exifVersion = 544},
                              Node(holder)),
            0);
  EXPECT_EQ(MaxDifference(Node(holder), Convert(Path("o.tif"))), 0);
  // No output class, or a path that cannot be opened: nothing is written.
  EXPECT_EQ(CreateImageOutput({.outputPath = PathSpec("o.x"), .kind = 7, .outputFormat = -2, .jpegForced = 0,
                               .jpegQuality = 93, .jpegMode = 2, .exifVersion = 544},
                              Node(holder)),
            -1);
  // The return value alone would not show a file created before the kind was refused.
  EXPECT_FALSE(std::filesystem::exists(Path("o.x")));
  // The directory "none" is never made, so here a valid kind fails on opening the path.
  EXPECT_EQ(CreateImageOutput({.outputPath = PathSpec("none/o.tif"), .kind = kImageOutputTiff, .outputFormat = 25,
                               .jpegForced = 0, .jpegQuality = 93, .jpegMode = 2, .exifVersion = 544},
                              Node(holder)),
            -1);
}

}  // namespace

namespace {

TEST_F(QonEEngineFront, DevelopServerTurnsOnlyWhenAsked) {
  if (!HaveTools({"cjpeg"})) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  const std::string jpg = MakeJpeg("d", {"-quality", "90"}, 20, 10);
  // Exif orientations run from 1 to 8: 1 needs no turn, 6 needs a quarter turn, and 9 is out of
  // range and must be refused.
  struct Case {
    int32_t orientation;
    bool turned;
    int16_t status;
  } cases[] = {{1, false, 0}, {6, true, 0}, {9, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    QonYPathSpecA path;
    ASSERT_EQ(path.SetPath(jpg.c_str()), 0);
    // holder receives the end of the chain and source the input at its start. Without a turn both
    // are the same object.
    QonZObjRef holder, source;
    ASSERT_EQ(CreateDevelopImageServer(&holder, path, nullptr, 1, -2, false, c.orientation, nullptr, &source, false,
                                       -1, nullptr),
              c.status);
    if (c.status != 0) {
      // A refused orientation must leave both holders empty, so that no half-built chain reaches
      // the caller.
      EXPECT_EQ(holder.object, nullptr);
      EXPECT_EQ(source.object, nullptr);
      continue;
    }
    ASSERT_NE(source.object, nullptr);
    EXPECT_EQ(Node(source)->GetClassId(), QonEImageServerInputJpeg::kClassId);
    if (!c.turned) {
      EXPECT_EQ(holder.object, source.object) << "the input itself";
      continue;
    }
    auto* turn = dynamic_cast<QonEImageServerFilter*>(holder.object);
    ASSERT_NE(turn, nullptr);
    // The turning filter must sit directly on the input that was handed out as source.
    EXPECT_EQ(turn->GetSource(), Node(source));
    QonZRect r;
    turn->GetRect(&r);
    // The stored 20 by 10 picture comes out 10 by 20, with its origin still at 0, 0.
    EXPECT_EQ(r, QonZRect(0, 0, 10, 20));
  }
}

}  // namespace
