// TIFF/Exif object on crafted data: orientation code maths, the layout of
// written structures, refused offsets, lengths and loops, truncated input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"

namespace {

TEST(ExifOrientation, CodesAndComposition) {
  // Angles are taken modulo a full turn: 270 and -90 are the same rotation. Code 5 therefore comes
  // back as -90 below, although 270 was given here. Angles that are not quarter turns give -1.
  EXPECT_EQ(RotationToExifOrientation(270, true), 5);
  EXPECT_EQ(RotationToExifOrientation(-90, false), 8);
  EXPECT_EQ(RotationToExifOrientation(45, false), -1);
  int32_t angle = 77;
  bool mirror = true;
  // A refused code leaves both outputs as they were, so the preset 77 must survive.
  EXPECT_EQ(ExifOrientationToRotation(9, &angle, &mirror), -1);
  EXPECT_EQ(angle, 77);
  EXPECT_EQ(ExifOrientationToRotation(5, &angle, &mirror), 0);
  EXPECT_EQ(angle, -90);
  EXPECT_TRUE(mirror);
  // The flag decides what happens to an unusable code: it is replaced by 1, the upright
  // orientation, or refused with -1.
  EXPECT_EQ(CheckExifOrientation(0, true), 1);
  EXPECT_EQ(CheckExifOrientation(0, false), -1);
  // Code 6 is a quarter turn, so two of them make the half turn 3. The relative code is the step
  // that leads from the first to the second: from 6 back to 1 takes the opposite quarter turn, 8.
  EXPECT_EQ(ComposeExifOrientation(6, 6), 3);
  EXPECT_EQ(RelativeExifOrientation(6, 1), 8);
  EXPECT_EQ(RelativeExifOrientation(3, 3), 1);
  EXPECT_EQ(RelativeExifOrientation(0, 3), -1);
  // Every code round-trips through its rotation, and the relative code
  // undoes a composition.
  for (int32_t a = 1; a <= 8; ++a) {
    ASSERT_EQ(ExifOrientationToRotation(a, &angle, &mirror), 0);
    EXPECT_EQ(RotationToExifOrientation(angle, mirror), a);
    // The inner loop covers all 64 pairs. The order of arguments matters, because mirrored codes
    // do not commute with quarter turns.
    for (int32_t b = 1; b <= 8; ++b) EXPECT_EQ(RelativeExifOrientation(a, ComposeExifOrientation(a, b)), b);
  }
  QonZRect out;
  // A clockwise quarter turn of an image 300 high maps x to 300 - y and y to x. The y range 20 to
  // 70 becomes x 230 to 280, and the x range 10 to 110 becomes y.
  MapRectForExifOrientation(&out, QonZRect(10, 20, 110, 70), QonZRect(0, 0, 400, 300), 6);
  EXPECT_EQ(out, QonZRect(230, 10, 280, 110));
}

TEST(ExifOrientation, NamesInIniSections) {
  QonZIniFileIOSection section;
  // The code is stored as a name and read back through the same table. The last argument of the
  // reader is the default for a missing or unknown name.
  EXPECT_EQ(WriteOrientationName(&section, "Turn", 8), 0);
  EXPECT_EQ(ReadOrientationNames(&section, "Turn", 1), 8);
  EXPECT_EQ(WriteOrientationName(&section, "Turn", 9), -1);
  EXPECT_EQ(WriteOrientationName(nullptr, "Turn", 1), -1);
  // Names match in either case, and the extra word after the comma does not disturb the first
  // name. Unknown and empty texts both fall back to the default 4.
  struct {
    const char* text;
    int32_t code;
  } cases[] = {{"bottomleft_to_topleft", 8}, {"TOPRIGHT_TO_BOTTOMRIGHT,TOPLEFT", 6}, {"SIDEWAYS", 4}, {"", 4}};
  for (const auto& c : cases) {
    section.SetValue("Turn", c.text, -1, true);
    EXPECT_EQ(ReadOrientationNames(&section, "Turn", 4), c.code) << c.text;
  }
  EXPECT_EQ(ReadOrientationNames(&section, "Missing", 2), 2);
  int32_t two[2] = {0, 0};
  section.SetValue("List", "TOPLEFT_TO_TOPRIGHT BOTTOMLEFT_TO_TOPLEFT", -1, true);
  // The return value is the number of names converted. Both a comma and a space separate names in
  // a list.
  EXPECT_EQ(ReadEnumListValue(&section, "List", two, ExifOrientationNames, 2), 2);
  EXPECT_EQ(two[1], 8);
}

// These three helpers are defined further down but are already needed by the accessor tests in
// between.
QonZTiffExif MakeObject();
std::vector<uint8_t> Block(QonZTiffExif& exif);
int16_t Read(QonZTiffExif* exif, std::vector<uint8_t>& bytes);

// The byte order is set before the tag goes in, because changing it later reorders some stored
// data. An Exif IFD has to exist before SetExifTag can address position 0.
QonZTiffExif WithExifTag(const QonZTiffExifTag& t, bool big = true) {
  QonZTiffExif exif;
  exif.SetBigEndian(big);
  exif.InsertExifIfd(QonZTiffExifIFD(), -1);
  exif.SetExifTag(t, 0);
  return exif;
}

QonZTiffExifTag Rational(uint16_t id, uint32_t n, uint32_t d) {
  QonZTiffExifTag t;
  t.SetRational(id, n, d);
  return t;
}

TEST(TiffExifAccessors, ExifValues) {
  QonZTiffExifTag t;
  // 0x59 is 1011001 in binary. Bit 0 says the flash fired, bits 3 and 4 give mode 3, bit 5 gives
  // function 0 and bit 6 gives red-eye 1, which the next check folds into 301.
  t.SetShort(37385, 0x59);
  QonZTiffExif flash = WithExifTag(t);
  int32_t mode = -9, function = -9, redEye = -9;
  EXPECT_EQ(flash.GetFlash(&mode, &function, &redEye), 1);
  EXPECT_EQ(mode * 100 + function * 10 + redEye, 301);
  t.SetLong(41986, 1);
  // A LONG is refused here even though its value 1 would be valid: the type is checked too. A
  // SHORT with the out-of-range value 7 is reported as 3.
  EXPECT_EQ(WithExifTag(t).GetExposureMode(), -1);
  t.SetShort(41986, 7);
  EXPECT_EQ(WithExifTag(t).GetExposureMode(), 3);
  // A present tag with denominator 0 reads as 0.0, while an absent one gives ExifNoValue. Callers
  // can tell the two apart. Each getter has its own answer for a missing tag, as the two lines
  // after show.
  EXPECT_EQ(WithExifTag(Rational(41486, 3000, 0)).GetFocalPlaneXResolution(), 0.0);
  EXPECT_EQ(flash.GetFocalPlaneXResolution(), ExifNoValue);
  EXPECT_EQ(flash.GetExifColorSpace(), 65535);
  EXPECT_EQ(flash.GetPixelXDimension(), INT32_MIN);

  EXPECT_DOUBLE_EQ(WithExifTag(Rational(33434, 1, 4000)).GetEffectiveExposureTime(), 1.0 / 4000);
  // Two sources are tried for the exposure time. 1/200000 s is rejected as implausible, and the
  // shutter speed value 20 stands for 2^-20 s, which is shorter still, so no value is left.
  QonZTiffExif fast = WithExifTag(Rational(33434, 1, 200000));
  t.SetSRational(37377, 20, 1);
  fast.SetExifTag(t, 0);
  EXPECT_EQ(fast.GetEffectiveExposureTime(), ExifNoValue);
  // The aperture value 5 stands for 2^(5/2), about 5.657, and is reported as the nominal stop 5.6.
  // The value 4 is exactly 2^2. A direct f-number of 5/100 is rejected as too small.
  EXPECT_DOUBLE_EQ(WithExifTag(Rational(37378, 5, 1)).GetEffectiveFNumber(), 5.6);
  EXPECT_DOUBLE_EQ(WithExifTag(Rational(37378, 4, 1)).GetEffectiveFNumber(), 4.0);
  EXPECT_EQ(WithExifTag(Rational(33437, 5, 100)).GetEffectiveFNumber(), ExifNoValue);

  // The data start with two 16-bit counts, followed by one colour byte per cell. Counts in the
  // other byte order are tolerated: 0 2 read little-endian would be 512. A 3 by 2 pattern, or one
  // with fewer than four colours after the counts, gives -1.
  struct {
    std::vector<uint8_t> bytes;
    bool big;
    int32_t code;
  } patterns[] = {
      {{0, 2, 0, 2, 0, 1, 1, 2}, false, 0},  // counts written big-endian in a little-endian block
      {{0, 2, 0, 2, 0, 1, 1, 2}, true, 0},
      {{0, 2, 0, 2, 1, 0, 2, 1}, true, 1},
      {{0, 3, 0, 2, 1, 0, 2, 1, 0, 2}, true, -1},
      {{0, 2, 0, 2, 1, 0}, true, -1},
  };
  for (const auto& p : patterns) {
    t.SetUndefined(41730, p.bytes.data(), int32_t(p.bytes.size()));
    EXPECT_EQ(WithExifTag(t, p.big).GetCFAArrangement(), p.code);
  }
}

TEST(TiffExifAccessors, ByteOrderThumbnailAndColourSpace) {
  // An eight-byte character code precedes the text, here the single 16-bit character 0x0041 in
  // big-endian form.
  const uint8_t comment[10] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0x00, 0x41};
  QonZTiffExifTag t;
  t.SetUndefined(37510, comment, 10);
  QonZTiffExif exif = WithExifTag(t);
  exif.SetBigEndian(true);
  exif.GetExifTag(&t, 0, 37510, nullptr);
  EXPECT_EQ(t.GetData()[9], 0x41);
  // Changing the order must swap the bytes of the stored character as well, or the text would no
  // longer match the block it is written into.
  exif.SetBigEndian(false);
  exif.GetExifTag(&t, 0, 37510, nullptr);
  EXPECT_EQ(t.GetData()[8], 0x41);
  EXPECT_EQ(t.GetData()[9], 0x00);

