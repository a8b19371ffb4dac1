// The TIFF/Exif object against independent tools: JPEG and TIFF files made
// by ImageMagick and tagged by exiftool read alike through our reader and
// `exiftool -j -n`; Exif blocks we write parse in exiftool without
// warnings; the in-place orientation rewrite changes only the value bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The read test embeds this installed profile in its files. It skips when the profile cannot be
// opened, and later asserts that the embedded copy exceeds 65533 bytes, the most one JPEG segment
// holds after its two length bytes.
const char* kBigIcc = "/usr/share/color/icc/ITULab.icc";

// Returns what the command prints to standard output, raw bytes and zeros included. The exit
// status is dropped, and error output is seen only when the command itself redirects it with 2>&1.
// A pipe that cannot be opened gives an empty string.
std::string Shell(const std::string& command) {
  std::string out;
  // The deleter closes the pipe and waits for the command on every return path; unique_ptr does
  // not call it for a null pointer.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

bool HaveTools() {
  // Other programs are also named convert, so its version text must mention ImageMagick. The shell
  // returns 0 only when exiftool is found and the grep at the end of the pipeline matches.
  return std::system("command -v exiftool >/dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick") ==
         0;
}

// A file that cannot be opened gives an empty vector, because the stream iterator then equals the
// end iterator at once.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Replaces the whole file. The stream's destructor flushes and closes it before the function
// returns, so a tool started afterwards reads the new bytes.
void WriteAll(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A JPEG made by ImageMagick without metadata, with the Exif block as its
// first segment; false when the block does not fit one segment.
bool WriteJpegWithExif(const std::string& path, const QonZBuffer<uint8_t>& block) {
  // The segment length counts its own two bytes and the six bytes of "Exif" with two zeros, but
  // not the FF E1 marker. A block of 100 bytes gives 108, stored high byte first as 00 6C.
  size_t len = size_t(block.GetCount()) + 8;
  // The length field has 16 bits, so the largest block that fits is 65527 bytes (65527 + 8 =
  // 65535). The size is tested first, so a block that is too large leaves no file behind.
  if (len > 65535 || std::system(("convert -size 32x24 xc:gray -strip " + path).c_str()) != 0) return false;
  std::vector<uint8_t> jpeg = ReadAll(path), app1 = {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len), 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), block.GetData(), block.GetData() + block.GetCount());
  // The first two bytes are the start-of-image marker, which has to stay in front; the new segment
  // goes directly after it.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  WriteAll(path, jpeg);
  return true;
}

// The value of "Key" in exiftool's JSON, unquoted; empty when absent.
std::string JsonValue(const std::string& json, const std::string& key) {
  std::smatch m;
  // Group 1 is the whole value and group 2 the text inside quotes, so "Make": "QonCam" gives
  // QonCam and "Orientation": 6 gives 6 through the bare alternative. The key enters the pattern
  // unescaped and must hold no regex characters. The first match wins, and a quoted empty value
  // looks the same as an absent key.
  std::regex re("\"" + key + "\": (\"([^\"]*)\"|[^,\\n]+)");
  if (!std::regex_search(json, m, re)) return "";
  return m[2].matched ? m[2].str() : m[1].str();
}

// Data of IPTC dataset 2:ds, or empty.
std::string IptcDataset(const QonZBuffer<uint8_t>* iptc, int ds) {
  if (iptc == nullptr) return "";
  const uint8_t* p = iptc->GetData();
  int32_t n = iptc->GetCount();
  // Each dataset is the byte 1C, a record number, a dataset number, a length of two bytes with the
  // high byte first, and the data. 1C 02 05 00 07 followed by "Harbour" moves the position by 5 +
  // 7 = 12. The walk ends at the first byte that is not 1C or when fewer than five bytes remain.
  for (int32_t at = 0; at + 5 <= n && p[at] == 0x1C;) {
    int32_t len = p[at + 3] << 8 | p[at + 4];
    // A length that runs past the buffer ends the search, so the string below is built only from
    // bytes inside it. When a dataset is repeated, the first one is returned.
    if (at + 5 + len > n) break;
    if (p[at + 1] == 2 && p[at + 2] == ds) return std::string(reinterpret_cast<const char*>(p + at + 5), len);
    at += 5 + len;
  }
  return "";
}

// One file format of the read test. The extension makes convert choose the format, and the name
// becomes the test's suffix, so it may hold only letters, digits and underscores.
struct Fixture {
  const char* name;
  const char* extension;
  bool thumbnail;
};

