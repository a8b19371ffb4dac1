// Image files into tiled images and back: PNG, TIFF and JPEG through reader
// adapters over libpng, libtiff and libjpeg, checked against ImageMagick and
// djpeg; layer choice and quarter turns; saves through temporaries; previews.
#include "QonBasicLibs/tiles/TccbImageFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"
#include "QonBasicLibs/tiles/TccbRawDumps.h"
#include "TccbImageFileFixture.h"
#include "TccbTestDecoders.h"
#include "platform/tests/RequiredTool.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

using ImageFiles = TccbImageFileTest;

TEST_F(ImageFiles, PngTiffJpegLoadEqualToOutsideDecoders) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string src = P("src.png");
  ASSERT_TRUE(RunToolOutput({"convert", "-size", "61x47", "plasma:fractal", "-seed", "7", "-depth", "8", src}));
  // The TIFF and the JPEG are both made from the one PNG, but each is later compared with an
  // outside decoding of itself. The JPEG's loss therefore does not matter.
  ASSERT_TRUE(RunToolOutput({"convert", src, P("a.tif")}));
  ASSERT_TRUE(RunToolOutput({"convert", src, "-quality", "90", P("a.jpg")}));
  MemoryPictureReader proto;
  proto.decode = DecodeAny;
  QonXTccbHost::SetReaderPrototype(&proto);
  for (const std::string name : {"src.png", "a.tif", "a.jpg"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> want;
    if (name == "a.jpg") {
      // djpeg with the same (slow integer) decoder, then laid out as B, G, R, A.
      std::vector<uint8_t> ppm;
      ASSERT_TRUE(RunToolOutput({"djpeg", "-dct", "int", "-pnm", P(name)}, &ppm));
      // The header's length is not assumed: the pixels are the last 61 * 47 * 3 = 8601 bytes, and
      // what precedes them is skipped.
      const size_t body = ppm.size() - 61 * 47 * 3;
      for (size_t i = body; i + 2 < ppm.size(); i += 3) want.insert(want.end(), {ppm[i + 2], ppm[i + 1], ppm[i], 0xFF});
    } else {
      ASSERT_TRUE(RunToolOutput({"convert", P(name), "-depth", "8", "bgra:-"}, &want));
    }
    QonZTccb* t = New();
    ASSERT_EQ(LoadImageFileIntoTccb(t, P(name).c_str(), 0, 0xFF, 0, 0, nullptr), 0);
    QonZRect v;
    t->GetRect(&v);
    EXPECT_EQ(v, QonZRect(0, 0, 61, 47));
    EXPECT_EQ(Pixels(t, v), want);
    EXPECT_EQ(GetImageFileRect(&v, P(name).c_str()), 0);
    EXPECT_EQ(v, QonZRect(0, 0, 61, 47));
  }
  // Each clone made by the loads and the size queries above was handed back through Delete.
  EXPECT_EQ(MemoryPictureReader::live, 0);
  // The code from the reader's own Open comes through unchanged, while having no reader at all
  // gives a code of its own.
  EXPECT_EQ(LoadImageFileIntoTccb(New(), P("missing.png").c_str(), 0, 0xFF, 0, 0, nullptr), -10004);
  QonXTccbHost::SetReaderPrototype(nullptr);
  EXPECT_EQ(LoadImageFileIntoTccb(New(), P("src.png").c_str(), 0, 0xFF, 0, 0, nullptr), kTccbFileNoDecoder);
}

