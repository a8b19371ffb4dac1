// The reader adapter against files made by ImageMagick and checked with
// libjpeg's djpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "browser/QonNImageFileFIOMem.h"
#include "browser/QonNImageFileIORead.h"
#include "browser/tests/SideFileTestTools.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::HaveProgram;
using qon_test::RunCommand;

// The chooser over all formats, counting the decoders it is asked for.
class CountingReaders : public QonBGIORAccessAllNoExifDLL {
public:
  QonBGIOR* FindByPath(const QonBSplitPath* path) override {
    // The count goes up before the lookup, so a search that finds no reader is counted too;
    // "a.tiff.gz" below expects one decoder and still fails with -10004.
    ++found;
    return QonBGIORAccessAllNoExifDLL::FindByPath(path);
  }
  int found = 0;
};

// The bytes come back unchanged thanks to binary mode. A file that cannot be opened gives an empty
// string rather than an error, so a caller notices it through a later check.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A binary PNM's width, height and pixel bytes.
struct Pnm {
  // Pixels are three bytes each in the order red, green, blue, with no padding between rows: pixel
  // (x, y) starts at (y * width + x) * 3.
  int width = 0, height = 0;
  std::string pixels;
};

// Accepts colour PNMs with 8-bit samples and nothing else. On false, the fields of out may already
// be partly filled and must not be used.
bool ParsePnm(const std::string& bytes, Pnm* out) {
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> out->width >> out->height >> maxval) || magic != "P6" || maxval != 255) return false;
  // One whitespace byte separates the header from the pixels and the extraction above leaves it in
  // the stream. Exactly one byte is dropped, because the first pixel byte may itself have the
  // value of a space or newline.
  in.get();
  out->pixels.assign(std::istreambuf_iterator<char>(in), {});
  // A truncated or overlong file is refused here, so callers may index pixels without further
  // checks. For 97 x 61 the size must be 17751 bytes.
  return out->pixels.size() == size_t(out->width) * out->height * 3;
}

// The fixture has the same name as the adapter it tests. Within its tests the plain name means the
// fixture, which is why the adapter is written with a leading "::".
class QonNImageFileIORead : public TestTempFolder {
protected:
  // The base set-up runs first. Both programs are checked here once, so the tests of this fixture
  // can call Make and Djpeg without asking again.
  void SetUp() override {
    TestTempFolder::SetUp();
    if (!HaveProgram("convert") || !HaveProgram("djpeg"))
      QON_SKIP_WITHOUT_TOOL("djpeg or convert", "libjpeg-turbo-progs imagemagick");
  }
  // The suffix of name picks the format ImageMagick writes, unless args says otherwise. args is
  // put into the command unquoted so that it can hold several options. A failed command is
  // recorded as a test failure, but the path is still returned.
  std::string Make(const std::string& name, const std::string& args) {
    const std::string path = dir + "/" + name;
    std::string out;
    EXPECT_EQ(RunCommand("convert " + args + " '" + path + "'", &out), 0) << out;
    return path;
  }
  // Neither side is a multiple of 8 (97 = 12 * 8 + 1, 61 = 7 * 8 + 5), so the decoders also have
  // to handle partly used blocks at the right and bottom edges.
  std::string Jpeg() { return Make("g.jpg", "-size 97x61 gradient:red-blue -swirl 90 -quality 95"); }
  // Each call writes the same d.ppm, so the result is parsed into memory before returning and a
  // later call cannot disturb it. An empty scale decodes at full size.
  Pnm Djpeg(const std::string& path, const std::string& scale) {
    std::string out;
    const std::string pnm = dir + "/d.ppm";
    EXPECT_EQ(RunCommand("djpeg -pnm " + scale + " -outfile '" + pnm + "' '" + path + "'", &out), 0) << out;
    Pnm p;
    EXPECT_TRUE(ParsePnm(ReadAll(pnm), &p));
    return p;
  }
  // Adapters are given the addresses of these two members. The tests create their adapters as
  // locals of the test body, so the adapters are gone before the members are destroyed.
  QonBMDeviceAccess devices;
  CountingReaders readers;
};

