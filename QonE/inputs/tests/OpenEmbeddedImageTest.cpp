// The embedded-image opener: an Exif thumbnail put in by exiftool against
// exiftool's own extraction of it, IFD1 and IFD2 of a tiffcp multi-page
// file, the order of the selector bits, and a result of
// OpenEmbeddedFromPath that no longer holds the file open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonE/inputs/OpenEmbeddedImage.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::RunTool;

// JPEGs whose Exif block carries a maker note with a preview, all
// big-endian: argv[1] the main JPEG, argv[2] the preview JPEG, then pairs of
// "pentax" or "nikon" and the file made. Pentax: an "AOC" note whose tags
// 3 and 4 give the preview's length and start from the TIFF header. Nikon:
// a note with its own TIFF header, whose tag 17 points at a sub-IFD with
// JPEGInterchangeFormat (513, 514), offsets from that header.
const char* kMakerPreviewWriter = R"PY(
import struct, sys
main, prev = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
def entry(tag, typ, count, value):
    return struct.pack('>HHI', tag, typ, count) + value
def ifd(entries):
    return struct.pack('>H', len(entries)) + b''.join(entries) + struct.pack('>I', 0)
def write(maker, out):
    make = b'PENTAX Corporation\0\0' if maker == 'pentax' else b'NIKON CORPORATION\0'
    exif_at = 8 + 30 + len(make)
    note_at = exif_at + 18
    if maker == 'pentax':
        preview_at = note_at + 6 + 30
        note = b'AOC\0MM' + ifd([entry(3, 4, 1, struct.pack('>I', len(prev))), entry(4, 4, 1, struct.pack('>I', preview_at))])
    else:
        note = b'Nikon\0\x02\x10\0\0' + b'MM' + struct.pack('>HI', 42, 8) + ifd([entry(17, 4, 1, struct.pack('>I', 26))])
        note += ifd([entry(513, 4, 1, struct.pack('>I', 56)), entry(514, 4, 1, struct.pack('>I', len(prev)))])
    note += prev
    tiff = b'MM' + struct.pack('>HI', 42, 8)
    tiff += ifd([entry(271, 2, len(make.rstrip(b'\0')) + 1, struct.pack('>I', 38)), entry(34665, 4, 1, struct.pack('>I', exif_at))])
    tiff += make + ifd([entry(37500, 7, len(note), struct.pack('>I', note_at))]) + note
    app1 = b'Exif\0\0' + tiff
    open(out, 'wb').write(b'\xff\xd8\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + main[2:])
for i in range(3, len(sys.argv), 2):
    write(sys.argv[i], sys.argv[i + 1])
)PY";

class OpenEmbeddedImage : public qontest::InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    if (!HaveTools({"cjpeg", "exiftool", "convert", "tiffcp"}))
      QON_SKIP_WITHOUT_TOOL("cjpeg, exiftool, convert or tiffcp",
                            "libjpeg-turbo-progs libimage-exiftool-perl imagemagick libtiff-tools");
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static QonEImageServer* Node(const QonZObjRef& ref) { return static_cast<QonEImageServer*>(ref.object); }
  // The rows of JPEG bytes through the JPEG base input.
  static std::vector<uint8_t> DecodeJpegBytes(const std::vector<uint8_t>& bytes) {
    QonZStorageMemBrowse mem(bytes.data(), int32_t(bytes.size()));
    std::unique_ptr<QonEImageServerInputJpegBase> in(new QonEImageServerInputJpegBase());
    in->SetAcceptAllColourTypes(1);
    if (in->Attach(&mem, -2) != 0) return {};
    return qontest::PullRows(in.get());
  }
  // A JPEG with a thumbnail put in by exiftool; the thumbnail exiftool
  // extracts again.
  std::string JpegWithThumbnail(std::vector<uint8_t>* extracted) {
    const std::string main = MakeJpeg("main", {"-quality", "85"}, 160, 120);
    const std::string thumb = MakeJpeg("thumb", {"-quality", "75"}, 40, 30);
    EXPECT_TRUE(RunTool({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", "-ThumbnailImage<=" + thumb,
                         main}));
    const std::string out = Path("extracted.jpg");
    EXPECT_TRUE(RunTool({"exiftool", "-b", "-ThumbnailImage", main}, out));
    *extracted = qontest::ReadAll(out);
    return main;
  }
  // Descriptors of this process that name the path.
  static int OpenDescriptors(const std::string& path) {
    int n = 0;
    const std::string want = std::filesystem::canonical(path).string();
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const auto target = std::filesystem::read_symlink(e.path(), ec);
      if (!ec && target.string() == want) ++n;
    }
    return n;
  }
};