TEST_F(ImageFiles, LastFittingLayerIsChosen) {
  MemoryPictureReader proto;
  proto.width = 3000, proto.height = 2000;
  proto.layers = {{3000, 2000}, {1500, 1000}, {750, 500}};
  QonXTccbHost::SetReaderPrototype(&proto);
  // A layer fits when neither side exceeds its limit, and the last one that fits wins: 1600 x 1600
  // admits 1500 x 1000 and 750 x 500, so layer 2 is read. No limits, or no fitting layer, gives
  // -1, the whole picture. For a turned file the sides are swapped first: 750 x 500 becomes 500 x
  // 750 and fits 500 x 750 exactly, but unturned it is too wide. A limit of 749 misses by one
  // pixel.
  struct Case {
    int32_t maxW, maxH;
    bool turned;
    int32_t layer;
  } cases[] = {{1600, 1600, false, 2}, {0, 0, false, -1}, {1500, 1000, false, 2}, {100, 100, false, -1},
               {500, 750, true, 2},    {500, 750, false, -1}, {749, 5000, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxW) + "x" + std::to_string(c.maxH));
    // The load clones the prototype, so the flag has to be set before the call.
    proto.turned = c.turned;
    QonZTccb* t = New();
    ASSERT_EQ(LoadImageFileIntoTccb(t, "layers.xyz", 1, 0xFF, c.maxW, c.maxH, nullptr), 0);
    // Copied back from the clone when the load gave it up.
    EXPECT_EQ(proto.readLayer, c.layer);
    sec->DeleteTccb(t);
  }
  QonZRect r;
  proto.originX = 7, proto.originY = 9;
  EXPECT_EQ(GetImageFileRect(&r, "layers.xyz"), 0);
  EXPECT_EQ(r, QonZRect(7, 9, 3007, 2009));  // the widest layer at the origin
  // 2147483000 + 3000 lies beyond the largest int32_t, 2147483647, so the right edge cannot be
  // expressed. Both the query and the load must refuse instead of wrapping round.
  proto.originX = 2147483000;
  EXPECT_EQ(GetImageFileRect(&r, "layers.xyz"), kTccbFileNoDecoder);
  EXPECT_EQ(LoadImageFileIntoTccb(New(), "layers.xyz", 1, 0xFF, 0, 0, nullptr), kTccbFileNoDecoder);
}

TEST_F(ImageFiles, QuarterTurnedImageEndsUpright) {
  MemoryPictureReader proto;
  // Both the origin and the turn are set, to show that the finished image starts at (0, 0)
  // whatever origin the file gives, with 4000 x 3000 turned into 3000 x 4000.
  proto.width = 4000, proto.height = 3000, proto.originX = 50, proto.originY = -20, proto.turned = true;
  QonXTccbHost::SetReaderPrototype(&proto);
  proto.layers = {{4000, 3000}};
  QonZTccb* t = New();
  ASSERT_EQ(LoadImageFileIntoTccb(t, "big.xyz", 1, 0xFF, 5000, 5000, nullptr), 0);
  QonZRect v;
  t->GetRect(&v);
  EXPECT_EQ(v, QonZRect(0, 0, 3000, 4000));
  // Only t is left in the section.
  EXPECT_EQ(sec->GetCount(), 1);  // the temporary image is gone
}

TEST_F(ImageFiles, QuarterTurnMatchesImageMagick) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string src = P("r.png");
  // The sides differ, so a turn that forgot to swap them would fail, and the varied pixels tell a
  // turn one way from a turn the other way.
  ASSERT_TRUE(RunToolOutput({"convert", "-size", "203x141", "plasma:fractal", "-seed", "3", "-depth", "8", src}));
  std::vector<uint8_t> want;
  // A negative angle turns counterclockwise in ImageMagick, so 203 x 141 becomes 141 wide and 203
  // high.
  ASSERT_TRUE(RunToolOutput({"convert", src, "-rotate", "-90", "-depth", "8", "bgra:-"}, &want));
  MemoryPictureReader proto;
  proto.decode = DecodeAny;
  proto.turned = true;
  QonXTccbHost::SetReaderPrototype(&proto);
  QonZTccb* t = New();
  ASSERT_EQ(LoadImageFileIntoTccb(t, src.c_str(), 0, 0xFF, 0, 0, nullptr), 0);
  EXPECT_EQ(Pixels(t, QonZRect(0, 0, 141, 203)), want);
}

