// The own maker note: its header test, the header bytes as Python's struct
// module reads them, version and parameter tags, the round trip of a
// compressed parameter text in both byte orders with the Exif block away
// from storage position 0, and a JPEG carrying the note as exiftool and
// exiv2 read it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays out 16 signature bytes, two for the byte order, the 16-bit mark and the 32-bit IFD offset.
// The first letter alone decides how the numbers are written, so "MI" gets big-endian ones and is
// wrong just in its second letter.
Bytes Header(const char* order, uint16_t mark, uint32_t ifdOffset) {
  Bytes b(24, 0);
  // The literal has 15 characters; copying 16 takes its terminating zero along, which belongs to
  // the signature.
  std::memcpy(b.data(), "QONMAKERNOTE000", 16);
  bool big = order[0] == 'M';
  b[16] = uint8_t(order[0]);
  b[17] = uint8_t(order[1]);
  WriteUInt16(b.data() + 18, mark, big);
  WriteUInt32(b.data() + 20, ifdOffset, big);
  return b;
}

TEST(QonZTiffExifQON, HeaderTest) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t result;
    // The byte order expected afterwards: 1 for MM, 0 for II, and 9, the start value, where the
    // header is refused and the output must stay untouched.
    uint8_t order;
  };
  Bytes sig15 = Header("MM", 0x1234, 8);
  sig15[15] = '0';
  Bytes short23 = Header("MM", 0x1234, 8);
  short23.pop_back();
  // An IFD offset of 12 needs a note longer than the bare header. Offsets count from byte 16, so
  // the result is 16 + 12 = 28.
  Bytes longer = Header("II", 0x1234, 12);
  longer.resize(40);
  // A good header yields 16 plus the IFD offset, which may equal the note's length but not exceed
  // it: offset 8 gives 24 of 24, offset 9 gives 25 and is refused. For 0xFFFFFFF8 the sum is 2^32
  // + 8, which in 32 bits would wrap to a harmless-looking 8.
  Case cases[] = {
      {"exactly 24 bytes", Header("MM", 0x1234, 8), 24, 1},
      {"little-endian", Header("II", 0x1234, 8), 24, 0},
      {"IFD further in", longer, 28, 0},
      {"23 bytes", short23, -1, 9},
      {"IM", Header("IM", 0x1234, 8), -1, 9},
      {"MI", Header("MI", 0x1234, 8), -1, 9},
      {"42 for 0x1234", Header("MM", 42, 8), -1, 9},
      {"16th byte not zero", sig15, -1, 9},
      {"IFD past the note", Header("MM", 0x1234, 9), -1, 9},
      {"IFD offset near 2^32", Header("II", 0x1234, 0xFFFFFFF8u), -1, 9},
  };
  for (const Case& c : cases) {
    uint8_t order = 9;
    EXPECT_EQ(TestQonMakerNoteHeader(c.bytes.data(), int32_t(c.bytes.size()), &order), c.result) << c.name;
    EXPECT_EQ(order, c.order) << c.name;
    // The byte-order output is optional; a null pointer must not change the result.
    EXPECT_EQ(TestQonMakerNoteHeader(c.bytes.data(), int32_t(c.bytes.size()), nullptr), c.result) << c.name;
  }
}