TEST_F(QonNImageFileIORead, TheMasterOpensNothing) {
  const std::string jpeg = ReadAll(Jpeg());
  ::QonNImageFileIORead master(&devices, &readers, 1);
  // The stream is laid over the string's own bytes, so jpeg has to stay alive and unchanged while
  // the stream is in use.
  QonNImageFileFIOMem stream(jpeg.data(), int64_t(jpeg.size()), -1);
  // The file exists and is a good JPEG, so -10004 here comes from the master flag (the
  // constructor's last argument) and not from a failed open.
  EXPECT_EQ(master.Open((dir + "/g.jpg").c_str()), -10004);
  EXPECT_EQ(master.OpenFIO(&stream, "jpg"), -10004);
  EXPECT_EQ(master.OpenMemory(jpeg.data(), uint32_t(jpeg.size()), "jpg"), -10004);
  EXPECT_EQ(master.GetReader(), nullptr);
  EXPECT_EQ(master.GetLayerCount(), 0);
  // No lookup was counted, which shows that the refusal comes before the chooser is asked for a
  // decoder.
  EXPECT_EQ(readers.found, 0);
  // Its clone is no master and opens the same bytes.
  std::unique_ptr<QonZImageFileIORead> clone(master.Clone());
  ASSERT_TRUE(clone);
  EXPECT_FALSE(static_cast<::QonNImageFileIORead*>(clone.get())->IsMaster());
  EXPECT_EQ(clone->OpenMemory(jpeg.data(), uint32_t(jpeg.size()), "jpg"), 0);
  EXPECT_EQ(clone->GetLayerCount(), 1);
  EXPECT_EQ(clone->Close(), 0);
}

// The format name given with a memory block is matched by case and in full, unlike file suffixes,
// where the chooser ignores case. Null is refused with the same status as an unknown name.
TEST_F(QonNImageFileIORead, MemoryFormatNamesCompareExactly) {
  const std::string jpeg = ReadAll(Jpeg());
  const struct {
    const char* format;
    int16_t status;
  } cases[] = {{"jpg", 0}, {"jpeg", 0}, {"JPG", -10005}, {"Jpeg", -10005}, {"jpe", -10005}, {nullptr, -10005}};
  for (const auto& c : cases) {
    ::QonNImageFileIORead reader(&devices, &readers, 0);
    // Each case gets a new reader, so an earlier success cannot hide a failure. A reader object
    // must exist exactly when the open returned 0.
    EXPECT_EQ(reader.OpenMemory(jpeg.data(), uint32_t(jpeg.size()), c.format), c.status)
        << (c.format ? c.format : "null");
    EXPECT_EQ(reader.GetReader() != nullptr, c.status == 0);
  }
}

// ".bmp" and ".tif" are sized from their headers; any other name, ".tiff"
// included, is opened through the format layer's chooser, whose TIFF
// reader knows its files by ".tif" and ".tiff".
TEST_F(QonNImageFileIORead, ImageSizeOfBmpNeedsNoDecoderAndOfTiffOpensOne) {
  // The last two are TIFF files under names no reader knows.
  const struct {
    const char* name;
    // Expected number of chooser lookups, including those that find nothing.
    int decoders;
    int16_t status;
  } cases[] = {{"a.bmp", 0, 0},  {"a.BMP", 0, 0}, {"a.tif", 0, 0},          {"a.tiff", 1, 0},
               {"b.TIFF", 1, 0}, {"a.png", 1, 0}, {"a.tiff.gz", 1, -10004}, {"a.tifff", 1, -10004}};
  for (const auto& c : cases) {
    const bool known = c.status == 0;
    // ImageMagick chooses its output format by suffix, so a TIFF under an unknown suffix is first
    // made as made.tiff and then renamed. Only the name is then at fault, not the content.
    std::string path = Make(known ? c.name : "made.tiff", "-size 37x23 xc:orange -depth 8 -compress none");
    if (!known) {
      const std::string renamed = dir + "/" + c.name;
      ASSERT_EQ(std::rename(path.c_str(), renamed.c_str()), 0) << c.name;
      path = renamed;
    }
    ::QonNImageFileIORead reader(&devices, &readers, 0);
    // The chooser is shared by the whole fixture, so its count is reset for each case.
    readers.found = 0;
    int32_t w = 0, h = 0;
    EXPECT_EQ(reader.GetImageSize(path.c_str(), &w, &h), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(w, 37) << c.name;
      EXPECT_EQ(h, 23) << c.name;
    }
    EXPECT_EQ(readers.found, c.decoders) << c.name;
  }
  ::QonNImageFileIORead reader(&devices, &readers, 0);
  int32_t w = 0;
  // A missing file and a null path give the same status.
  EXPECT_EQ(reader.GetImageSize((dir + "/missing.bmp").c_str(), &w, nullptr), -10004);
  EXPECT_EQ(reader.GetImageSize(nullptr, &w, nullptr), -10004);
}