TEST_F(OpenEmbeddedImage, ExifThumbnailEqualsExiftoolExtraction) {
  std::vector<uint8_t> extracted;
  const std::string main = JpegWithThumbnail(&extracted);
  ASSERT_GT(extracted.size(), 100u);
  const std::vector<uint8_t> want = DecodeJpegBytes(extracted);
  ASSERT_EQ(want.size(), size_t(40 * 30 * 4));

  std::unique_ptr<QonEImageServerInputJpeg> in(new QonEImageServerInputJpeg());
  QonZObjRef out;
  ASSERT_EQ(in->OpenEmbeddedFromPath(&out, main.c_str(), kEmbeddedThumbnail, -1), 0);
  ASSERT_NE(Node(out), nullptr);
  // The file is closed before the call returns; the copy still serves.
  EXPECT_EQ(OpenDescriptors(main), 0);
  EXPECT_EQ(Node(out)->GetClassId(), QonEImageServerTccb::kClassId);
  QonZRect b;
  Node(out)->GetBounds(&b);
  EXPECT_EQ(b, QonZRect(0, 0, 40, 30));
  EXPECT_EQ(qontest::PullRows(Node(out)), want);
  // The Exif orientation reaches the result's record.
  ASSERT_NE(Node(out)->GetImageInfo(), nullptr);
  EXPECT_EQ(Node(out)->GetImageInfo()->GetOrientation(), 6);

  // The same from the open input, and nothing without selector bits.
  ASSERT_EQ(in->Open(main.c_str(), -2, 1), 0);
  QonZObjRef again;
  in->OpenEmbedded(&again, kEmbeddedThumbnail, -1);
  ASSERT_NE(Node(again), nullptr);
  EXPECT_EQ(qontest::PullRows(Node(again)), want);
  QonZObjRef none;
  in->OpenEmbedded(&none, 0, -1);
  EXPECT_EQ(Node(none), nullptr);
  in->Close();
}