TEST(QonZTiffExifQON, VersionAndParameterTags) {
  QonZTiffExifQON q;
  EXPECT_EQ(q.GetMakerCode(), 300);
  EXPECT_STREQ(q.GetTypeName(), "QON");
  EXPECT_EQ(q.GetVersion(), -1);
  // A missing parameter tag is reported as 0xFFFF, which is -1 in the 16-bit status type.
  EXPECT_EQ(q.GetDevelopParamData(nullptr), int16_t(0xFFFF));
  struct Case {
    int32_t version;
    const char* stored;
    int32_t back;
  } cases[] = {{1, "0001", 1}, {12345, "1234", 1234}, {0, "0000", 0}, {-5, "-005", -1}};
  for (const Case& c : cases) {
    ASSERT_EQ(q.SetVersion(c.version), 0);
    QonZTiffExifTag t;
    ASSERT_EQ(q.GetMakerNoteTag(&t, 1), 0);
    EXPECT_EQ(t.GetType(), QON_TIFF_UNDEFINED);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.GetData()), size_t(t.GetDataSize())), c.stored);
    EXPECT_EQ(q.GetVersion(), c.back) << c.stored;
  }
  EXPECT_EQ(q.GetMakerNoteTagCount(), 1) << "tag 1 replaced, not added";
  struct Bad {
    const char* name;
    std::function<int16_t(QonZTiffExifTag&)> make;
  } bad[] = {
      {"three bytes", [](auto& t) { return t.SetUndefined(1, reinterpret_cast<const uint8_t*>("001"), 3); }},
      {"BYTE type", [](auto& t) { return t.SetByteArray(1, reinterpret_cast<const uint8_t*>("0001"), 4); }},
      {"not digits", [](auto& t) { return t.SetUndefined(1, reinterpret_cast<const uint8_t*>("00x1"), 4); }},
  };
  for (const Bad& b : bad) {
    QonZTiffExifTag t;
    // Storing such a tag works; it is GetVersion that rejects a wrong length, type or character.
    ASSERT_EQ(b.make(t), 0);
    q.SetMakerNoteTag(t, 0);
    EXPECT_EQ(q.GetVersion(), -1) << b.name;
  }

  // A zero byte sits inside the data to show that the length counts and the contents are not
  // treated as text.
  const uint8_t param[] = {1, 2, 3, 4, 5, 0, 7};
  ASSERT_EQ(q.SetDevelopParamData(param, 7), 0);
  EXPECT_EQ(q.GetDevelopParamData(nullptr), 0);
  QonZBuffer<uint8_t> out;
  ASSERT_EQ(q.GetDevelopParamData(&out), 0);
  EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetCount()), Bytes(param, param + 7));
  QonZTiffExifTag wrongType;
  // With type BYTE the tag exists but cannot be fetched: the query with a buffer fails, while the
  // one with a null pointer, which merely tests for existence, still succeeds.
  wrongType.SetByteArray(256, param, 7);
  q.SetMakerNoteTag(wrongType, 0);
  EXPECT_EQ(q.GetDevelopParamData(&out), int16_t(0xFFFF));
  EXPECT_EQ(q.GetDevelopParamData(nullptr), 0) << "it exists";

  // The dump names the tags with the own table, restored by a null table.
  auto dump = [&] {
    std::string text;
    // The callback has no capture, so it can be passed as a plain function; the string to append
    // to travels through the context pointer.
    q.Dump([](const char* s, void* c) { static_cast<std::string*>(c)->append(s); }, &text);
    return text;
  };
  // The pair with the null name ends the table. The array lives to the end of the test, past the
  // call that replaces it.
  const MakerNoteTagNameTable other[] = {{1, "Other"}, {0, nullptr}};
  q.SetMakerNoteTagNames(other);
  EXPECT_EQ(dump().find("DevelopedParameter(MVD)"), std::string::npos);
  q.SetMakerNoteTagNames(nullptr);
  // At this point the note holds two tags: the last bad version, UNDEFINED with 4 bytes, and the
  // parameter data stored as BYTE with 7. The texts searched for below depend on these leftovers.
  std::string text = dump();
  EXPECT_NE(text.find("ObjectType = QON\n"), std::string::npos);
  EXPECT_NE(text.find("MakerNote IFD [QON] (Tag Count = 2)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] Version:UNDEFINED[4] = "), std::string::npos) << text;
  EXPECT_NE(text.find("] DevelopedParameter(MVD):BYTE[7] = "), std::string::npos) << text;
}

// A develop-parameter text as the parameter set stores it: INI text coded
// by the Huffman coder.
Bytes CompressedIni() {
  std::string ini = "[MVD_PARAM]\r\nExposure=0.33\r\nWhiteBalance=Daylight\r\nSharpness=3\r\n";
  // Adds forty lines with varied values, for example 7 * 37 % 255 = 4, to give the coder a text of
  // some length.
  for (int i = 0; i < 40; ++i) ini += "Curve" + std::to_string(i) + "=" + std::to_string(i * 37 % 255) + "\r\n";
  QonZStorageMemBrowse src(ini.data(), int32_t(ini.size()));
  QonZStorageMemoryWrite dst;
  EXPECT_EQ(QonZHuffman().Encode(&src, &dst, 1, 32767, 300, 1), 0);
  // Copies the coded bytes out, because the storage that holds them ends with this function.
  return Bytes(dst.GetData(), dst.GetData() + dst.GetSize());
}