// Carries only the parameter; each test makes its own folder and files, so the cases share no
// state.
class TiffExifTools : public ::testing::TestWithParam<Fixture> {};

// Make, Model, Orientation, GPS, exposure, ICC over several APP2 segments,
// IPTC in APP13 or tag 33723 and the IFD1 thumbnail read as exiftool reads them.
TEST_P(TiffExifTools, ReadsWhatExiftoolReads) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  if (!std::ifstream(kBigIcc)) QON_SKIP_WITHOUT_TOOL("a large ICC profile", "icc-profiles-free");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const Fixture& fx = GetParam();
  std::string file = dir.Path() + "/a." + fx.extension, thumb = dir.Path() + "/t.jpg";
  // The # after a tag name makes exiftool take the raw number instead of its descriptive text. The
  // quotes around the <= arguments keep the shell from treating < as a redirection; exiftool
  // itself reads the value from the named file.
  std::string tags =
      " -Make=QonCam -Model='Model Z' -Orientation#=6 -ExposureTime=0.004 -FNumber=5.6 -ISO=400"
      " -GPSLatitude=35.658 -GPSLatitudeRef=S -GPSLongitude=139.7 -GPSLongitudeRef=E"
      " -IPTC:ObjectName=Harbour -IPTC:Keywords=boats '-ICC_Profile<=" +
      std::string(kBigIcc) + "'";
  if (fx.thumbnail) tags += " '-ThumbnailImage<=" + thumb + "'";
  // The commands are chained with && because exiftool needs both the picture and the thumbnail
  // file to exist, and a failure in any step gives a nonzero status.
  ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue " + file + " && convert -size 16x12 xc:green " +
                         thumb + " && exiftool -q -overwrite_original" + tags + " " + file)
                            .c_str()),
            0);
  // With -n exiftool prints plain numbers, such as 6 for the orientation, which the conversions
  // below can parse.
  std::string json = Shell("exiftool -j -n " + file);

  QonZTiffExif exif;
  exif.SetReadOption(true);
  ASSERT_EQ(exif.ReadFromFile(file.c_str()), 0);
  QonZStringEx2 s;
  ASSERT_EQ(exif.GetMakeText(&s, 0), 0);
  EXPECT_STREQ(s.GetString(), JsonValue(json, "Make").c_str());
  ASSERT_EQ(exif.GetModelText(&s, 0), 0);
  EXPECT_STREQ(s.GetString(), JsonValue(json, "Model").c_str());
  // JsonValue gives an empty string for a tag exiftool does not list, and stoi and stod throw on
  // it, so a missing tag cannot pass as zero.
  EXPECT_EQ(exif.GetOrientation(0), std::stoi(JsonValue(json, "Orientation")));
  EXPECT_DOUBLE_EQ(exif.GetExposureTime(), std::stod(JsonValue(json, "ExposureTime")));
  EXPECT_DOUBLE_EQ(exif.GetFNumber(), std::stod(JsonValue(json, "FNumber")));
  EXPECT_EQ(exif.GetIsoSpeedRatings(), std::stoi(JsonValue(json, "ISO")));
  double d, m, sec;
  ASSERT_EQ(exif.GetGpsLatitude(&d, &m, &sec), 0);
  // South is reference 1 and turns the sum negative, as in exiftool's signed value: 35 degrees, 39
  // minutes and 28.8 seconds give -(35 + 0.65 + 0.008) = -35.658. The tolerance allows for the
  // rounding of the stored rationals.
  EXPECT_NEAR((exif.GetGpsLatitudeRef() == 1 ? -1 : 1) * (d + m / 60 + sec / 3600),
              std::stod(JsonValue(json, "GPSLatitude")), 1e-6);
  ASSERT_EQ(exif.GetGpsLongitude(&d, &m, &sec), 0);
  EXPECT_NEAR(d + m / 60 + sec / 3600, std::stod(JsonValue(json, "GPSLongitude")), 1e-6);
  EXPECT_EQ(exif.GetGpsLongitudeRef(), 0);

  std::string icc = Shell("exiftool -b -ICC_Profile " + file);
  // Without this check a smaller installed profile would fit one segment, and the JPEG case would
  // no longer test the joining of segments.
  ASSERT_GT(icc.size(), 65533u) << "the profile must need several segments";
  ASSERT_NE(exif.GetIccProfile(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(exif.GetIccProfile()->GetData()), exif.GetIccProfile()->GetCount()),
            icc);
  // Datasets 5 and 25 of record 2 are the object name and the keywords. The file carries a single
  // keyword because exiftool prints several as a JSON array, which JsonValue does not unpack.
  EXPECT_EQ(IptcDataset(exif.GetIptcData(), 5), JsonValue(json, "ObjectName"));
  EXPECT_EQ(IptcDataset(exif.GetIptcData(), 25), JsonValue(json, "Keywords"));

  if (fx.thumbnail) {
    QonZBuffer<uint8_t> t;
    ASSERT_TRUE(exif.HasJpegThumbnail());
    ASSERT_EQ(exif.GetThumbnailData(&t), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.GetData()), t.GetCount()),
              Shell("exiftool -b -ThumbnailImage " + file));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TiffExifTools,
                         ::testing::Values(Fixture{"Jpeg", "jpg", true}, Fixture{"Tiff", "tif", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Exif block of a read file, written back into a JPEG's APP1, parses in
// exiftool without warnings and keeps its tags and thumbnail.
TEST(TiffExifToolsWrite, ExifBlockParsesWithoutWarnings) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string src = dir.Path() + "/s.jpg", thumb = dir.Path() + "/t.jpg", out = dir.Path() + "/o.jpg";
  // The long tag list gives the source what exiftool's validation expects of an Exif block, so
  // that the source itself can pass the check further down.
  ASSERT_EQ(std::system(("convert -size 32x24 xc:gray " + src + " && convert -size 16x12 xc:green " + thumb +
                         " && exiftool -q -overwrite_original -Make=QonCam -Model=Z -Orientation#=3 -FNumber=4"
                         " -GPSLatitude=10 -GPSLatitudeRef=N -InteropIndex=R98 -ExifImageWidth=32 -ExifImageHeight=24"
                         " -ExifVersion=0232 '-ComponentsConfiguration#=1 2 3 0' -FlashpixVersion=0100"
                         " -ColorSpace#=1 -YCbCrPositioning#=1 -XResolution=72 -YResolution=72 -ResolutionUnit#=2"
                         " -GPSVersionID=2.3.0.0 -InteropVersion=0100 '-ThumbnailImage<=" +
                         thumb + "' " + src)
                            .c_str()),
            0);
  QonZTiffExif exif;
  exif.SetReadOption(true);
  ASSERT_EQ(exif.ReadFromFile(src.c_str()), 0);
  exif.SetBigEndian(false);
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(exif.WriteToMemory(&block), 0);
  // The size computed by the layout step must equal the number of bytes written; the TIFF output
  // test relies on the same equality to place its strips.
  EXPECT_EQ(exif.PrepareIFDs(), block.GetCount());

  ASSERT_TRUE(WriteJpegWithExif(out, block));

  // The source has to validate first; otherwise a warning about the output might come from the
  // input tags and not from the writing.
  ASSERT_EQ(JsonValue(Shell("exiftool -j -validate -warning -a " + src), "Validate"), "OK");
  std::string validate = Shell("exiftool -j -validate -warning -a " + out);
  EXPECT_EQ(JsonValue(validate, "Validate"), "OK") << validate;
  std::string json = Shell("exiftool -j -n " + out);
  EXPECT_EQ(JsonValue(json, "Make"), "QonCam");
  EXPECT_EQ(JsonValue(json, "Orientation"), "3");
  EXPECT_EQ(JsonValue(json, "InteropIndex"), "R98");
  EXPECT_EQ(Shell("exiftool -b -ThumbnailImage " + out), Shell("exiftool -b -ThumbnailImage " + src));
  // exiv2 is an extra check here and its absence does not skip the test. Its error output is
  // merged into the text because the search for "Warning" has to cover both streams.
  if (std::system("command -v exiv2 >/dev/null 2>&1") == 0) {
    std::string e = Shell("exiv2 -pa " + out + " 2>&1");
    EXPECT_EQ(e.find("Warning"), std::string::npos) << e;
    EXPECT_NE(e.find("QonCam"), std::string::npos) << e;
  }
}

// The orientation rewrite composes 6 with 6 into 3 and touches only the
// value bytes of the stored tag; a failed check writes nothing.
TEST(TiffExifToolsWrite, OrientationRewriteChangesOnlyValueBytes) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // The two formats differ in where the TIFF header lies: at byte 0 of a TIFF, but inside a
  // segment of a JPEG, so the second one needs the header offset added.
  for (const char* ext : {"jpg", "tif"}) {
    std::string file = dir.Path() + "/r." + ext;
    ASSERT_EQ(std::system(("convert -size 20x10 xc:white " + file +
                           " && exiftool -q -overwrite_original -Orientation#=6 -Make=M " + file)
                              .c_str()),
              0);
    // Taken after tagging but before any rewrite, so the comparison below also covers the refused
    // attempt.
    std::vector<uint8_t> before = ReadAll(file);
    QonZStorageFile storage(file.c_str());
    ASSERT_EQ(storage.Open(QON_FILE_READ_WRITE), 0);
    QonZTiffExif exif;
    ASSERT_EQ(exif.ReadFrom(&storage), 0);
    QonZTiffExifTag wrong;
    wrong.SetLong(274, 3);  // LONG where SHORT is stored: refused
    EXPECT_EQ(exif.RewriteIfdTagInStorage(&storage, wrong, 0), -1);
    int32_t written = 0;
    // Orientation 6 is a quarter turn and two of them make a half turn, which is 3. A result of 6
    // would mean that the stored value had been replaced and not combined.
    ASSERT_EQ(exif.WriteOrientationToStorage(&storage, 6, true, &written), 0);
    // The file is closed before it is read again through a separate stream, so that the written
    // bytes have reached it.
    storage.Close();
    EXPECT_EQ(written, 3);
    EXPECT_EQ(exif.GetOrientation(0), 3);
    std::vector<uint8_t> after = ReadAll(file);
    ASSERT_EQ(after.size(), before.size());
    QonZTiffExifTag stored;
    ASSERT_EQ(exif.GetIfdTag(&stored, 0, 274, nullptr), 0);
    // Value offsets count from the TIFF header, and a single SHORT lies inside its IFD entry. With
    // an IFD at 8 and the tag in its first entry, the offset would be 8 + 2 + 8 = 18; behind a
    // header at byte 12 the value would fill bytes 30 and 31 of the file.
    size_t at = exif.GetTiffHeaderOffset() + stored.GetValueOffset();
    for (size_t k = 0; k < after.size(); ++k)
      if (k != at && k != at + 1) {
        ASSERT_EQ(after[k], before[k]) << ext << " byte " << k;
      }
    // The loop passes over the two value bytes, so it would also accept a file that was never
    // changed; this check rules that out.
    EXPECT_NE(after, before);
    EXPECT_EQ(JsonValue(Shell("exiftool -j -n -Orientation " + file), "Orientation"), "3") << ext;
  }
}

