// IPTC records of JPEG and TIFF files tagged by exiftool: the data sets that
// exiftool lists, the untouched record written back byte for byte, and the
// re-encoded record read by exiftool and exiv2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonBasicLibs/metadata/QonZIptc.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/RequiredTool.h"

using qon_test::ReadAll;
using qon_test::Shell;
using Bytes = std::vector<uint8_t>;

namespace {

// One data set as `exiftool -v3` lists it: record, data set, length and the
// bytes it dumps (the middle of long values is left out: head and tail).
struct Listed {
  int record;
  int dataSet;
  size_t length;
  Bytes head, tail;
};

std::vector<Listed> ListWithExiftool(const std::string& path) {
  const std::string text = Shell("exiftool -v3 '" + path + "'");
  static const std::regex tagLine(R"(- Tag 0x([0-9a-f]{4}), IPTC(\w+) record \((\d+) bytes)");
  static const std::regex hexLine(R"(^[ |]*[0-9a-f]{4,8}: ((?:[0-9a-f]{2} )+))");
  static const std::regex snipLine(R"(\[snip \d+ bytes\])");
  std::vector<Listed> out;
  std::istringstream in(text);
  std::string line;
  bool inSet = false, snipped = false;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, tagLine)) {
      const std::string rec = m[2];
      const int record = rec == "Envelope" ? 1 : rec == "Application" ? 2 : -1;
      out.push_back({record, std::stoi(m[1], nullptr, 16), std::stoul(m[3]), {}, {}});
      inSet = true;
      snipped = false;
    } else if (inSet && std::regex_search(line, m, hexLine)) {
      std::istringstream hex(m[1]);
      std::string h;
      while (hex >> h) (snipped ? out.back().tail : out.back().head).push_back(uint8_t(std::stoi(h, nullptr, 16)));
    } else if (inSet && std::regex_search(line, snipLine)) {
      snipped = true;
    } else {
      inSet = false;
    }
  }
  return out;
}

// The picture with the payload as its first segment, APP13.
Bytes WithApp13(Bytes jpeg, const QonZBuffer<uint8_t>& payload) {
  const size_t len = size_t(payload.GetCount()) + 2;
  Bytes seg = {0xFF, 0xED, uint8_t(len >> 8), uint8_t(len)};
  seg.insert(seg.end(), payload.GetData(), payload.GetData() + payload.GetCount());
  jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
  return jpeg;
}

// Bytes that `exiftool -b` extracts for the tag.
Bytes Extracted(const std::string& tag, const std::string& path) {
  const std::string out = Shell("exiftool -b -" + tag + " '" + path + "'");
  return Bytes(out.begin(), out.end());
}

Bytes Data(const QonZBuffer<uint8_t>* b) { return b ? Bytes(b->GetData(), b->GetData() + b->GetCount()) : Bytes(); }

// The Exif object written out as a file exiftool and exiv2 read: the JPEG
// picture (no metadata) with the record in APP13, or the TIFF structure.
void WriteOut(QonZTiffExif* exif, const Bytes& picture, const std::string& path) {
  if (!picture.empty()) {
    JpegAppSegments t;
    ASSERT_EQ(t.SetIptcAppSegment(exif), 0);
    ASSERT_LE(t.Entry(13)->GetCount(), 65533);
    qon_test::WriteAll(path, WithApp13(picture, *t.Entry(13)));
  } else {
    QonZBuffer<uint8_t> block;
    ASSERT_EQ(exif->WriteToMemory(&block), 0);
    qon_test::WriteAll(path, Data(&block));
  }
}

class QonZTiffExifIptcTest : public TestTempFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(QonZTiffExifIptcTest, ExiftoolDataSetsReadKeptAndReencoded) {
  if (!qon_test::HaveImageTools() || !qon_test::HaveTool("exiv2"))
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or exiv2", "libimage-exiftool-perl imagemagick exiv2");
  const std::string kind = GetParam();
  const bool jpeg = kind == "jpg";
  const std::string in = dir + "/in." + kind, kept = dir + "/kept." + kind, again = dir + "/again." + kind,
                    cap = dir + "/caption.txt";
  std::string caption;
  for (int i = 0; i < 40000; ++i) caption += char('A' + i % 26);
  qon_test::WriteAll(cap, Bytes(caption.begin(), caption.end()));
  ASSERT_EQ(std::system(("convert -size 16x12 xc:teal -depth 8 -strip " + std::string(jpeg ? "" : "-compress None ") + in)
                            .c_str()),
            0);
  const Bytes picture = jpeg ? ReadAll(in) : Bytes();
  // 40000 bytes exceed the caption's official size: -m writes it anyway.
  ASSERT_EQ(std::system(("exiftool -m -q -overwrite_original -IPTC:Keywords=alpha -IPTC:Keywords=beta "
                         "-IPTC:By-line=Someone '-IPTC:Caption-Abstract<=" + cap + "' '" + in + "'")
                            .c_str()),
            0);