// Runs one setter on a new tag and checks its status, so that a tag can be built within a single
// expression.
QonZTiffExifTag Tag(std::function<int16_t(QonZTiffExifTag&)> set) {
  QonZTiffExifTag t;
  EXPECT_EQ(set(t), 0);
  return t;
}

// A plain Exif object as a developed image's is, turned into the own class.
QonZTiffExifQON Developed(bool bigEndian, const Bytes& param) {
  QonZTiffExif plain;
  QonZTiffExifIFD ifd0, exif;
  // These IFD0 and Exif entries are the basic ones that the Exif standard expects in a JPEG. They
  // keep exiftool's validation and exiv2 from warning about the image part, which the JPEG test
  // below depends on.
  ifd0.SetTag(Tag([](auto& t) { return t.SetAscii(271, "QonCam"); }));
  ifd0.SetTag(Tag([](auto& t) { return t.SetRational(282, 72, 1); }));
  ifd0.SetTag(Tag([](auto& t) { return t.SetRational(283, 72, 1); }));
  ifd0.SetTag(Tag([](auto& t) { return t.SetShort(296, 2); }));
  ifd0.SetTag(Tag([](auto& t) { return t.SetShort(531, 1); }));
  exif.SetTag(Tag([](auto& t) { return t.SetUndefined(36864, reinterpret_cast<const uint8_t*>("0230"), 4); }));
  const uint8_t components[4] = {1, 2, 3, 0};
  exif.SetTag(Tag([&](auto& t) { return t.SetUndefined(37121, components, 4); }));
  exif.SetTag(Tag([](auto& t) { return t.SetUndefined(40960, reinterpret_cast<const uint8_t*>("0100"), 4); }));
  exif.SetTag(Tag([](auto& t) { return t.SetShort(40961, 1); }));
  exif.SetTag(Tag([](auto& t) { return t.SetLong(40962, 32); }));
  exif.SetTag(Tag([](auto& t) { return t.SetLong(40963, 24); }));
  plain.InsertIfd(ifd0, -1);
  plain.InsertExifIfd(exif, -1);
  // The byte order is set before the conversion, and the new object takes it over; the note's
  // header is later expected in this same order.
  plain.SetBigEndian(bigEndian);
  QonZTiffExifQON q(plain);
  EXPECT_EQ(q.SetVersion(1), 0);
  EXPECT_EQ(q.SetDevelopParamData(param.data(), int32_t(param.size())), 0);
  return q;
}

// The text in where names the failing run. An ASSERT leaves just this helper, so the calling test
// goes on with its next check.
void ExpectCarried(QonZTiffExifQON& r, const Bytes& param, const std::string& where) {
  EXPECT_EQ(r.GetVersion(), 1) << where;
  QonZTiffExifTag v;
  ASSERT_EQ(r.GetMakerNoteTag(&v, 1), 0) << where;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.GetData()), 4), "0001") << where;
  QonZBuffer<uint8_t> back;
  ASSERT_EQ(r.GetDevelopParamData(&back), 0) << where;
  EXPECT_EQ(Bytes(back.GetData(), back.GetData() + back.GetCount()), param) << where;
}

// The written note's header as Python's struct module reads it, and the
// tags read back from a storage where the Exif block starts at 0 and at 101.
TEST(QonZTiffExifQON, RoundTripInBothOrders) {
  const Bytes param = CompressedIni();
  ASSERT_GT(param.size(), 76u);
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  for (bool big : {true, false}) {
    // With 101 bytes in front, an offset counted from the start of the storage instead of the
    // start of the Exif block would point to the wrong place.
    for (int32_t lead : {0, 101}) {
      QonZTiffExifQON w = Developed(big, param);
      QonZStorageMemoryWrite m;
      Bytes pad(size_t(lead), 0);
      if (lead) {
        ASSERT_EQ(QonZStorageWriteExact(&m, pad.data(), lead), 0);
      }
      ASSERT_EQ(w.WriteTo(&m), 0);
      Bytes file(m.GetData(), m.GetData() + m.GetSize());
      QonZStorageMemBrowse in(file.data(), int32_t(file.size()));
      // Reading begins at the storage's current position, so the padding has to be skipped first.
      QonZStorageSeek(&in, lead, QON_SEEK_BEGIN);
      QonZTiffExifQON r;
      ASSERT_EQ(r.ReadFrom(&in), 0);
      const std::string where = std::string(big ? "MM" : "II") + " at " + std::to_string(lead);
      ExpectCarried(r, param, where);

      QonZBuffer<uint8_t> note;
      ASSERT_EQ(r.GetMakerNoteData(&note), 0);
      const std::string path = dir.File("note.bin");
      qon_test::WriteAll(path, Bytes(note.GetData(), note.GetData() + note.GetCount()));
      // Skips just the Python check; the round trip above has already been tested for this
      // combination.
      if (!qon_test_tools::ToolPresent(qon_test::HaveTool("python3"), "python3", "python3")) continue;
      // The format HIH with an explicit order has no padding, so 2 + 4 + 2 bytes cover exactly 18
      // to 26: the mark, the IFD offset and the first two bytes of the IFD.
      std::string py = qon_test::Shell(
          QON_TEST_PYTHON " -c \"import struct,sys; b=open('" + path +
          "','rb').read(); e='>' if b[16:18]==b'MM' else '<'; "
          "print(b[:16]==b'QONMAKERNOTE000\\0', b[16:18].decode(), *struct.unpack(e+'HIH', b[18:26]))\"");
      // Signature, order mark, 0x1234, IFD offset 8, then the IFD's entry count (2).
      EXPECT_EQ(py, std::string("True ") + (big ? "MM" : "II") + " 4660 8 2\n") << where;
    }
  }
}