// Pixels of a binary PPM made by ImageMagick; empty on a parse failure.
std::vector<uint8_t> PpmPixels(const std::vector<uint8_t>& ppm, int32_t* w, int32_t* h) {
  int maxval = 0, used = 0;
  // %n stores how many characters were read and does not count in sscanf's result, hence 3. A
  // header of "P6", "20 6" and "255" on separate lines gives 11, and the one whitespace byte after
  // the maximum puts the first pixel at 12.
  if (std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", w, h, &maxval, &used) != 3 ||
      maxval != 255)
    return {};
  size_t n = size_t(*w) * size_t(*h) * 3, at = size_t(used) + 1;
  if (at + n > ppm.size()) return {};
  return std::vector<uint8_t>(ppm.begin() + std::ptrdiff_t(at), ppm.begin() + std::ptrdiff_t(at + n));
}

// A TIFF written from the TIFF output IFDs followed by its strips is clean
// for libtiff and exiftool and holds the source pixels; the JPEG output's
// Exif block validates in a JPEG.
TEST(TiffExifToolsWrite, OutputsValidate) {
  if (!HaveTools() || std::system("command -v tiffinfo >/dev/null 2>&1") != 0)
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or tiffinfo", "libimage-exiftool-perl imagemagick libtiff-tools");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string src = dir.Path() + "/s.jpg", ppm = dir.Path() + "/p.ppm", tif = dir.Path() + "/o.tif",
              jpg = dir.Path() + "/o.jpg";
  // The PPM is kept as the lossless reference for the pixels, while the JPEG made from it serves
  // only as the source of the tags.
  ASSERT_EQ(std::system(("convert -size 20x6 gradient:red-blue -depth 8 " + ppm + " && convert " + ppm + " " + src +
                         " && exiftool -q -overwrite_original -Make=QonCam -Model=Z -Orientation#=6 -FNumber=4"
                         " -ISO=100 " +
                         src)
                            .c_str()),
            0);
  int32_t w = 0, h = 0;
  std::vector<uint8_t> pixels = PpmPixels(ReadAll(ppm), &w, &h);
  ASSERT_EQ(pixels.size(), 20u * 6 * 3);
  QonZTiffExif source;
  ASSERT_EQ(source.ReadFromFile(src.c_str()), 0);

  for (bool exifConformant : {false, true}) {
    std::unique_ptr<QonZTiffExif> out(source.CreateTiffOutputExif(w, h, 8, 3, nullptr, nullptr, 300, 300, 0, 0,
                                                                  nullptr, false, exifConformant, false, 0x221));
    ASSERT_TRUE(out);
    // The strip offsets depend on the size of the IFD block, so the layout is computed before they
    // are read.
    int32_t size = out->PrepareIFDs();
    QonZBuffer<uint32_t> strips;
    ASSERT_EQ(out->GetStripOffsets(&strips, 0), 0);
    ASSERT_EQ(strips.GetCount(), h);
    // There is one strip per row and the pixels follow the IFDs directly, so strip 1 starts one
    // row of 3 * 20 = 60 bytes after the end of the block.
    EXPECT_EQ(int64_t{*strips.At(1)}, int64_t{size} + 3 * w);
    // Both passes write to the same path; removing the file keeps the first pass's output out of
    // the second.
    std::remove(tif.c_str());
    {
      QonZStorageFile file(tif.c_str());
      ASSERT_EQ(file.Create(QON_FILE_READ_WRITE), 0);
      ASSERT_EQ(out->WriteTo(&file), 0);
      // The write position must be exactly the computed size, because the pixels are written from
      // there and strip 0 is declared to start there.
      ASSERT_EQ(QonZStorageTell(&file), size);
      ASSERT_EQ(QonZStorageWriteExact(&file, pixels.data(), int32_t(pixels.size())), 0);
      file.Close();
    }
    // The order of the redirections matters: error output goes to the pipe first, then normal
    // output is discarded. The text therefore holds only the complaints of libtiff, which -D also
    // makes decode the image data.
    std::string info = Shell("tiffinfo -D " + tif + " 2>&1 >/dev/null");
    EXPECT_EQ(info, "") << info;
    // Without the conformance flag the source's Exif IFD stays as it was.
    std::string validate = Shell("exiftool -validate -warning -a " + tif);
    if (exifConformant) {
      EXPECT_NE(validate.find(": OK"), std::string::npos) << validate;
    }
    // compare prints its metric on error output; AE counts the pixels that differ, so "0" means
    // that the pictures are identical.
    EXPECT_EQ(Shell("compare -metric AE " + ppm + " " + tif + " null: 2>&1"), "0") << exifConformant;
    EXPECT_EQ(JsonValue(Shell("exiftool -j -n " + tif), "Make"), "QonCam");
  }

  std::unique_ptr<QonZTiffExif> out(
      source.CreateJpegOutputExif(w, h, 72, 72, 0, 0, nullptr, false, true, false, 1, 0x230));
  ASSERT_TRUE(out);
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(out->WriteToMemory(&block), 0);
  ASSERT_TRUE(WriteJpegWithExif(jpg, block));
  std::string validate = Shell("exiftool -j -validate -warning -a " + jpg);
  EXPECT_EQ(JsonValue(validate, "Validate"), "OK") << validate;
  std::string json = Shell("exiftool -j -n " + jpg);
  // The command that tagged the source set neither ExifImageWidth nor InteropIndex, so creating
  // the output has to supply them, while the orientation is carried over from the source.
  EXPECT_EQ(JsonValue(json, "ExifImageWidth"), "20");
  EXPECT_EQ(JsonValue(json, "InteropIndex"), "R98");
  EXPECT_EQ(JsonValue(json, "Orientation"), "6");
}