// The chooser finds the TIFF reader by either name, case ignored; other
// names near them find no reader.
TEST(QonNImageFileIOReadChooser, TiffReaderIsFoundByTifAndTiff) {
  const struct {
    const char* name;
    const char* extension;  // the found reader's, or null for none
  } cases[] = {{"a.tif", "tif"},   {"a.TIF", "tif"}, {"a.tiff", "tif"}, {"a.Tiff", "tif"},
               {"a.tifff", nullptr}, {"a.tiff.x", nullptr}, {"tiff", nullptr}, {"a.jpeg", "jpeg"}};
  QonBGIORAccessAllNoExifDLL readers;
  for (const auto& c : cases) {
    // A reader found here has to be handed back with ReleaseObject; when nothing is found there is
    // nothing to release, and the loop moves on.
    QonBGIOR* found = readers.FindByFileName(c.name);
    ASSERT_EQ(found != nullptr, c.extension != nullptr) << c.name;
    if (!found) continue;
    QonBTypedValue value;
    ASSERT_EQ(found->GetProperty(QON_PROP_EXTENSION, &value), 0) << c.name;
    // The text is copied by its stated size, so the value need not be zero-terminated. Comparing
    // through c_str then ignores a terminator that the size may include.
    const std::string got(reinterpret_cast<const char*>(value.GetData()), size_t(value.GetSize()));
    EXPECT_STREQ(got.c_str(), c.extension) << c.name;  // the text up to its end mark
    readers.ReleaseObject(found);
  }
}

// The record lists the whole size and each size the reader decodes at; the
// reduced ones are djpeg's 1/2, 1/4 and 1/8 scales, rounded up (97 x 61
// gives 13 x 8 at 1/8).
TEST_F(QonNImageFileIORead, LayerInfoListsTheReducedJpegSizes) {
  const std::string path = Make("r.jpg", "-size 97x61 gradient:red-blue -quality 95");
  ::QonNImageFileIORead reader(&devices, &readers, 0);
  ASSERT_EQ(reader.Open(path.c_str()), 0);
  std::unique_ptr<QonZImageFileIOLayerInfo> info(reader.NewLayerInfo());
  ASSERT_EQ(reader.ReadLayerInfo(info.get(), 0), 0);
  int32_t w = 0, h = 0;
  // Index -1 is the size of the whole image. Indexes from 0 are the sizes it can be decoded at,
  // and the first of these is the full size again.
  ASSERT_EQ(info->GetEntry(&w, &h, -1), 0);
  EXPECT_EQ(w, 97);
  EXPECT_EQ(h, 61);
  std::vector<std::pair<int, int>> listed;
  for (int32_t i = 0; i < info->GetCount(); ++i) {
    ASSERT_EQ(info->GetEntry(&w, &h, i), 0);
    listed.emplace_back(w, h);
  }
  std::vector<std::pair<int, int>> djpeg;
  // For 97 x 61 the four scales give 97 x 61, 49 x 31, 25 x 16 and 13 x 8. The order matters, as
  // the two lists are compared element by element.
  for (const char* scale : {"", "-scale 1/2", "-scale 1/4", "-scale 1/8"}) {
    const Pnm p = Djpeg(path, scale);
    djpeg.emplace_back(p.width, p.height);
  }
  EXPECT_EQ(listed, djpeg);
  EXPECT_EQ(djpeg.back(), std::make_pair(13, 8));
  // Every listed size decodes at that size.
  for (int32_t i = 0; i < int32_t(listed.size()); ++i) {
    // The last argument picks a listed size by its index. The line count shows that the reduced
    // size was really decoded and not just announced: 61, 31, 16 and 8 lines.
    ASSERT_EQ(reader.BeginRead(32, 0, i), 0) << i;
    int32_t lines = 0;
    while (reader.ReadLine()) ++lines;
    EXPECT_EQ(lines, listed[size_t(i)].second) << i;
    reader.EndRead();
  }
  // The file holds a single image, so index 0 is the only valid one; one past it and a negative
  // index are both refused.
  EXPECT_EQ(reader.ReadLayerInfo(info.get(), 1), -10005);
  EXPECT_EQ(reader.ReadLayerInfo(info.get(), -1), -10005);
  EXPECT_EQ(reader.Close(), 0);
  // A second Close finds nothing open and says so with -10005.
  EXPECT_EQ(reader.Close(), -10005);
}