TEST(QuarterTurns, RectanglesAndOtherAngles) {
  // A half turn about (5, 5) maps x to 10 - x and y to 10 - y: 0..4 becomes 6..10 and 0..2 becomes
  // 8..10.
  EXPECT_EQ(RotateRectQuarterTurns(QonZRect(0, 0, 4, 2), 5, 5, 180), QonZRect(6, 8, 10, 10));
  // An angle that is not a multiple of 90 gives an empty rectangle.
  EXPECT_EQ(RotateRectQuarterTurns(QonZRect(0, 0, 4, 2), 5, 5, 45), QonZRect());
  // With y growing downwards, 90 degrees about the origin maps (x, y) to (y, -x): the width
  // 0..4000 becomes the rows -4000..0 and the height 0..3000 becomes the columns.
  EXPECT_EQ(RotateRectQuarterTurns(QonZRect(0, 0, 4000, 3000), 0, 0, 90), QonZRect(0, -4000, 3000, 0));
  EXPECT_EQ(RotateRectQuarterTurns(QonZRect(1, 2, 3, 4), 0, 0, 0), QonZRect(1, 2, 3, 4));
  EXPECT_EQ(RotateTccbArea(nullptr, QonZRect(0, 0, 2, 2), nullptr, QonZRect(0, 0, 2, 2), 45.0, 1), -1);
}

// A writer that puts the image's size into the file it is opened on, and a
// ".fal" companion beside a ".q0".
class RecordingWriter : public QonZImageFileIOWrite {
public:
  // Static because the saving is done by clones that are deleted afterwards; the names must
  // outlive them. Tests clear it before they compare the whole list.
  static inline std::vector<std::string> opened;
  std::string path;
  int32_t lines = 0;
  QonZImageFileIOLayerInfo* NewLayerInfo() override { return new QonZImageFileIOLayerInfo; }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* i) override { delete i; }
  // A fresh object rather than a copy, so the line count starts at 0 for each save.
  QonZImageFileIOWrite* Clone() override { return new RecordingWriter; }
  void Delete(QonZImageFileIOWrite* w) override { delete w; }
  int16_t OpenMemory(const char*) override { return -1; }
  int16_t Open(const char* name) override {
    opened.push_back(name);
    path = name;
    return 0;
  }
  int16_t Close() override {
    // The file comes into being at Close, not at Open, because its text needs the final line
    // count.
    std::ofstream(path) << "lines " << lines;
    const std::string ext = path.substr(path.rfind('.'));
    // Dropping the three characters of ".q0" keeps the rest of the name, so a.tmp.q0 gets its
    // companion at a.tmp.fal.
    if (ext == ".q0") std::ofstream(path.substr(0, path.size() - 3) + ".fal") << "companion " << lines;
    return 0;
  }
  int16_t BeginWrite(QonZImageFileIOLayerInfo*, int32_t bits) override { return bits == 32 ? 0 : -1; }
  int16_t WriteLine(const uint8_t*) override { return ++lines, 0; }
  void EndWrite() override {}
  const uint8_t* GetMemoryData() override { return nullptr; }
  uint32_t GetMemorySize() override { return 0; }
  void FreeMemory() override {}
};

int FailingRename(const char*, const char*) { return -1; }