// IFD1 and IFD2 of a multi-page TIFF as the thumbnail and the third-IFD
// sources; the thumbnail bit is tried first.
TEST_F(OpenEmbeddedImage, IfdSourcesInSelectorOrder) {
  std::vector<std::string> pages;
  const int sizes[3][2] = {{50, 40}, {24, 18}, {12, 9}};
  for (int i = 0; i < 3; ++i) {
    const std::string ppm = Path("p" + std::to_string(i) + ".ppm");
    qontest::WritePpm(ppm, sizes[i][0], sizes[i][1]);
    pages.push_back(Path("p" + std::to_string(i) + ".tif"));
    ASSERT_TRUE(RunTool({"convert", ppm, "-type", "TrueColor", "-depth", "8", "-compress", "none", pages.back()}));
  }
  const std::string multi = Path("multi.tif");
  ASSERT_TRUE(RunTool({"tiffcp", "-c", "none", pages[0], pages[1], pages[2], multi}));

  struct Case {
    uint32_t flags;
    int page;  // -1: nothing
  };
  const Case cases[] = {{kEmbeddedThumbnail, 1}, {kEmbeddedThirdIfd, 2}, {kEmbeddedThumbnail | kEmbeddedThirdIfd, 1},
                        {kEmbeddedMakerPreview | kEmbeddedMakerSmall, -1}, {0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
    QonZObjRef out;
    ASSERT_EQ(in->OpenEmbeddedFromPath(&out, multi.c_str(), c.flags, -1), 0);
    if (c.page < 0) {
      EXPECT_EQ(Node(out), nullptr);
      continue;
    }
    ASSERT_NE(Node(out), nullptr);
    // The page read on its own by the TIFF input.
    std::unique_ptr<QonEImageServerInputTiff> page(new QonEImageServerInputTiff());
    ASSERT_EQ(page->Open(pages[size_t(c.page)].c_str(), -2, 1), 0);
    EXPECT_EQ(qontest::PullRows(Node(out)), qontest::PullRows(page.get()));
  }
  EXPECT_EQ(OpenDescriptors(multi), 0);

  // From an open storage the result reads the storage itself.
  QonZStorageFile file(multi.c_str());
  ASSERT_EQ(file.Open(QON_FILE_READ), 0);
  std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
  QonZObjRef out;
  in->OpenEmbeddedFromStorage(&out, &file, kEmbeddedThirdIfd, -1);
  ASSERT_NE(Node(out), nullptr);
  EXPECT_EQ(Node(out)->GetClassId(), QonEImageServerInputTiffBase::kClassId);
  QonZRect b;
  Node(out)->GetBounds(&b);
  EXPECT_EQ(b, QonZRect(0, 0, 12, 9));
  out.SetLocked(nullptr);
  file.Close();
}

// The maker notes' previews against exiftool's extraction of them, from
// files laid out by python.
TEST_F(OpenEmbeddedImage, MakerPreviewsEqualExiftoolExtraction) {
  const std::string main = MakeJpeg("pmain", {"-quality", "80"}, 96, 64);
  const std::string preview = MakeJpeg("ppreview", {"-quality", "70"}, 48, 32);
  QonZTiffExifPentax pentax;
  QonZTiffExifNikon nikon;
  const std::pair<const char*, QonZTiffExif*> makers[] = {{"pentax", &pentax}, {"nikon", &nikon}};
  ASSERT_TRUE(RunTool({QON_TEST_PYTHON, "-c", kMakerPreviewWriter, main, preview, "pentax", Path("pentax.jpg"), "nikon",
                       Path("nikon.jpg")}));
  ASSERT_TRUE(RunTool({"exiftool", "-q", "-b", "-PreviewImage", "-w", "%d%f.preview", Path("pentax.jpg"),
                       Path("nikon.jpg")}));
  for (const auto& [name, exif] : makers) {
    SCOPED_TRACE(name);
    const std::string file = Path(std::string(name) + ".jpg");
    const std::vector<uint8_t> bytes = qontest::ReadAll(Path(std::string(name) + ".preview"));
    ASSERT_GT(bytes.size(), 100u);
    const std::vector<uint8_t> want = DecodeJpegBytes(bytes);
    ASSERT_EQ(want.size(), size_t(48 * 32 * 4));

    std::unique_ptr<QonEImageServerInputJpeg> in(new QonEImageServerInputJpeg());
    ASSERT_EQ(in->SetTiffExif(exif), 0);
    QonZObjRef out;
    ASSERT_EQ(in->OpenEmbeddedFromPath(&out, file.c_str(), kEmbeddedMakerPreview, -1), 0);
    ASSERT_NE(Node(out), nullptr);
    EXPECT_EQ(qontest::PullRows(Node(out)), want);
    // Without the maker bits the preview is not looked at.
    QonZObjRef none;
    in->OpenEmbeddedFromPath(&none, file.c_str(), kEmbeddedThumbnail | kEmbeddedThirdIfd, -1);
    EXPECT_EQ(Node(none), nullptr);
  }
}

// An uncompressed Exif thumbnail kept by the Exif object is served as 8-bit
// RGB rows from a copy of its bytes.
TEST_F(OpenEmbeddedImage, UncompressedThumbnailIsRgb) {
  QonZTiffExif exif;
  ASSERT_EQ(exif.InsertIfd(QonZTiffExifIFD(), -1), 0);
  QonZBuffer<uint8_t> rgb(4 * 3 * 3, true);
  for (int32_t i = 0; i < rgb.GetCount(); ++i) *rgb.At(i) = uint8_t(i * 7 + 1);
  ASSERT_EQ(exif.SetRawThumbnail(&rgb, 4, 3, 72, 72), 0);
  const uint8_t unrelated[8] = {0};
  QonZStorageMemBrowse mem(unrelated, sizeof unrelated);
  std::unique_ptr<QonEImageServerInputJpeg> in(new QonEImageServerInputJpeg());
  QonZObjRef out;
  ASSERT_EQ(in->OpenEmbeddedImage(&out, &mem, &exif, kEmbeddedThumbnail, -1), 0);
  ASSERT_NE(Node(out), nullptr);
  EXPECT_EQ(Node(out)->GetClassId(), QonEImageServerTccb::kClassId);
  std::vector<uint8_t> want;
  for (int32_t i = 0; i < 12; ++i) want.insert(want.end(), {*rgb.At(3 * i + 2), *rgb.At(3 * i + 1), *rgb.At(3 * i), 255});
  EXPECT_EQ(qontest::PullRows(Node(out)), want);
  // The copy does not read the thumbnail bytes any more.
  exif.SetRawThumbnail(nullptr, 0, 0, 0, 0);
  EXPECT_EQ(qontest::PullRows(Node(out)), want);
}

// A missing file or storage gives an empty holder, never a failure.
TEST_F(OpenEmbeddedImage, NothingToOpenIsAnEmptyHolder) {
  std::unique_ptr<QonEImageServerInputJpeg> in(new QonEImageServerInputJpeg());
  QonZObjRef out;
  EXPECT_EQ(in->OpenEmbeddedFromPath(&out, Path("absent.jpg").c_str(), 0xFFFF, -1), 0);
  EXPECT_EQ(Node(out), nullptr);
  const uint8_t junk[16] = {0xFF, 0xD8, 0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  QonZStorageMemBrowse mem(junk, sizeof junk);
  EXPECT_EQ(in->OpenEmbeddedFromStorage(&out, &mem, 0xFFFF, -1), 0);
  EXPECT_EQ(Node(out), nullptr);
  EXPECT_EQ(in->OpenEmbeddedImage(&out, &mem, nullptr, 0xFFFF, -1), 0);
  EXPECT_EQ(Node(out), nullptr);
}

}  // namespace