  // An uncompressed thumbnail goes out and comes back row by row; without
  // the read option it is not read.
  QonZTiffExif raw;
  raw.InsertIfd(QonZTiffExifIFD(), -1);
  raw.SetMake("M", 0);
  // 2 by 3 pixels with three bytes each make 18. The values differ from byte to byte, so rows
  // written out of order would show up in the comparison.
  QonZBuffer<uint8_t> rgb(18, true);
  for (int32_t k = 0; k < 18; ++k) *rgb.At(k) = uint8_t(k * 7);
  // The two -1 arguments leave the resolution open, and 72 is stored in its place, as the check on
  // IFD1 below shows.
  ASSERT_EQ(raw.SetRawThumbnail(&rgb, 2, 3, -1, -1), 0);
  raw.SetTiffContainer(false);
  std::vector<uint8_t> b = Block(raw);
  QonZTiffExif back;
  ASSERT_EQ(Read(&back, b), 0);
  QonZBuffer<uint8_t> got;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(back.HasRgbThumbnail());
  ASSERT_EQ(back.GetRawThumbnail(&got, &w, &h), 0);
  // Width 2 and height 3 fold into 23, so swapped dimensions would give 32.
  EXPECT_EQ(w * 10 + h, 23u);
  EXPECT_EQ(std::memcmp(got.GetData(), rgb.GetData(), 18), 0);
  // This getter refuses an uncompressed thumbnail, which is only available through
  // GetRawThumbnail.
  EXPECT_EQ(back.GetThumbnailData(&got), -1);
  EXPECT_DOUBLE_EQ(back.GetXResolution(1), 72.0);
  QonZTiffExif noOption;
  QonZStorageMemBrowse s(b.data(), int32_t(b.size()));
  ASSERT_EQ(noOption.ReadFrom(&s), 0);
  EXPECT_FALSE(noOption.HasThumbnail());