TEST_F(ImageFiles, SavesGoThroughTemporaries) {
  RecordingWriter proto;
  QonXTccbHost::SetWriterPrototype(&proto);
  QonZTccb* t = New();
  const uint8_t px[4] = {1, 2, 3, 4};
  // Five pixels in one column, y from 0 to 4, make an image five lines high; that is the 5
  // expected in the saved files.
  for (int32_t y = 0; y < 5; ++y) t->SetPixel(2, y, px);
  const std::string a = P("a.jpg");
  std::ofstream(a) << "old picture";
  const std::vector<uint8_t> before = ReadAll(a);
  std::filesystem::copy_file(a, P("before"));

  RecordingWriter::opened.clear();
  // With the last step failing, the old file must survive byte for byte and the temporary must be
  // removed. Passing null afterwards ends the replacement, and the next save succeeds.
  SetTccbRenameFunction(FailingRename);
  EXPECT_EQ(SaveTccbImageFile(t, a.c_str(), nullptr, 0, nullptr), kTccbFileRenameFailed);
  SetTccbRenameFunction(nullptr);
  // The writer was opened on the temporary alone, never on the target. The ".tmp" goes before the
  // extension, so a writer that looks at the extension still sees the real one.
  EXPECT_EQ(RecordingWriter::opened, std::vector<std::string>({P("a.tmp.jpg")}));
  EXPECT_TRUE(RunToolOutput({"cmp", "-s", a, P("before")}));
  EXPECT_EQ(ReadAll(a), before);
  EXPECT_FALSE(std::filesystem::exists(P("a.tmp.jpg")));

  EXPECT_EQ(SaveTccbImageFile(t, a.c_str(), nullptr, 0, nullptr), 0);
  EXPECT_EQ(ReadAll(a), std::vector<uint8_t>({'l', 'i', 'n', 'e', 's', ' ', '5'}));

  // A pair: a.q0 with a.fal; an old a.fal is replaced.
  std::ofstream(P("a.fal")) << "old companion";
  EXPECT_EQ(SaveTccbImageFile(t, P("a.q0").c_str(), nullptr, 0, nullptr), 0);
  EXPECT_EQ(RecordingWriter::opened.back(), P("a.tmp.q0"));
  // The length is enough to tell the two apart: "companion 5" has 11 characters, the old text 13.
  EXPECT_EQ(ReadAll(P("a.fal")).size(), std::string("companion 5").size());
  EXPECT_FALSE(std::filesystem::exists(P("a.tmp.fal")));
  // A ".fal" target is one file.
  EXPECT_EQ(SaveTccbImageFile(t, P("b.fal").c_str(), nullptr, 0, nullptr), 0);
  // Unlike the pair above, nothing beside the target is involved: the ".fal" gets a temporary of
  // its own and is renamed alone.
  EXPECT_EQ(RecordingWriter::opened.back(), P("b.tmp.fal"));
  EXPECT_TRUE(std::filesystem::exists(P("b.fal")));

  // Without an extension the save is refused even though a writer is set; below, a name with one
  // is refused because no writer is set.
  EXPECT_EQ(SaveTccbImageFile(t, P("nodot").c_str(), nullptr, 0, nullptr), kTccbFileNoEncoder);
  QonXTccbHost::SetWriterPrototype(nullptr);
  EXPECT_EQ(SaveTccbImageFile(t, a.c_str(), nullptr, 0, nullptr), kTccbFileNoEncoder);
}

int QifRenameSeen(const char* from, const char* to) {
  static std::string last;
  last = std::string(from) + ">" + to;
  // Shares the writer's list, so one comparison shows both the renames and whether a writer was
  // opened. The real rename follows, because the save has to succeed for the file to be loaded
  // again.
  RecordingWriter::opened.push_back(last);
  return std::rename(from, to);
}

// The preview's coded colour is not looked at here: a few bytes stand in.
int16_t StubEncode(QonZTccb*, uint8_t** data, int64_t* length, int32_t) {
  *data = new uint8_t[4]{1, 2, 3, 4};
  *length = 4;
  return 0;
}
// Reports success without touching the image, so pixels found after a load did not come from here.
int16_t StubDecode(QonZTccb*, const uint8_t*, int64_t, int32_t, int32_t, int32_t) { return 0; }

