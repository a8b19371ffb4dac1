// The probes against exiftool, ImageMagick's identify and tiffinfo, on
// fixtures made by cjpeg, ImageMagick and the landed scrambler, and the
// corpus raw files when they are there.
#include "browser/QonNFileProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "QonBasicLibs/QonY/QonYFileTypes.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "browser/QonNFileData.h"
#include "browser/tests/FileProbeTestFiles.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Exiftool;
using qon_test::Identify;
using qon_test::Sh;

// The registered type name of the extension, else the extension upper-cased.
std::string TypeName(const std::string& extensionWithDot, const std::string& upper) {
  BuildFileTypeTable();
  QonZStringEx2 name;
  return FindFileTypeName(extensionWithDot.c_str(), &name) && name.GetLength() > 0 ? name.GetString() : upper;
}

class QonNFileProbe : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveProbeTools())
      QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg, tiffinfo or identify",
                            "libimage-exiftool-perl libjpeg-turbo-progs libtiff-tools imagemagick");
    ASSERT_TRUE(dir_.Ok());
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  qon_test::TempFolder dir_;
  QonBMDeviceAccess devices_;
  QonBGIORAccessAllNoExifDLL readers_;
};

// Sizes, sampling and coding of JPEGs agree with exiftool and identify, and
// the kind text reads as the file list shows it.
TEST_F(QonNFileProbe, JpegSizeSamplingAndKindTextAgreeWithExiftoolAndIdentify) {
  struct Case {
    const char* options;
    bool exif;
    const char* exiftoolSampling;  // YCbCrSubSampling
    const char* identifySampling;  // %[jpeg:sampling-factor]
    bool progressive;
    const char* detail;  // the kind text after the type name
  };
  const Case cases[] = {
      {"-sample 2x1", true, "YCbCr4:2:2 (2 1)", "2x1,1x1,1x1", false, "(Exif 4:2:2)"},
      {"-sample 2x2", true, "YCbCr4:2:0 (2 2)", "2x2,1x1,1x1", false, "(Exif 4:2:0)"},
      {"-sample 2x2", false, "YCbCr4:2:0 (2 2)", "2x2,1x1,1x1", false, "(4:1:1)"},
      {"-sample 1x1 -progressive", false, "YCbCr4:4:4 (1 1)", "1x1,1x1,1x1", true, "(ﾌﾟﾛｸﾞﾚｯｼﾌﾞ 4:4:4)"},
      {"-sample 2x1 -progressive", true, "YCbCr4:2:2 (2 1)", "2x1,1x1,1x1", true, "(Exifﾌﾟﾛｸﾞﾚｯｼﾌﾞ 4:2:2)"},
  };
  const std::string type = TypeName(".jpg", "JPG");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string path = File("k" + std::to_string(n++) + ".jpg");
    ASSERT_TRUE(qon_test::MakeJpeg(path, 61 + n, 37, c.options, c.exif));
    // The peers first: the fixture is what the case says.
    const std::string size = Exiftool("T -ImageSize -YCbCrSubSampling -EncodingProcess", path);
    const std::string magick = Identify("%w %h %[jpeg:sampling-factor] %[interlace]", path);
    const std::string coding = c.progressive ? "Progressive DCT, Huffman coding" : "Baseline DCT, Huffman coding";
    ASSERT_NE(size.find(std::string("\t") + c.exiftoolSampling + "\t" + coding), std::string::npos) << size;
    ASSERT_NE(magick.find(std::string(" ") + c.identifySampling + (c.progressive ? " JPEG" : " None")),
              std::string::npos)
        << magick;
    const QonZPoint probed = ProbeImageFile(path, nullptr, &readers_, &devices_);
    EXPECT_EQ(size.substr(0, size.find('\t')), std::to_string(probed.x) + "x" + std::to_string(probed.y));
    EXPECT_EQ(magick.substr(0, magick.find(' ', magick.find(' ') + 1)),
              std::to_string(probed.x) + " " + std::to_string(probed.y));

    QonNFileData record;
    record.path = path;
    EXPECT_EQ(GetKindText(&record, &readers_, &devices_, true, nullptr), type + c.detail);
    EXPECT_EQ(record.kindText, type + c.detail);
    EXPECT_EQ(record.isImage, 1);
    EXPECT_EQ(record.hasExif, c.exif ? 1 : 0);
    EXPECT_EQ(record.hasThumbnail, 0) << "cjpeg writes no thumbnail";
  }
}