  // A JPEG's interoperability index wins over its ColorSpace.
  QonZTiffExif jpeg = MakeObject();
  // R03 replaces the R98 that MakeObject stored. In a JPEG it leads to colour space 2; once the
  // object counts as a TIFF, the ColorSpace tag with value 1 decides.
  t.SetAscii(1, "R03");
  jpeg.SetInteropTag(t, 0);
  t.SetShort(40961, 1);
  jpeg.SetExifTag(t, 0);
  jpeg.SetTiffContainer(false);
  EXPECT_EQ(jpeg.GetColorSpace(), 2);
  jpeg.SetTiffContainer(true);
  EXPECT_EQ(jpeg.GetColorSpace(), 1);
}

// IFD0 (Make, Orientation), an Exif IFD with an Interoperability IFD, a GPS
// IFD and IFD1 with a JPEG thumbnail.
QonZTiffExif MakeObject() {
  QonZTiffExif exif;
  QonZTiffExifIFD empty;
  QonZTiffExifTag t;
  // Each set needs its IFD before a tag can be put at position 0 of it. IFD1 is not inserted here:
  // SetJpegThumbnail creates it.
  exif.InsertIfd(empty, -1);
  exif.SetMake("QonCam", 0);
  exif.PutOrientation(6, 0);
  exif.InsertExifIfd(empty, -1);
  t.SetRational(33437, 56, 10);
  exif.SetExifTag(t, 0);
  exif.InsertInteropIfd(empty, -1);
  t.SetAscii(1, "R98");
  exif.SetInteropTag(t, 0);
  exif.InsertGpsIfd(empty, -1);
  t.SetAscii(1, "N");
  exif.SetGpsTag(t, 0);
  // An odd length is used deliberately in the checks below, where the thumbnail has to end exactly
  // at the end of the block.
  QonZBuffer<uint8_t> thumb(5, true);
  std::memcpy(thumb.GetData(), "\xFF\xD8\x01\xFF\xD9", 5);
  exif.SetJpegThumbnail(&thumb, 72, 72);
  return exif;
}