TEST_F(ImageFiles, TiledImageFileSavedThroughTmpAndLoaded) {
  sec->SetCodecHooks(StubDecode, StubEncode);
  QonZTccb* t = New();
  const uint8_t px[4] = {9, 8, 7, 255};
  for (int32_t x = 0; x < 20; ++x) t->SetPixel(x, 3, px);
  const std::string x = P("x.qif");
  RecordingWriter::opened.clear();
  SetTccbRenameFunction(QifRenameSeen);
  ASSERT_EQ(SaveTccbImageFile(t, x.c_str(), nullptr, 0, nullptr), 0);
  SetTccbRenameFunction(nullptr);
  // A single entry: no image writer was opened, and exactly one rename took place. Here ".tmp"
  // follows the whole name, unlike a.tmp.jpg.
  EXPECT_EQ(RecordingWriter::opened, std::vector<std::string>({x + ".tmp>" + x}));
  QonZRect r;
  ASSERT_EQ(GetImageFileRect(&r, x.c_str()), 0);
  // The pixels run from x = 0 to 19 in row 3, and right and bottom are exclusive.
  EXPECT_EQ(r, QonZRect(0, 3, 20, 4));
  QonZTccb* back = LoadImageFileAsTccb(x.c_str(), 1, 0xFF, 4, nullptr, 0, 5, "b", 0, 0, nullptr);
  ASSERT_NE(back, nullptr);
  uint32_t v = 0;
  back->GetPixel(10, 3, &v);
  // The bytes 9, 8, 7, 255 read as one little-endian number, with the last byte on top.
  EXPECT_EQ(v, 0xFF070809u);
  EXPECT_EQ(LoadImageFileAsTccb(P("none.png").c_str(), 1, 0xFF, 4, nullptr, 0, 5, "b", 0, 0, nullptr), nullptr);
}

// A container with n preview chunks, preview i being i + 1 pixels wide.
void WritePreviews(QonYTccbSection* sec, const std::string& path, int n) {
  QonZFileFormat f;
  // An ASSERT in this helper leaves only the helper; the calling test goes on, and its own checks
  // then fail on the incomplete container.
  ASSERT_EQ(f.CreateNewFile(path.c_str()), 0);
  for (int i = 0; i < n; ++i) {
    QonZTccb* p = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    const uint8_t px[4] = {uint8_t(i), 0, 0, 255};
    // The width serves as the preview's mark: i + 1 pixels in row 0 let a reader tell from the
    // rectangle which chunk it got.
    for (int x = 0; x <= i; ++x) p->SetPixel(x, 0, px);
    // The image's data has to be written between BeginChunk and EndChunk, which makes each preview
    // a chunk of its own with the same type.
    ASSERT_EQ(f.BeginChunk(kTccbFileChunkPreview, 0), 0);
    ASSERT_EQ(sec->WriteTccb(p, &f, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    sec->DeleteTccb(p);
  }
  ASSERT_EQ(f.Close(), 0);
}

TEST_F(ImageFiles, PreviewOfOwnContainers) {
  WritePreviews(sec, P("c.qhf"), 3);
  WritePreviews(sec, P("c.qif"), 3);
  std::ofstream(P("c.jpg")) << "not a container";
  struct Case {
    const char* name;
    // Both containers hold previews 1, 2 and 3 pixels wide. A width of 3 therefore means that the
    // last one is taken for ".qhf", and 1 that the first is taken for ".qif". A file that is no
    // container and a missing one both give null.
    int32_t width;  // 0: null
  } cases[] = {{"c.qhf", 3}, {"c.qif", 1}, {"c.jpg", 0}, {"missing.qhf", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZTccb* p = LoadPreviewTccb(P(c.name).c_str());
    EXPECT_EQ(p != nullptr, c.width != 0);
    if (!p) {
      continue;
    }
    QonZRect r;
    p->GetRect(&r);
    EXPECT_EQ(r.Width(), c.width);
    sec->DeleteTccb(p);
  }
  // Two threads at once each get their preview.
  QonZTccb* got[2] = {};
  // Each thread stores into its own element, and the array is read only after both joins, so the
  // test itself needs no lock.
  std::thread a([&] { got[0] = LoadPreviewTccb(P("c.qhf").c_str()); });
  std::thread b([&] { got[1] = LoadPreviewTccb(P("c.qif").c_str()); });
  a.join();
  b.join();
  ASSERT_NE(got[0], nullptr);
  ASSERT_NE(got[1], nullptr);
}

}  // namespace