// An image without Exif for which the reader offers a quick picture gets
// "+ｻﾑﾈｲﾙ"; a non-image file its kind by extension; folders and drives.
TEST_F(QonNFileProbe, KindTextsOfOtherItems) {
  const std::string bmp = File("a.bmp"), text = File("notes.xyz"), folder = File("sub");
  ASSERT_TRUE(Sh("convert -size 9x5 xc:red BMP3:" + bmp));
  ASSERT_TRUE(qon_test::WriteFile(text, "text"));
  QonNFileData image;
  image.path = bmp;
  EXPECT_EQ(GetKindText(&image, &readers_, &devices_, false, nullptr), TypeName(".bmp", "BMP") + "+ｻﾑﾈｲﾙ");
  EXPECT_TRUE(image.kindText.empty()) << "not stored";
  QonNFileData other;
  other.path = text;
  EXPECT_EQ(GetKindText(&other, &readers_, &devices_, false, nullptr), TypeName(".xyz", "XYZ ﾌｧｲﾙ"));
  QonNFileData dir, drive;
  dir.path = drive.path = folder;
  dir.isImage = drive.isImage = 0;
  dir.flags = kQonNFileFolder;
  drive.flags = kQonNFileFolder | kQonNFileDrive;
  EXPECT_EQ(GetKindText(&dir, &readers_, &devices_, false, nullptr), "ﾌｫﾙﾀﾞ");
  EXPECT_EQ(GetKindText(&drive, &readers_, &devices_, false, nullptr), "ﾄﾞﾗｲﾌﾞ");
  EXPECT_EQ(GetKindText(nullptr, &readers_, &devices_, false, nullptr), "");
}

// An Exif thumbnail (put in by exiftool) counts as a quick thumbnail; with
// Exif present the kind text carries no "+ｻﾑﾈｲﾙ".
TEST_F(QonNFileProbe, ExifThumbnailIsAQuickThumbnail) {
  const std::string with = File("with.jpg"), without = File("without.jpg"), thumb = File("thumb.jpg");
  ASSERT_TRUE(qon_test::MakeJpeg(with, 64, 48, "-sample 2x2", true));
  ASSERT_TRUE(qon_test::MakeJpeg(without, 64, 48, "-sample 2x2", true));
  ASSERT_TRUE(qon_test::MakeJpeg(thumb, 16, 12, "", false));
  ASSERT_TRUE(Sh("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' " + with));
  ASSERT_FALSE(Exiftool("ThumbnailLength", with).empty());
  EXPECT_TRUE(HasEmbeddedThumbnail(with, &readers_, &devices_, nullptr));
  EXPECT_FALSE(HasEmbeddedThumbnail(without, &readers_, &devices_, nullptr));
  QonNFileData record;
  record.path = with;
  ASSERT_EQ(record.ReadExif(nullptr, 0), 1);
  EXPECT_EQ(record.hasThumbnail, 1);
  EXPECT_EQ(GetKindText(&record, &readers_, &devices_, false, nullptr), TypeName(".jpg", "JPG") + "(Exif 4:2:0)");
}

TEST_F(QonNFileProbe, TiffAndBmpSizesFromTheirHeadersOnly) {
  struct Case {
    const char* name;
    const char* form;
  };
  for (const Case& c : {Case{"a.tif", "TIFF:"}, Case{"b.tiff", "-compress lzw TIFF:"}, Case{"c.bmp", "BMP3:"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name);
    ASSERT_TRUE(Sh("convert -size 37x23 plasma: " + std::string(c.form) + path));
    const QonZPoint size = ProbeImageFile(path, nullptr, &readers_, &devices_);
    if (std::string(c.name).find(".tif") != std::string::npos) {
      const std::string info = qon_test::OutputAnyStatus("tiffinfo " + path);
      EXPECT_NE(info.find("Image Width: " + std::to_string(size.x) + " Image Length: " + std::to_string(size.y)),
                std::string::npos)
          << info;
    }
    EXPECT_EQ(std::to_string(size.x) + " " + std::to_string(size.y), Identify("%w %h", path));
  }
  // A BMP whose header does not read gives (0, 0), even when the bytes are
  // a picture another reader would take.
  const std::string broken = File("broken.bmp"), png = File("p.png"), disguised = File("png.bmp");
  ASSERT_TRUE(qon_test::WriteFile(broken, std::string("BM\x10\0\0\0garbage", 13)));
  ASSERT_TRUE(Sh("convert -size 8x8 xc:blue " + png + " && cp " + png + " " + disguised));
  for (const std::string& p : {broken, disguised}) {
    const QonZPoint size = ProbeImageFile(p, nullptr, &readers_, &devices_);
    EXPECT_EQ(size.x, 0) << p;
    EXPECT_EQ(size.y, 0) << p;
  }
  EXPECT_EQ(ProbeImageFile(File("missing.jpg"), nullptr, &readers_, &devices_).x, 0);
}

// A file with capitals in its name opens by that name.
TEST_F(QonNFileProbe, NameWithCapitalsOpens) {
  const std::string path = File("IMG_0001.JPG");
  ASSERT_TRUE(qon_test::MakeJpeg(path, 40, 30, "-sample 2x2", true));
  const QonZPoint size = ProbeImageFile(path, nullptr, &readers_, &devices_);
  EXPECT_EQ(size.x, 40);
  EXPECT_EQ(size.y, 30);
  std::unique_ptr<QonZTiffExif> exif(ReadImageMetadata(path, nullptr, false));
  ASSERT_NE(exif, nullptr);
  QonZStringEx2 model;
  ASSERT_EQ(exif->GetModelText(&model, 0), 0);
  EXPECT_STREQ(model.GetString(), Exiftool("Model", path).c_str());
  // Through the block cache the same tags come.
  std::unique_ptr<QonZTiffExif> cached(ReadImageMetadata(path, nullptr, true));
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->GetIfdTagCount(0), exif->GetIfdTagCount(0));
}

