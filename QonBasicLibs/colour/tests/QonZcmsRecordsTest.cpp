// The ICC header and tag-entry records: their stored bytes, the word
// accessors, and a profile assembled from them as lcms2 reads it.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/colour/QonZcmsProfile.h"

namespace {
// Checks that the header and tag-entry records keep their fields as big-endian bytes, then that
// those bytes form a profile lcms2 accepts. Sig packs four characters with the first in the top
// byte, the same order in which the records store a signature. The first test compares record
// bytes directly. The second fills in offsets, sizes and the total before it appends any data, so
// the order of the inserts must match the positions already written.
uint32_t Sig(const char* s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint8_t(s[3]);
}
}  // namespace

TEST(QonZcmsRecords, HeaderAndEntryBytes) {
  QonZcmsHeader h;
  EXPECT_EQ(QonZcmsGetWord0(h), 128u);
  for (int i = 0; i < 128; ++i) {
    // Word 0 of a default header is 128, stored as 00 00 00 80, so byte 3 is the only non-zero one
    // outside the signature at 36 to 39.
    const uint8_t expect = i == 3 ? 0x80 : (i >= 36 && i < 40) ? uint8_t("acsp"[i - 36]) : 0;
    EXPECT_EQ(h.GetBytes()[i], expect) << i;
  }
  QonZcmsHeader fromNull(nullptr);
  EXPECT_EQ(0, std::memcmp(fromNull.GetBytes(), h.GetBytes(), 128));
  QonZcmsSetWord2(&h, 0x02100000);
  EXPECT_EQ(h.GetBytes()[8], 0x02);
  QonZcmsHeader copy;
  copy = h;
  EXPECT_EQ(QonZcmsGetWord2(copy), 0x02100000u);

  QonZcmsTagEntry e(Sig("wtpt"));
  EXPECT_EQ(0, std::memcmp(e.GetBytes(), "wtpt\0\0\0\0\0\0\0\0", 12));
  QonZcmsSetWord1(&e, 384);
  // 384 is 0x180, so the stored bytes are 00 00 01 80.
  const uint8_t off[4] = {0, 0, 1, 0x80};
  EXPECT_EQ(0, std::memcmp(e.GetBytes() + 4, off, 4));
  EXPECT_EQ(QonZcmsGetWord1(e), 384u);
  QonZcmsSetWord2(&e, 20);
  EXPECT_EQ(QonZcmsGetWord0(e), Sig("wtpt"));
  EXPECT_EQ(QonZcmsGetWord2(e), 20u);
  static_assert(sizeof(QonZcmsTagEntry) == 12, "entries lie back to back as stored");
}

TEST(QonZcmsRecords, AssembledProfileOpensInLcms) {
  // Header, tag count, an array of entries and two tags, laid out with the
  // records alone.
  const uint8_t xyz[20] = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0, 0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  const char text[] = "text\0\0\0\0hello";
  QonZcmsHeader h;
  std::memcpy(h.GetBytes() + 12, "mntrRGB XYZ ", 12);
  QonZcmsSetWord2(&h, 0x02100000);
  QonZcmsTagEntry entries[2] = {QonZcmsTagEntry(Sig("wtpt")), QonZcmsTagEntry(Sig("cprt"))};
  // The first tag starts behind header, count and table: 128 + 4 + 24 = 156. The second follows at
  // 176.
  uint32_t position = 128 + 4 + sizeof entries;
  QonZcmsSetWord1(&entries[0], position);
  QonZcmsSetWord2(&entries[0], sizeof xyz);
  position += sizeof xyz;
  QonZcmsSetWord1(&entries[1], position);
  QonZcmsSetWord2(&entries[1], sizeof text);
  // The text takes 14 bytes with its terminator. The entry keeps 14, while the position moves on
  // by 16, to 192.
  position += (sizeof text + 3) & ~3u;
  QonZcmsSetWord0(&h, position);

  std::vector<uint8_t> bytes(h.GetBytes(), h.GetBytes() + 128);
  const uint8_t count[4] = {0, 0, 0, 2};
  bytes.insert(bytes.end(), count, count + 4);
  // Both entries are copied through the first one's pointer, which works because each is exactly
  // 12 bytes.
  const uint8_t* table = entries[0].GetBytes();
  bytes.insert(bytes.end(), table, table + sizeof entries);
  bytes.insert(bytes.end(), xyz, xyz + sizeof xyz);
  bytes.insert(bytes.end(), text, text + sizeof text);
  bytes.resize(position, 0);

  cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(cmsGetTagCount(p), 2);
  EXPECT_EQ(uint32_t(cmsGetTagSignature(p, 0)), Sig("wtpt"));
  EXPECT_EQ(uint32_t(cmsGetTagSignature(p, 1)), Sig("cprt"));
  EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
  cmsUInt32Number written = 0;
  // A null buffer asks lcms2 for the size alone.
  ASSERT_TRUE(cmsSaveProfileToMem(p, nullptr, &written));
  EXPECT_EQ(written, position);
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigMediaWhitePointTag));
  ASSERT_NE(white, nullptr);
  // 0xF6D6 is 63190, and 63190 / 65536 is 0.9642.
  EXPECT_NEAR(white->X, 0.9642, 1e-3);
  cmsCloseProfile(p);
}