// A raw file's metadata as the readers hold it (tiles, mosaic, levels and
// calibration in IFD0, the shot's time in IFD0 as TIFF/EP keeps it) gives
// outputs that carry none of the raw's storage tags, name the camera and
// the shot's time only where the source does, and keep the camera's name
// texts; exiftool reads the written files and exiv2 reads them without
// complaint.
TEST(TiffExifToolsWrite, OutputsOfARawSourceTellOnlyTheShot) {
  if (!HaveTools() || std::system("command -v exiv2 >/dev/null 2>&1") != 0)
    QON_SKIP_WITHOUT_TOOL("exiftool, ImageMagick or exiv2", "libimage-exiftool-perl imagemagick exiv2");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* name;
    const char* make;       // null: none
    const char* ifd0Date;   // the shot's time in IFD0; null: none
    const char* exifDate;   // the same in the Exif IFD; null: none
    const char* expected;   // ExifIFD:DateTimeOriginal of the outputs; "" none
  };
  // The three cases cover a source without maker or time, a time only in IFD0 that has to move to
  // the Exif IFD, and two different times, of which the one in the Exif IFD wins.
  const Case cases[] = {
      {"dng", nullptr, nullptr, nullptr, ""},
      {"tiffep", "NIKON CORPORATION", "2005:09:24 13:23:28", nullptr, "2005:09:24 13:23:28"},
      {"both", "Canon", "2001:01:01 00:00:00", "2005:09:24 13:23:28", "2005:09:24 13:23:28"},
  };
  // These are exiftool's names for tags set by number below, and none of them may appear in an
  // output.
  const char* const storage[] = {"TileWidth",   "TileLength",  "TileOffsets",  "TileByteCounts",
                                 "CFARepeatPatternDim", "CFAPattern2", "DNGVersion", "LinearizationTable",
                                 "BlackLevel",  "WhiteLevel",  "ColorMatrix1", "AsShotNeutral",
                                 "BaselineExposure", "CameraSerialNumber", "TIFF-EPStandardID"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZTiffExif source;
    source.InsertIfd(QonZTiffExifIFD(), -1);
    QonZTiffExifTag t;
    // The setter in the argument has already filled t when the body runs, so each call checks the
    // setter's status and then stores that tag in IFD0. This lets one tag object serve for all of
    // them.
    auto main = [&](int16_t built) { ASSERT_EQ(built, 0); ASSERT_EQ(source.SetIfdTag(t, 0), 0); };
    const uint32_t tiles[2] = {1000, 2000};
    const uint16_t two[2] = {2, 2};
    const uint8_t pattern[4] = {1, 2, 0, 1}, version[4] = {1, 2, 0, 0};
    const uint16_t table[4] = {0, 100, 200, 300};
    main(t.SetLong(322, 16));
    main(t.SetLong(323, 16));
    main(t.SetLongArray(324, tiles, 2));
    main(t.SetLongArray(325, tiles, 2));
    main(t.SetShortArray(33421, two, 2));
    main(t.SetByteArray(33422, pattern, 4));
    main(t.SetByteArray(37398, version, 4));
    main(t.SetByteArray(50706, version, 4));
    // Unlike the tags around it, this camera name has to reach the outputs.
    main(t.SetAscii(50708, "QonCam Cinema"));
    main(t.SetShortArray(50712, table, 4));
    main(t.SetShort(50714, 256));
    main(t.SetShort(50717, 51080));
    main(t.SetSRational(50721, 1, 1));
    main(t.SetRational(50728, 1, 1));
    main(t.SetSRational(50730, 1, 10));
    main(t.SetAscii(50735, "57A5D766"));
    if (c.make) main(t.SetAscii(271, c.make));
    if (c.ifd0Date) main(t.SetAscii(36867, c.ifd0Date));
    // Only this case gives the source an Exif IFD, so in the "tiffep" case the output needs one of
    // its own to hold the time.
    if (c.exifDate) {
      source.InsertExifIfd(QonZTiffExifIFD(), -1);
      ASSERT_EQ(t.SetAscii(36867, c.exifDate), 0);
      ASSERT_EQ(source.SetExifTag(t, 0), 0);
    }

    const std::string jpg = dir.Path() + "/" + c.name + ".jpg", tif = dir.Path() + "/" + c.name + ".tif";
    std::unique_ptr<QonZTiffExif> j(source.CreateJpegOutputExif(32, 24, 72, 72, 0, 0, nullptr, false, true, false, 1,
                                                                0x221));
    ASSERT_TRUE(j);
    QonZBuffer<uint8_t> block;
    ASSERT_EQ(j->WriteToMemory(&block), 0);
    ASSERT_TRUE(WriteJpegWithExif(jpg, block));
    std::unique_ptr<QonZTiffExif> o(source.CreateTiffOutputExif(4, 2, 8, 3, nullptr, nullptr, 72, 72, 0, 0, nullptr,
                                                                false, true, false, 0x221));
    ASSERT_TRUE(o);
    {
      // The TIFF is declared as 4 by 2 pixels with three 8-bit samples, so 24 bytes of pixel data
      // complete it.
      const std::vector<uint8_t> pixels(4 * 2 * 3, 128);
      QonZStorageFile file(tif.c_str());
      ASSERT_EQ(file.Create(QON_FILE_READ_WRITE), 0);
      ASSERT_EQ(o->WriteTo(&file), 0);
      ASSERT_EQ(QonZStorageWriteExact(&file, pixels.data(), int32_t(pixels.size())), 0);
      file.Close();
    }
    for (const std::string& file : {jpg, tif}) {
      SCOPED_TRACE(file);
      // -G1 puts the IFD's name before each key, as in "IFD0:Make", and -a keeps duplicates, so a
      // tag left in any IFD shows up.
      const std::string json = Shell("exiftool -j -a -G1 " + file);
      // The colon before and the quote after make the whole name match, so "BlackLevel" is not
      // found in a longer name such as "BlackLevelRepeatDim".
      for (const char* name : storage) EXPECT_EQ(json.find(std::string(":") + name + "\""), std::string::npos) << name;
      EXPECT_EQ(json.find("\"IFD0:DateTimeOriginal\""), std::string::npos);
      EXPECT_EQ(JsonValue(json, "IFD0:UniqueCameraModel"), "QonCam Cinema");
      // A missing key reads as empty, so the same comparison proves that no maker is made up when
      // the source names none.
      EXPECT_EQ(JsonValue(json, "IFD0:Make"), c.make ? c.make : "");
      EXPECT_EQ(JsonValue(json, "IFD0:Model"), "");
      EXPECT_EQ(JsonValue(json, "ExifIFD:DateTimeOriginal"), c.expected);
      EXPECT_EQ(JsonValue(json, "ExifIFD:CreateDate"), "");
      EXPECT_EQ(Shell("exiv2 -pa " + file + " 2>&1 >/dev/null"), "");
    }
  }
}