// The object is taken by non-const reference because writing stores the final offsets in it. Tests
// that ask for pointers or value offsets must call this first.
std::vector<uint8_t> Block(QonZTiffExif& exif) {
  QonZBuffer<uint8_t> b;
  EXPECT_EQ(exif.WriteToMemory(&b), 0);
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetCount());
}

std::vector<uint8_t> AsJpeg(const std::vector<uint8_t>& tiff) {
  // The segment length counts its own two bytes and the six of the Exif header, hence size + 8,
  // high byte first. It has to fit in 16 bits, so the block may not exceed 65527 bytes.
  const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t((tiff.size() + 8) >> 8), uint8_t(tiff.size() + 8),
                          'E', 'x', 'i', 'f', 0, 0};
  std::vector<uint8_t> j;
  j.reserve(sizeof(head) + tiff.size() + 4);
  j.assign(head, head + sizeof(head));
  j.insert(j.end(), tiff.begin(), tiff.end());
  // A start-of-scan marker with the minimum length 2 ends the header part. No image data follow,
  // so the reader has to stop here.
  for (uint8_t b : {0xFF, 0xDA, 0x00, 0x02}) j.push_back(b);
  return j;
}

int16_t Read(QonZTiffExif* exif, std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Thumbnails are only read with this option, so it has to be set before ReadFrom.
  exif->SetReadOption(true);
  return exif->ReadFrom(&s);
}

TEST(TiffExifLayout, WrittenOffsetsAndReadBack) {
  for (bool big : {true, false}) {
    QonZTiffExif exif = MakeObject();
    exif.SetBigEndian(big);
    std::vector<uint8_t> b = Block(exif);
    // The header is the order mark, the number 42 and the offset 8 of IFD0, each number in the
    // chosen order.
    EXPECT_EQ(std::memcmp(b.data(), big ? "MM\0\x2A\0\0\0\x08" : "II\x2A\0\x08\0\0\0", 8), 0);
    // Exif right after IFD0, Interoperability after Exif, the thumbnail last.
    QonZTiffExifIFD ifd0;
    exif.GetIfd(&ifd0, 0);
    QonZTiffExifIFD exifIfd;
    exif.GetExifIfd(&exifIfd, 0);
    int32_t s0 = ifd0.GetWriteSize();
    // The pointers follow from the sizes: IFD0 begins at 8, so the Exif IFD begins at 8 plus the
    // size of IFD0, and the Interoperability IFD one Exif IFD further on. Tag 40965 holds that
    // second pointer.
    EXPECT_EQ(exif.GetExifIfdPointer(0), 8 + s0);
    int32_t interop = 0;
    ASSERT_EQ(exif.GetExifIntegerTag(&interop, 0, 40965), 0);
    EXPECT_EQ(interop, 8 + s0 + exifIfd.GetWriteSize());
    EXPECT_EQ(exif.GetJpegInterchangeFormat(1) + 5, static_cast<int32_t>(b.size()));
    EXPECT_EQ(std::memcmp(b.data() + b.size() - 5, "\xFF\xD8\x01\xFF\xD9", 5), 0);
    // The prepared size is the written size (placeholders reset the
    // pointers); writing again gives the same bytes.
    ASSERT_EQ(static_cast<int32_t>(b.size()), exif.PrepareIFDs());
    EXPECT_EQ(Block(exif), b);

    std::vector<uint8_t> jpeg = AsJpeg(b);
    QonZTiffExif back;
    ASSERT_EQ(Read(&back, jpeg), 0);
    EXPECT_FALSE(back.IsTiffContainer());
    EXPECT_EQ(back.IsBigEndian(), big);
    EXPECT_EQ(back.GetOrientation(0), 6);
    EXPECT_DOUBLE_EQ(back.GetFNumber(), 5.6);
    EXPECT_EQ(back.GetColorSpace(), 1);
    EXPECT_EQ(back.GetGpsLatitudeRef(), 0);
    EXPECT_TRUE(back.HasJpegThumbnail());
    // The APP1 segment directly follows the two-byte start marker of the file.
    EXPECT_EQ(back.GetApp1Position(), 2);
    QonZTiffExif tiff;
    ASSERT_EQ(Read(&tiff, b), 0);
    EXPECT_TRUE(tiff.IsTiffContainer());
    EXPECT_EQ(tiff.GetExifIfdCount(), 1);
    EXPECT_EQ(tiff.GetInteropIfdCount(), 1);
  }
}

