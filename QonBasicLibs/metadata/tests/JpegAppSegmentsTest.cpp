// The application-segment table: entry access, the three payloads the
// system writes, and the image output's calling order that keeps ICC
// profile and IPTC record out of the Exif block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"

namespace {

std::vector<uint8_t> Bytes(const QonZBuffer<uint8_t>* b) {
  return b && b->GetData() ? std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetCount())
                           : std::vector<uint8_t>();
}

// An object with an IFD0 that holds one tag.
void GiveIfd0(QonZTiffExif* exif) {
  exif->InsertIfd(QonZTiffExifIFD(), -1);
  QonZTiffExifTag t;
  ASSERT_EQ(t.SetShort(274, 1), 0);
  exif->AddIfdTag(t, 0);
}

// An IPTC record: Caption-Abstract (2:120) "hello", odd in length.
const uint8_t kIptc[] = {0x1C, 0x02, 0x78, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};

TEST(JpegAppSegments, EntryAccess) {
  JpegAppSegments t;
  QonZBuffer<uint8_t> out(3, true);
  std::memset(out.GetData(), 7, 3);
  EXPECT_EQ(t.GetJpegAppSegment(-1, &out), -1);
  EXPECT_EQ(t.GetJpegAppSegment(16, &out), -1);
  EXPECT_EQ(t.GetJpegAppSegment(5, &out), 1);
  EXPECT_EQ(Bytes(&out), (std::vector<uint8_t>{7, 7, 7}));
  const uint8_t b[] = {1, 2, 3, 4};
  ASSERT_EQ(t.SetEntry(5, b, 4), 0);
  EXPECT_EQ(t.GetJpegAppSegment(5, &out), 0);
  EXPECT_EQ(Bytes(&out), (std::vector<uint8_t>{1, 2, 3, 4}));
  t.FreeEntry(5);
  EXPECT_FALSE(t.Has(5));
}

TEST(JpegAppSegments, PayloadsAndTheOutputsCallingOrder) {
  QonZTiffExif exif;
  GiveIfd0(&exif);
  std::vector<uint8_t> icc(70000);
  for (size_t i = 0; i < icc.size(); ++i) icc[i] = uint8_t(i * 31);
  ASSERT_EQ(exif.SetIccProfileBytes(icc.data(), int32_t(icc.size())), 0);
  ASSERT_EQ(exif.SetIptcData(kIptc, sizeof kIptc), 0);
  JpegAppSegments t;
  ASSERT_EQ(t.SetIptcAppSegment(&exif), 0);
  ASSERT_EQ(exif.SetIptcData(nullptr, 0), 0);
  ASSERT_EQ(t.SetIccAppSegment(&exif), 0);
  ASSERT_EQ(exif.SetIccProfile(nullptr), 0);
  ASSERT_EQ(t.SetExifAppSegment(&exif), 0);

  // APP2: one chunk 1 of 1 with the whole profile, whatever its size.
  std::vector<uint8_t> app2 = Bytes(t.Entry(2));
  ASSERT_EQ(app2.size(), icc.size() + 14);
  EXPECT_EQ(0, std::memcmp(app2.data(), "ICC_PROFILE\0\1\1", 14));
  EXPECT_TRUE(std::equal(icc.begin(), icc.end(), app2.begin() + 14));

  // APP13: "Photoshop 3.0", one unnamed 8BIM 1028 block, padded to even.
  std::vector<uint8_t> expect = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                 '8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 10};
  expect.insert(expect.end(), std::begin(kIptc), std::end(kIptc));
  EXPECT_EQ(Bytes(t.Entry(13)), expect);

  // APP1: "Exif" 0 0 and a TIFF block that holds neither profile nor record.
  std::vector<uint8_t> app1 = Bytes(t.Entry(1));
  ASSERT_GT(app1.size(), 14u);
  EXPECT_EQ(0, std::memcmp(app1.data(), "Exif\0\0", 6));
  QonZStorageMemBrowse s(app1.data() + 6, int32_t(app1.size() - 6));
  QonZTiffExif back;
  ASSERT_EQ(back.ReadFrom(&s), 0);
  EXPECT_EQ(back.GetIccProfile(), nullptr);
  EXPECT_EQ(back.GetIptcData(), nullptr);

  // Without profile or record the entries are freed again.
  EXPECT_EQ(t.SetIccAppSegment(&exif), 0);
  EXPECT_EQ(t.SetIptcAppSegment(&exif), 0);
  EXPECT_FALSE(t.Has(2));
  EXPECT_FALSE(t.Has(13));
  EXPECT_EQ(t.SetExifAppSegment(nullptr), 0);
  EXPECT_FALSE(t.Has(1));
}

TEST(JpegAppSegments, ProfileAndRecordStayInTheExifBlockWithoutTheCallingOrder) {
  QonZTiffExif exif;
  GiveIfd0(&exif);
  const uint8_t icc[40] = {0, 0, 0, 40};
  ASSERT_EQ(exif.SetIccProfileBytes(icc, sizeof icc), 0);
  ASSERT_EQ(exif.SetIptcData(kIptc, sizeof kIptc), 0);
  JpegAppSegments t;
  ASSERT_EQ(t.SetExifAppSegment(&exif), 0);
  std::vector<uint8_t> app1 = Bytes(t.Entry(1));
  QonZStorageMemBrowse s(app1.data() + 6, int32_t(app1.size() - 6));
  QonZTiffExif back;
  ASSERT_EQ(back.ReadFrom(&s), 0);
  EXPECT_NE(back.GetIccProfile(), nullptr);
  EXPECT_NE(back.GetIptcData(), nullptr);
}

}  // namespace