// A scrambled copy of photo.jpg: its name, size, time and coding come from
// its information item, read with the access text only.
TEST_F(QonNFileProbe, ScrambledFileAnswersFromItsItem) {
  const std::string plain = File("photo.jpg"), scrambled = File("photo.jpg.$QONS1");
  ASSERT_TRUE(qon_test::MakeJpeg(plain, 50, 20, "-sample 2x1", false));
  QonNScrambledItem item;
  item.width = 4000;
  item.height = 3000;
  item.time = 1234567890;
  item.codingFlags = kQonNJpegProgressive | 6;
  uint8_t bytes[kQonNScrambledItemSize];
  EncodeScrambledItem(item, bytes);
  {
    QonZScrambleKey key;
    SetHashedName(&key, "open sesame");
    QonZBuffer<uint8_t> extra;
    ASSERT_NE(extra.Alloc(kQonNScrambledItemSize, true), nullptr);
    std::memcpy(extra.GetData(), bytes, sizeof bytes);
    QonZStorageFile source(plain.c_str()), destination(scrambled.c_str());
    ASSERT_EQ(source.Open(QON_FILE_READ), 0);
    ASSERT_EQ(destination.Create(QON_FILE_WRITE), 0);
    ASSERT_EQ(ConvertScrambledFile(key, &source, &destination, 1, &extra, nullptr, 0), 0);
  }
  int32_t kind = -1;
  EXPECT_EQ(GetUnscrambledName(scrambled, &kind), plain);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(GetUnscrambledName(plain, &kind), plain);
  EXPECT_EQ(kind, 0);

  const QonZPoint size = ProbeImageFile(scrambled, "open sesame", &readers_, &devices_);
  EXPECT_EQ(size.x, 4000);
  EXPECT_EQ(size.y, 3000);
  for (const char* wrong : {"wrong", ""}) {
    EXPECT_EQ(ProbeImageFile(scrambled, wrong, &readers_, &devices_).x, 0) << wrong;
  }
  EXPECT_EQ(ProbeImageFile(scrambled, nullptr, &readers_, &devices_).x, 0);
  QonNFileStatus status;
  ASSERT_TRUE(GetFileStatusEx(scrambled, &status, "open sesame"));
  EXPECT_EQ(status.writeTime, 1234567890);
  EXPECT_EQ(status.creationTime, 1234567890);
  ASSERT_TRUE(GetFileStatusEx(scrambled, &status, nullptr));
  EXPECT_NE(status.writeTime, 1234567890);

  QonNFileData record;
  record.path = scrambled;
  const std::string text = GetKindText(&record, &readers_, &devices_, false, "open sesame");
  EXPECT_EQ(text, TypeName(".jpg", "JPG") + "(ﾌﾟﾛｸﾞﾚｯｼﾌﾞ 4:4:4)");
  EXPECT_EQ(text.find("ｻﾑﾈｲﾙ"), std::string::npos);
  EXPECT_EQ(record.isImage, 1);
  EXPECT_EQ(record.hasThumbnail, 0);
}

// Raw files of the corpus: the size their maker notes give is exiftool's.
TEST_F(QonNFileProbe, CorpusRawSizesFromTheirMakerNotes) {
  int seen = 0;
  for (const char* name : {"CRW/digicam_corpus_G2_CRW_0313.CRW", "NEF/immich-edit_Nikon_D2H_lossy.nef"}) {
    const std::string path = std::string(QON_TEST_CORPUS_DIR) + "/" + name;
    if (!Sh("test -r '" + path + "'")) continue;
    ++seen;
    SCOPED_TRACE(name);
    std::unique_ptr<QonZTiffExif> exif(ReadImageMetadata(path, nullptr, false));
    ASSERT_NE(exif, nullptr);
    const QonZPoint size = GetImageSize(exif.get());
    EXPECT_EQ(std::to_string(size.x) + "x" + std::to_string(size.y), Exiftool("ImageSize", path));
  }
  if (seen == 0) GTEST_SKIP() << "corpus missing";
}