// Patches of a written block that a reader must refuse with a status.
TEST(TiffExifRead, RefusesBrokenStructures) {
  QonZTiffExif exif = MakeObject();
  std::vector<uint8_t> good = Block(exif);
  QonZTiffExifIFD ifd0;
  exif.GetIfd(&ifd0, 0);
  // An IFD is a two-byte count, 12 bytes per tag and then the four-byte next-IFD field. With the
  // IFD at 8, that field is at 10 + 12 * tags.
  const size_t next0 = 8 + 2 + 12 * size_t{ifd0.GetTagCount()};  // IFD0's next-IFD field
  int32_t thumbLenPos = -1;
  {
    QonZTiffExifTag t;
    // Tag 514 holds the thumbnail length as an inline value, so its value offset points straight
    // at the four bytes to patch. The offset is known only because the block has been written.
    exif.GetIfdTag(&t, 1, 514, nullptr);
    thumbLenPos = static_cast<int32_t>(t.GetValueOffset());
  }
  // The patches receive both positions, and each uses the one it needs. As big-endian numbers they
  // set the next IFD to 8, which is IFD0 itself, or to 0x100000, and the thumbnail length to
  // 0x1000.
  struct Case {
    const char* name;
    void (*patch)(std::vector<uint8_t>&, size_t, int32_t);
  } cases[] = {
      {"next IFD loops to IFD0", [](std::vector<uint8_t>& b, size_t n, int32_t) { std::memcpy(&b[n], "\0\0\0\x08", 4); }},
      {"next IFD past the data", [](std::vector<uint8_t>& b, size_t n, int32_t) { std::memcpy(&b[n], "\0\x10\0\0", 4); }},
      {"thumbnail past the data",
       [](std::vector<uint8_t>& b, size_t, int32_t at) { std::memcpy(&b[size_t(at)], "\0\0\x10\0", 4); }},
      {"bad byte order", [](std::vector<uint8_t>& b, size_t, int32_t) { b[0] = 'X'; }},
  };
  ASSERT_GT(thumbLenPos, 0);
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.patch(b, next0, thumbLenPos);
    QonZTiffExif r;
    EXPECT_NE(Read(&r, b), 0) << c.name;
    // A refused read must not leave a half-read thumbnail in the object.
    EXPECT_FALSE(r.HasThumbnail()) << c.name;
  }
  // JPEG segment lengths below 2 and a marker without 0xFF.
  for (uint8_t low : {0, 1}) {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE0, 0, low, 0xFF, 0xDA};
    QonZTiffExif r;
    EXPECT_EQ(Read(&r, j), -1);
  }
  std::vector<uint8_t> j = {0xFF, 0xD8, 0x12, 0xE0, 0, 2, 0xFF, 0xDA};
  QonZTiffExif r;
  EXPECT_EQ(Read(&r, j), -1);
}