// 32-bit lines only; the lines equal djpeg's (the same libjpeg decode) and
// end with null after the last.
TEST_F(QonNImageFileIORead, ReadsThirtyTwoBitLinesAndThenNull) {
  const std::string path = Jpeg();
  const std::string jpeg = ReadAll(path);
  const Pnm ref = Djpeg(path, "");
  // Opening by path and opening from memory must lead to the same pixels.
  for (const bool memory : {false, true}) {
    ::QonNImageFileIORead reader(&devices, &readers, 0);
    ASSERT_EQ(memory ? reader.OpenMemory(jpeg.data(), uint32_t(jpeg.size()), "jpg") : reader.Open(path.c_str()), 0);
    // The refused depth must leave the open file usable, since the next call starts a read on the
    // same reader.
    EXPECT_EQ(reader.BeginRead(24, 0, -1), -10005);
    ASSERT_EQ(reader.BeginRead(32, 0, -1), 0);
    int worst = 0;
    for (int y = 0; y < ref.height; ++y) {
      const uint8_t* line = reader.ReadLine();
      ASSERT_TRUE(line) << y;
      for (int x = 0; x < ref.width; ++x)
        for (int c = 0; c < 3; ++c) {
          // The cast matters because char may be signed: a sample of 200 would otherwise be
          // compared as -56.
          const int want = uint8_t(ref.pixels[(size_t(y) * ref.width + x) * 3 + c]);
          // Lines hold four bytes per pixel with blue first, while the PNM has red first. Hence 2
          // - c: the red of pixel 1 (c = 0) is at line[6].
          worst = std::max(worst, std::abs(int(line[x * 4 + 2 - c]) - want));
        }
    }
    EXPECT_LE(worst, 1) << memory;
    // Null must be a lasting answer: it is asked for twice after the last line and once more after
    // EndRead.
    EXPECT_EQ(reader.ReadLine(), nullptr);
    EXPECT_EQ(reader.ReadLine(), nullptr);
    reader.EndRead();
    EXPECT_EQ(reader.ReadLine(), nullptr);
    EXPECT_EQ(reader.Close(), 0);
  }
}

TEST_F(QonNImageFileIORead, DamagedJpegInMemoryFailsAndLeavesNoReader) {
  std::string jpeg = ReadAll(Jpeg());
  // In turn: just the two bytes of the JPEG start marker, the first third of the file, bytes of
  // 0xFF alone, and plain text.
  const std::string cases[] = {jpeg.substr(0, 2), jpeg.substr(0, jpeg.size() / 3), std::string(200, '\xff'),
                               "not a picture"};
  for (const std::string& bytes : cases) {
    ::QonNImageFileIORead reader(&devices, &readers, 0);
    const int16_t st = reader.OpenMemory(bytes.data(), uint32_t(bytes.size()), "jpg");
    // Both outcomes are allowed, but a refusal must be complete: status -10005 and no reader
    // object left behind.
    if (st != 0) {
      EXPECT_EQ(st, -10005);
      EXPECT_EQ(reader.GetReader(), nullptr);
      continue;
    }
    // A cut file may open; reading it stops with null, never past the data.
    if (reader.BeginRead(32, 0, -1) == 0)
      for (int y = 0; y < 61 && reader.ReadLine(); ++y) {
      }
    // EndRead and Close are called even if BeginRead failed, so both have to cope with a read that
    // never started.
    reader.EndRead();
    reader.Close();
  }
}

}  // namespace

namespace {

// A layered file through the drawing layer's loader and the installed
// reader: one image object per image of the file, each of the size
// ImageMagick reports for it.
class QonNImageFileIOReadLayers : public TccbImageFileTest {};

TEST_F(QonNImageFileIOReadLayers, LayeredFileLoadsImageByImage) {
  // This fixture does not share the set-up above that checks for the programs, so the test checks
  // for them itself.
  if (!HaveProgram("convert") || !HaveProgram("identify")) QON_SKIP_WITHOUT_TOOL("convert or identify", "imagemagick");
  const std::string path = P("l.psd");
  std::string out;
  ASSERT_EQ(RunCommand("convert -size 40x30 xc:white \\( -size 40x30 xc:red \\) \\( -size 20x10 xc:blue \\) "
                       "-depth 8 '" + path + "'", &out), 0) << out;
  // identify prints one "WxH" line per image, the same form as the text built from the loaded
  // objects further down.
  ASSERT_EQ(RunCommand("identify -format '%wx%h\\n' '" + path + "'", &out), 0) << out;
  QonBMDeviceAccess devices;
  QonBGIORAccessAllNoExifDLL readers;
  ::QonNImageFileIORead master(&devices, &readers, 1);
  // The loader is given no reader as an argument; it works from the prototype installed in the
  // host, so this has to come before the load.
  QonXTccbHost::SetReaderPrototype(&master);
  std::unique_ptr<QonZLayer> layer(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0,
                                                      nullptr, true, true, false, false, false, nullptr));
  ASSERT_TRUE(layer);
  std::string sizes;
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    QonZRect r;
    // The cast gives null for an element of another kind, which fails the test at that index
    // instead of reading a wrong type.
    auto* object = dynamic_cast<QonZBSBitmap*>(layer->GetElement(i));
    ASSERT_TRUE(object) << i;
    object->GetTccb()->GetRect(&r);
    sizes += std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "\n";
  }
  // One comparison covers count, order and sizes, since a missing, extra or swapped object changes
  // the joined text.
  EXPECT_EQ(sizes, out);
}

}  // namespace