// A JPEG carrying the note: exiftool validates it without a MakerNote
// warning, exiv2 reads it, and our reader gives the tags back from the file,
// whose Exif block starts after the APP1 marker.
TEST(QonZTiffExifQON, JpegCheckedByExiftoolAndExiv2) {
  if (!qon_test::HaveImageTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const Bytes param = CompressedIni();
  for (bool big : {true, false}) {
    QonZTiffExifQON w = Developed(big, param);
    QonZBuffer<uint8_t> block;
    ASSERT_EQ(w.WriteToMemory(&block), 0);
    const std::string jpg = dir.File(big ? "mm.jpg" : "ii.jpg");
    ASSERT_TRUE(qon_test::WriteJpegWithExif(jpg, block));

    // Merges the error output into the result, so that a complaint printed there is searched as
    // well.
    std::string validate = qon_test::Shell("exiftool -j -validate -warning -a " + jpg + " 2>&1");
    EXPECT_EQ(validate.find("MakerNote"), std::string::npos) << validate;
    EXPECT_EQ(validate.find("Maker"), std::string::npos) << validate;
    std::string json = qon_test::Shell("exiftool -j -n " + jpg);
    EXPECT_EQ(qon_test::JsonValue(json, "Make"), "QonCam") << json;
    // exiftool finds the note's IFD by itself and reads both tags at the
    // offsets counted from byte 16.
    EXPECT_EQ(qon_test::Shell("exiftool -u -b -Unknown_0x0001 " + jpg), "0001");
    // The parameter data is binary, so the expected string is built from iterators and includes
    // any zero bytes.
    EXPECT_EQ(qon_test::Shell("exiftool -u -b -Unknown_0x0100 " + jpg), std::string(param.begin(), param.end()));

    if (qon_test_tools::ToolPresent(qon_test::HaveTool("exiv2"), "exiv2", "exiv2")) {
      std::string e = qon_test::Shell("exiv2 -pa " + jpg + " 2>&1");
      EXPECT_EQ(e.find("Warning"), std::string::npos) << e;
      EXPECT_EQ(e.find("Error"), std::string::npos) << e;
      EXPECT_NE(e.find("Exif.Photo.MakerNote"), std::string::npos) << e;
      EXPECT_NE(e.find("QonCam"), std::string::npos) << e;
    }

    QonZTiffExifQON r;
    ASSERT_EQ(r.ReadFromFile(jpg.c_str()), 0);
    // The TIFF header follows the start marker (2 bytes), the APP1 marker (2), its length (2) and
    // the "Exif" identifier with two zeros (6): 2 + 2 + 2 + 6 = 12.
    EXPECT_EQ(r.GetTiffHeaderOffset(), 12u);
    ExpectCarried(r, param, big ? "MM jpeg" : "II jpeg");
    QonZBuffer<uint8_t> note;
    ASSERT_EQ(r.GetMakerNoteData(&note), 0);
    // Tested on the raw note taken from the file: 16 plus the IFD offset of 8 gives 24, in both
    // byte orders.
    EXPECT_EQ(TestQonMakerNoteHeader(note.GetData(), note.GetCount(), nullptr), 24);
  }
}

}  // namespace