  // The data sets exiftool lists, in file order.
  const std::vector<Listed> listed = ListWithExiftool(in);
  ASSERT_GE(listed.size(), 4u);
  QonZTiffExif exif;
  ASSERT_EQ(exif.ReadFromFile(in.c_str()), 0);
  EXPECT_EQ(exif.GetIptcTagAsLong(), !jpeg);  // exiftool writes the TIFF tag as LONG values
  std::unique_ptr<QonZIptcRecord> record(exif.GetIptcRecord());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(size_t(record->GetCount()), listed.size());
  size_t shortest = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    const QonZIptcElem* e = record->GetElem(int32_t(i));
    const Bytes data(e->GetData(), e->GetData() + e->GetLength());
    EXPECT_EQ(e->GetRecordNumber(), listed[i].record) << i;
    EXPECT_EQ(e->GetDataSetNumber(), listed[i].dataSet) << i;
    ASSERT_EQ(data.size(), listed[i].length) << i;
    EXPECT_EQ(Bytes(data.begin(), data.begin() + long(listed[i].head.size())), listed[i].head) << i;
    EXPECT_EQ(Bytes(data.end() - long(listed[i].tail.size()), data.end()), listed[i].tail) << i;
    shortest += data.size() + (data.size() >= 32768 ? 7 : 5);
  }
  EXPECT_EQ(record->GetElem(3)->GetLength(), 40000u);
  EXPECT_EQ(record->GetElem(3)->GetDataSetNumber(), 120);

  // Untouched, the record goes out as exiftool stored it (four length
  // octets, and in TIFF the zero byte that pads the LONG values).
  const Bytes stored = Extracted("IPTC", in);
  ASSERT_EQ(stored.size(), shortest + 2 + (jpeg ? 0 : 1));
  EXPECT_EQ(Data(exif.GetIptcData()), stored);
  WriteOut(&exif, picture, kept);
  EXPECT_EQ(Extracted("IPTC", kept), stored);

  // Re-encoded, the long data set takes two length octets: 0x80 0x02 0x9C
  // 0x40, two bytes fewer; both tools read the same texts back.
  ASSERT_EQ(exif.SetIptcRecord(record.get()), 0);
  const Bytes encoded = Data(exif.GetIptcData());
  ASSERT_EQ(encoded.size(), shortest);
  const Bytes longForm = {0x1C, 0x02, 0x78, 0x80, 0x02, 0x9C, 0x40};
  EXPECT_NE(std::search(encoded.begin(), encoded.end(), longForm.begin(), longForm.end()), encoded.end());
  WriteOut(&exif, picture, again);
  const std::string json = Shell("exiftool -j -IPTC:Caption-Abstract -IPTC:Keywords -IPTC:By-line '" + again + "'");
  EXPECT_NE(json.find("\"Caption-Abstract\": \"" + caption + "\""), std::string::npos) << json.substr(0, 300);
  EXPECT_NE(json.find("\"Keywords\": [\"alpha\",\"beta\"]"), std::string::npos) << json.substr(0, 300);
  EXPECT_NE(json.find("\"By-line\": \"Someone\""), std::string::npos);
  const std::string exiv2 = Shell("exiv2 -pi '" + again + "' 2>/dev/null");
  EXPECT_TRUE(std::regex_search(exiv2, std::regex(R"(Iptc\.Application2\.Caption +String +40000 +)" + caption.substr(0, 40))))
      << exiv2.substr(0, 400);
  EXPECT_TRUE(std::regex_search(exiv2, std::regex(R"(Iptc\.Application2\.Keywords +String +4 +beta)")));
}

INSTANTIATE_TEST_SUITE_P(Files, QonZTiffExifIptcTest, ::testing::Values("jpg", "tif"));

}  // namespace
