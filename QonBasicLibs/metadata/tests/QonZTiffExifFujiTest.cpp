// The Fujifilm maker note and RAF header: a RAF whose header names the
// embedded JPEG at byte 148, a plain JPEG and TIFF files in both byte orders
// (the note stays little-endian with offsets from its first byte), the
// header test's bounds, the RAF layout regions, the note written back, and
// a real Fujifilm TIFF without a maker note.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"
#include "QonBasicLibs/metadata/QonZTiffExifFuji.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_test;

std::string VersionOf(QonZTiffExifFuji* x) {
  QonZTiffExifTag t;
  if (x->GetMakerNoteTag(&t, 0) != 0) return "";
  return std::string(reinterpret_cast<const char*>(t.GetData()), size_t(t.GetDataSize()));
}

TEST(QonZTiffExifFuji, RafLeadsToTheEmbeddedJpeg) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  QonZTiffExifFuji x;
  ASSERT_EQ(ReadFixture(&x, "fuji.raf"), 0);
  EXPECT_EQ(x.GetMakerCode(), 70);
  EXPECT_TRUE(x.IsRaf());
  // Header bytes 84-87 are 00 00 00 94.
  EXPECT_EQ(x.GetJpegImageOffset(), 148);
  const std::vector<uint8_t> file = ReadAll(MakerNoteFixtureFolder() + "/fuji.raf");
  EXPECT_EQ(x.GetRawOffset(), int32_t(file.size()) - 16);
  EXPECT_EQ(x.GetJpegPosition(), 148);
  // The Exif data and the note come from the JPEG, as exiftool reads them.
  const std::string j = Shell("exiftool -j -a -G1 -n '" + MakerNoteFixtureFolder() + "/fuji.raf'");
  EXPECT_DOUBLE_EQ(x.GetExposureTime(), std::stod(JsonValue(j, "ExifIFD:ExposureTime")));
  EXPECT_EQ(VersionOf(&x), JsonValue(j, "FujiFilm:Version"));
  int32_t sharpness = 0;
  ASSERT_EQ(x.GetMakerNoteIntegerTag(&sharpness, 0, 4097), 0);
  EXPECT_EQ(std::to_string(sharpness), JsonValue(j, "FujiFilm:Sharpness"));

  QonZMapAnalizeList map;
  ASSERT_EQ(x.AddLayoutRegions(&map), 0);
  std::string texts;
  for (auto* e = map.GetHead(); e; e = map.GetNext(e)) texts += e->value.text.GetString();
  EXPECT_NE(texts.find("RAFHEADER Marker : FUJIFILMCCD-RAW\n"), std::string::npos);
  EXPECT_NE(texts.find("RAFHEADER CameraName : FinePixS2Pro\n"), std::string::npos);
  EXPECT_NE(texts.find("RAFHEADER JpegImageOffset : 0x00000094\n"), std::string::npos);
}

TEST(QonZTiffExifFuji, PlainFilesKeepTheRafFlagClear) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  for (const char* name : {"fuji.jpg", "fuji-ii.tif", "fuji-mm.tif"}) {
    QonZTiffExifFuji x;
    ASSERT_EQ(ReadFixture(&x, name), 0) << name;
    EXPECT_FALSE(x.IsRaf());
    EXPECT_EQ(x.GetJpegImageOffset(), -1);
    EXPECT_EQ(x.GetRawOffset(), -1);
    EXPECT_EQ(x.GetReadHeaderSize(), 12);
    EXPECT_EQ(VersionOf(&x), "0130") << name;
    EXPECT_EQ(x.GetMakerNoteTagCount(), 3);
  }
}

TEST(QonZTiffExifFuji, WrittenBackInBothByteOrders) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  QonZTiffExifFuji x;
  ASSERT_EQ(ReadFixture(&x, "fuji.raf"), 0);
  for (bool be : {false, true}) {
    QonZTiffExifFuji back;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteAndReadBack(x, be, &back, &bytes));
    ExpectSameIfd(MakerNoteTags(&x), MakerNoteTags(&back));
    QonZTiffExifTag note;
    ASSERT_EQ(back.GetExifTag(&note, 0, 37500, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(note.GetData()), 12), std::string("FUJIFILM\x0c\0\0\0", 12));
    // A second reader agrees on where the note's values went.
    const std::string path = MakerNoteFixtureFolder() + "/fuji-back.tif";
    WriteAll(path, bytes);
    EXPECT_EQ(JsonValue(Shell("exiftool -j -a -G1 '" + path + "'"), "FujiFilm:Quality"), "NORMAL ");
  }
}

TEST(QonZTiffExifFuji, HeaderOffsetMustLieInsideTheNote) {
  QonZTiffExifFuji x;
  uint8_t note[32] = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0};
  EXPECT_EQ(x.TestMakerNoteHeader(note, 11), -1);
  EXPECT_EQ(x.TestMakerNoteHeader(note, 32), 12);
  note[8] = 30;
  EXPECT_EQ(x.TestMakerNoteHeader(note, 32), 30);
  EXPECT_EQ(x.GetReadHeaderSize(), 30);
  // Written notes still put the IFD at 12.
  EXPECT_EQ(x.GetMakerNoteHeaderSize(), 12);
  note[8] = 31;
  EXPECT_EQ(x.TestMakerNoteHeader(note, 32), -1);
  note[8] = 0;
  note[11] = 0x80;
  EXPECT_EQ(x.TestMakerNoteHeader(note, 32), -1);
  note[0] = 'f';
  note[11] = 0;
  note[8] = 12;
  EXPECT_EQ(x.TestMakerNoteHeader(note, 32), -1);
}

TEST(QonZTiffExifFuji, ShortStorageFailsBeforeTheExifData) {
  QonZTiffExifFuji x;
  std::vector<uint8_t> bytes(100, 0);
  std::memcpy(bytes.data(), "FUJIFILMCCD-RAW", 15);
  EXPECT_NE(ReadBytes(&x, bytes), 0);
  EXPECT_FALSE(x.IsRaf());
  // A JPEG offset past the end: the seek fails.
  bytes.resize(120);
  bytes[84] = 0x7F;
  EXPECT_NE(ReadBytes(&x, bytes), 0);
}

TEST(QonZTiffExifFuji, RealFujifilmTiff) {
  const std::string path = std::string(QON_TEST_CORPUS_DIR) + "/TIFF/libtiffpic_dscf0013.tif";
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (bytes.empty()) GTEST_SKIP() << "corpus file missing";
  QonZTiffExifFuji x;
  ASSERT_EQ(ReadBytes(&x, bytes), 0);
  EXPECT_FALSE(x.IsRaf());
  EXPECT_EQ(x.GetMakerNoteTagCount(), 0);
  QonZStringEx2 model;
  ASSERT_EQ(x.GetModelText(&model, 0), 0);
  EXPECT_EQ(std::string(model.GetString()), JsonValue(Shell("exiftool -j -Model '" + path + "'"), "Model"));
  EXPECT_EQ(x.GetIsoSpeedRatings(), 125);
}

}  // namespace