// Every cut of a valid JPEG ends with a status (or a clean read of what is
// there) and never reads outside the data.
TEST(TiffExifRead, TruncatedInput) {
  QonZTiffExif exif = MakeObject();
  std::vector<uint8_t> jpeg = AsJpeg(Block(exif));
  // The cuts run from empty input to one that lacks only its last byte, and each has to give a
  // nonzero status, including those that end inside the closing start-of-scan segment.
  for (size_t n = 0; n < jpeg.size(); ++n) {
    // A separate copy of exactly n bytes lets a memory checker see a read past the cut, which a
    // shorter view of the complete buffer would hide.
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(n));
    QonZTiffExif r;
    QonZStorageMemBrowse s(cut.data(), static_cast<int32_t>(cut.size()));
    r.SetReadOption(true);
    EXPECT_NE(r.ReadFrom(&s), 0) << n;
  }
}

TEST(TiffExifRewrite, RefusedChecksLeaveDataAlone) {
  QonZTiffExif exif = MakeObject();
  std::vector<uint8_t> b = Block(exif);
  QonZTiffExif r;
  // Rewriting in place relies on positions remembered from this read, so the object has to be
  // loaded from the same bytes that the storage covers.
  ASSERT_EQ(Read(&r, b), 0);
  std::vector<uint8_t> before = b;
  QonZStorageMemory s(b.data(), static_cast<int32_t>(b.size()));
  QonZTiffExifTag t;
  // A rewrite may only replace a value of the same shape. The stored orientation has count 1, and
  // two shorts would change the entry.
  t.SetShortArray(274, std::vector<uint16_t>{1, 1}.data(), 2);  // count differs
  EXPECT_EQ(r.RewriteIfdTagInStorage(&s, t, 0), -1);
  // The entry in the data no longer names the orientation tag.
  std::vector<uint8_t> moved = b;
  QonZTiffExifTag stored;
  r.GetIfdTag(&stored, 0, 274, nullptr);
  // The value sits 8 bytes into its entry, so subtracting 8 gives the start of the id. Flipping a
  // bit in the second byte turns 274 into 275 in big-endian data.
  moved[stored.GetValueOffset() - 8 + 1] ^= 1;
  QonZStorageMemory s2(moved.data(), static_cast<int32_t>(moved.size()));
  std::vector<uint8_t> movedBefore = moved;
  // The id found in the data is compared before anything is written, so a stale position cannot
  // overwrite a different tag. The buffer has to stay identical.
  EXPECT_EQ(r.WriteOrientationToStorage(&s2, 3, false, nullptr), -1);
  EXPECT_EQ(moved, movedBefore);
  // Out-of-range codes never reach the data.
  EXPECT_EQ(r.WriteOrientationToStorage(&s, 9, false, nullptr), -1);
  EXPECT_EQ(b, before);
  int32_t written = 0;
  // The flag true composes the code with the stored one instead of replacing it, and the last
  // argument receives the code that was written.
  ASSERT_EQ(r.WriteOrientationToStorage(&s, 8, true, &written), 0);
  EXPECT_EQ(written, 1);  // 6 then 8: a full turn back
  QonZTiffExif again;
  // Reading the same vector again proves that the change reached the bytes themselves and not just
  // the object.
  ASSERT_EQ(Read(&again, b), 0);
  EXPECT_EQ(again.GetOrientation(0), 1);
}

}  // namespace

namespace {

TEST(TiffExifAccessors, SubIfdFilterPattern) {
  // Here the dimensions and the colours are two separate tags, SHORTs in 33421 and BYTEs in 33422.
  // Only 2 by 2 gets a code: a 3 by 3 pattern with all nine colours and a dimension list with one
  // entry both give -1.
  struct {
    std::vector<uint16_t> dim;
    std::vector<uint8_t> pattern;
    int32_t code;
  } cases[] = {{{2, 2}, {1, 0, 2, 1}, 1}, {{2, 2}, {2, 1, 1, 0}, 3}, {{3, 3}, {1, 0, 2, 1, 0, 2, 1, 0, 2}, -1},
               {{2}, {0, 1, 1, 2}, -1}};
  for (const auto& c : cases) {
    QonZTiffExif exif;
    // SetSubIfdTag addresses position 0, so an IFD has to be there before the first tag.
    exif.InsertSubIfd(QonZTiffExifIFD(), -1);
    QonZTiffExifTag t;
    t.SetShortArray(33421, c.dim.data(), int32_t(c.dim.size()));
    exif.SetSubIfdTag(t, 0);
    t.SetByteArray(33422, c.pattern.data(), int32_t(c.pattern.size()));
    exif.SetSubIfdTag(t, 0);
    EXPECT_EQ(exif.GetSubIfdCFAArrangement(0), c.code);
  }
}

}  // namespace