TEST_F(QonNFileProbe, ExifSizeSteps) {
  EXPECT_EQ(GetImageSize(nullptr).x, -1);
  QonZTiffExif empty;
  EXPECT_EQ(GetImageSize(&empty).x, -1);
  // The main directory's size when nothing else is recorded.
  const std::string tif = File("m.tif");
  ASSERT_TRUE(Sh("convert -size 33x17 xc:green TIFF:" + tif));
  std::unique_ptr<QonZTiffExif> exif(ReadImageMetadata(tif, nullptr, false));
  ASSERT_NE(exif, nullptr);
  EXPECT_EQ(GetImageSize(exif.get()).x, 33);
  EXPECT_EQ(GetImageSize(exif.get()).y, 17);
  // A record not known as an image has no size; one that is takes the
  // probe's and keeps it as its rectangle.
  QonNFileData record;
  record.path = tif;
  EXPECT_EQ(GetRecordImageSize(&record, &readers_, &devices_, true, nullptr).x, 0);
  record.isImage = 1;
  const QonZPoint size = GetRecordImageSize(&record, &readers_, &devices_, true, nullptr);
  EXPECT_EQ(size.x, 33);
  EXPECT_EQ(record.imageRect, QonZRect(0, 0, 33, 17));
}

// The maker-specific sizes on files an independent TIFF writer makes: the
// largest sub-image of a raw-style file (twice as high for the camera whose
// raw pixels are twice as high as wide) and the output size a maker note
// records, each against exiftool; a maker note with only one of the two
// leaves the main image's size, tiffinfo's.
TEST_F(QonNFileProbe, MakerSpecificSizesAgreeWithExiftool) {
  struct Case {
    const char* name;
    const char* job;  // the writer's job after its kind and path
    const char* widthTag;
    const char* heightTag;
    int32_t heightFactor;
    int32_t makerCode;
  } cases[] = {
      {"doubled.nef", "nef {} 'NIKON D1X' 240 160", "SubIFD:ImageWidth", "SubIFD:ImageHeight", 2, 50},
      {"plain.nef", "nef {} 'NIKON D70' 240 160", "SubIFD:ImageWidth", "SubIFD:ImageHeight", 1, 50},
      {"note.tif", "olympus {} 2560 1920", "Olympus:OlympusImageWidth", "Olympus:OlympusImageHeight", 1, 20},
      {"half-note.tif", "olympus {} 2560 0", "IFD0:ImageWidth", "IFD0:ImageHeight", 1, 20},
  };
  std::string writer = QON_TEST_PYTHON " '" QON_BROWSER_SOURCE_DIR "/tests/maker_note_tiffs.py'";
  for (const Case& c : cases) {
    std::string job = c.job;
    job.replace(job.find("{}"), 2, "'" + File(c.name) + "'");
    writer += " " + job;
  }
  ASSERT_TRUE(Sh(writer));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name);
    std::unique_ptr<QonZTiffExif> exif(ReadImageMetadata(path, nullptr, false));
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->GetMakerCode(), c.makerCode);
    const QonZPoint size = GetImageSize(exif.get());
    const std::string both = qon_test::OutputAnyStatus(std::string("exiftool -s3 -") + c.widthTag + " -" +
                                                       c.heightTag + " '" + path + "'");
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(both.c_str(), "%d %d", &width, &height), 2) << both;
    EXPECT_EQ(size.x, width);
    EXPECT_EQ(size.y, height * c.heightFactor);
  }
  // tiffinfo reads the main image of the half note as the probe does.
  const std::string info = qon_test::OutputAnyStatus("tiffinfo '" + File("half-note.tif") + "'");
  EXPECT_NE(info.find("Image Width: 64 Image Length: 48"), std::string::npos) << info;
}

TEST_F(QonNFileProbe, SamplingTextsOfComponentRatios) {
  struct Case {
    int32_t colour, a, b, c;
    bool exif;
    const char* text;
  };
  for (const Case& c : {Case{1, 1, 2, 2, false, "4:2:2"}, Case{1, 1, 4, 4, true, "4:2:0"},
                        Case{1, 1, 4, 4, false, "4:1:1"}, Case{1, 1, 1, 1, true, "4:4:4"},
                        Case{0, 1, 1, 1, false, ""}, Case{1, 1, 0, 1, false, ""}, Case{1, 1, 3, 3, false, ""}}) {
    const int32_t pixels[3] = {c.a, c.b, c.c};
    EXPECT_EQ(JpegSamplingText(c.colour, pixels, c.exif), c.text) << c.a << c.b << c.c << c.exif;
  }
}

}  // namespace