// Position texts in code page 932, checked against iconv's encoding.
TEST(TiffExifToolsText, GpsTexts) {
  if (std::system("command -v iconv >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("iconv", "libc-bin");
  QonZTiffExif exif;
  exif.InsertGpsIfd(QonZTiffExifIFD(), -1);
  QonZTiffExifTag t;
  const uint8_t version[4] = {2, 2, 0, 0};
  t.SetByteArray(0, version, 4);
  exif.SetGpsTag(t, 0);
  t.SetAscii(1, "S");
  exif.SetGpsTag(t, 0);
  // Degrees, minutes and seconds are stored as three rationals; 2970/100 is expected to print as
  // 29.70, with both decimals kept.
  QonZBuffer<QonZTiffRational> r(3, true);
  *r.At(0) = {35, 1};
  *r.At(1) = {39, 1};
  *r.At(2) = {2970, 100};
  t.SetRationalArray(2, r);
  exif.SetGpsTag(t, 0);
  const uint8_t below = 1;
  t.SetByteArray(5, &below, 1);
  exif.SetGpsTag(t, 0);
  t.SetRational(6, 1234, 10);
  exif.SetGpsTag(t, 0);
  EXPECT_STREQ(exif.GetGpsLatitudeText().GetString(),
               Shell("printf '\u5357\u7def 35\u00b039\u203229.70\u2033' | iconv -f UTF-8 -t CP932").c_str());
  EXPECT_STREQ(exif.GetGpsVersionText().GetString(), "2.2.0.0");
  EXPECT_STREQ(exif.GetGpsLongitudeText().GetString(), "");
  // The altitude is stored, but reference 1 marks it as below sea level, and the text is then
  // expected to be empty.
  EXPECT_STREQ(exif.GetGpsAltitudeText().GetString(), "");
  // Setting tag 5 again replaces the reference, and the altitude already stored now gives a text:
  // 1234/10 prints as 123.40 after three spaces.
  const uint8_t above = 0;
  t.SetByteArray(5, &above, 1);
  exif.SetGpsTag(t, 0);
  EXPECT_STREQ(exif.GetGpsAltitudeText().GetString(),
               Shell("printf '\u6d77\u629c   123.40m' | iconv -f UTF-8 -t CP932").c_str());
}

}  // namespace