// The positional tag accessors of the interoperability, sub and GPS sets
// reach their own set only: a tag put at a position of one set is read
// back from that set, replaced and deleted there, and the other sets keep
// their own tags.
TEST(TiffExifAccessors, PositionalTagsOfEachSet) {
  // Member pointers let one test body run over three families of accessors that have the same
  // signatures. A pointer in the wrong column would compile if the signatures match, so keep the
  // rows in field order.
  struct Set {
    const char* name;
    int16_t (QonZTiffExif::*insert)(const QonZTiffExifIFD&, int32_t);
    int16_t (QonZTiffExif::*put)(const QonZTiffExifTag&, int32_t);
    int16_t (QonZTiffExif::*getAt)(QonZTiffExifTag*, int32_t, int32_t);
    int16_t (QonZTiffExif::*setAt)(const QonZTiffExifTag&, int32_t, int32_t);
    int16_t (QonZTiffExif::*deleteAt)(int32_t, int32_t);
    int32_t (QonZTiffExif::*count)(int32_t) const;
  };
  const Set sets[] = {
      {"interop", &QonZTiffExif::InsertInteropIfd, &QonZTiffExif::SetInteropTag, &QonZTiffExif::GetInteropIfdTagAt,
       &QonZTiffExif::SetInteropIfdTagAt, &QonZTiffExif::DeleteInteropTagAt, &QonZTiffExif::GetInteropIfdTagCount},
      {"sub", &QonZTiffExif::InsertSubIfd, &QonZTiffExif::SetSubIfdTag, &QonZTiffExif::GetSubIfdTagAt,
       &QonZTiffExif::SetSubIfdTagAt, &QonZTiffExif::DeleteSubIfdTagAt, &QonZTiffExif::GetSubIfdTagCount},
      {"gps", &QonZTiffExif::InsertGpsIfd, &QonZTiffExif::SetGpsTag, &QonZTiffExif::GetGpsIfdTagAt,
       &QonZTiffExif::SetGpsIfdTagAt, &QonZTiffExif::DeleteGpsTagAt, &QonZTiffExif::GetGpsIfdTagCount},
  };
  QonZTiffExif exif;
  const QonZTiffExifIFD empty;
  // The sets get the ids 100, 110 and 120. Since they differ, an accessor that reaches into a
  // neighbouring set returns a wrong id instead of passing by chance.
  uint16_t id = 100;
  for (const Set& s : sets) {
    ASSERT_EQ((exif.*s.insert)(empty, -1), 0) << s.name;
    QonZTiffExifTag t;
    t.SetShort(id, 7);
    ASSERT_EQ((exif.*s.put)(t, 0), 0) << s.name;
    id = uint16_t(id + 10);
  }
  id = 100;
  for (const Set& s : sets) {
    QonZTiffExifTag got;
    ASSERT_EQ((exif.*s.getAt)(&got, 0, 0), 0) << s.name;
    EXPECT_EQ(got.GetId(), id) << s.name;
    QonZTiffExifTag other;
    // The replacement has a different id, 101 instead of 100 for the first set. This shows that
    // the tag is replaced by position and not looked up by id.
    other.SetShort(uint16_t(id + 1), 8);
    ASSERT_EQ((exif.*s.setAt)(other, 0, 0), 0) << s.name;
    ASSERT_EQ((exif.*s.getAt)(&got, 0, 0), 0) << s.name;
    EXPECT_EQ(got.GetId(), id + 1) << s.name;
    id = uint16_t(id + 10);
  }
  // The middle set is the one emptied. Its IFD stays and reports 0 tags, while the sets before and
  // after it in the table must still hold one tag each.
  ASSERT_EQ((exif.*sets[1].deleteAt)(0, 0), 0);
  EXPECT_EQ((exif.*sets[1].count)(0), 0);
  for (const Set* s : {&sets[0], &sets[2]}) {
    EXPECT_EQ((exif.*s->count)(0), 1) << s->name;
    QonZTiffExifTag got;
    EXPECT_EQ((exif.*s->getAt)(&got, 0, 0), 0) << s->name;
  }
}
