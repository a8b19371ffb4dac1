// The codec streams and the small shared helpers.
#include "codecs/formats/codec/QonBGFio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/formats/devices/QonBMDevice.h"
#include "platform/tests/TempFolder.h"

namespace {

// Checks the stream types over a memory block, a written file, a mapped file and a device stream,
// then the resolution, palette and bitmap header helpers. The stream tests share one pattern:
// place the position with a seek, read or write across a boundary, then look at the count returned
// and the position or bytes left behind. A read may fill the caller's buffer or hand back a
// pointer, and both ways are tried. The file tests work in a temporary folder of their own, so no
// state passes between tests.
TEST(QonBGFioMem, ReadWriteAndSeekStayInsideTheBlock) {
  uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  QonBGFioMem m(block, 10);
  EXPECT_TRUE(m.IsMemory());
  ASSERT_EQ(m.Seek(6, QON_BG_SEEK_START), 0);
  uint8_t out[10] = {};
  // Ten bytes are asked for at position 6, so the count is cut to 10 - 6 = 4 rather than the read
  // failing.
  EXPECT_EQ(m.Read(out, 10, nullptr), 4);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(m.Tell(), 10);
  // A seek exactly to the end, or before the start, is refused and leaves
  // the position at the end.
  EXPECT_EQ(m.Seek(0, QON_BG_SEEK_END), -1);
  // The offset is added to the size: 10 - 1 = 9, the last position that a seek accepts.
  EXPECT_EQ(m.Seek(-1, QON_BG_SEEK_END), 0);
  EXPECT_EQ(m.Tell(), 9);
  // From 9 this would land on -11. The refusal moves the position to 10 instead of leaving it at
  // 9.
  EXPECT_EQ(m.Seek(-20, QON_BG_SEEK_CURRENT), -1);
  EXPECT_EQ(m.Tell(), 10);
  // Reads without a buffer point into the block.
  ASSERT_EQ(m.Seek(2, QON_BG_SEEK_START), 0);
  const uint8_t* p = nullptr;
  EXPECT_EQ(m.Read(nullptr, 3, &p), 3);
  EXPECT_EQ(p, block + 2);
  // Writes stop at the end.
  const uint8_t in[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(m.Seek(7, QON_BG_SEEK_START), 0);
  // Position 7 leaves room for three of the eight bytes, at indexes 7, 8 and 9. The short count is
  // the only sign that the rest was dropped.
  EXPECT_EQ(m.Write(in, 8), 3);
  EXPECT_EQ(block[9], 9);
  EXPECT_EQ(m.Tell(), 10);
  // A read-only block takes no writes.
  const uint8_t fixed[4] = {};
  QonBGFioMem ro(fixed, 4);
  // The position is 0 and four bytes lie ahead, so a result of 0 comes from the block being const
  // and not from lack of room.
  EXPECT_EQ(ro.Write(in, 2), 0);
}

TEST(QonBGFio, CreatedFileReplacesTheTargetOnlyWhenClosed) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = dir.File("out.bin");
  {
    // The target gets known text first, so that a kept file and a replaced one can be told apart
    // below.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("old", f);
    std::fclose(f);
  }
  {
    QonBGFio f;
    // This stream lives only in the inner block; its destructor runs before the file is read back.
    ASSERT_EQ(f.Create(path.c_str()), 0);
    EXPECT_EQ(f.Write(reinterpret_cast<const uint8_t*>("new"), 3), 3);
  }  // destroyed without Close: the old file stays
  EXPECT_EQ(qon_test::ReadFileText(path), "old");
  QonBGFio f;
  ASSERT_EQ(f.Create(path.c_str()), 0);
  EXPECT_EQ(f.Write(reinterpret_cast<const uint8_t*>("hello"), 5), 5);
  // Going back and writing one byte overwrites in place: "hello" becomes "hallo" and the size
  // stays 5.
  EXPECT_EQ(f.Seek(1, QON_BG_SEEK_START), 0);
  EXPECT_EQ(f.Write(reinterpret_cast<const uint8_t*>("a"), 1), 1);
  // The position is 2 here, and 2 + INT32_MAX does not fit in 32 bits, so the sum must be refused
  // rather than wrap to a negative position.
  EXPECT_EQ(f.Seek(INT32_MAX, QON_BG_SEEK_CURRENT), -1);
  EXPECT_EQ(f.Seek(-1, QON_BG_SEEK_START), -1);
  EXPECT_EQ(f.GetSize(), 5);
  // The new text is expected under the target name only after this call, so the file is read back
  // after it.
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(qon_test::ReadFileText(path), "hallo");
  // Reads without a buffer hand out a block that the next such read
  // replaces.
  QonBGFio r;
  // A failed open leaves the object usable, as the next line opens the same stream on a file that
  // exists.
  EXPECT_EQ(r.OpenRead(dir.File("missing").c_str()), -1);
  ASSERT_EQ(r.OpenRead(path.c_str()), 0);
  const uint8_t* first = nullptr;
  // The bytes behind first must be compared before the next read without a buffer, which replaces
  // them.
  ASSERT_EQ(r.Read(nullptr, 2, &first), 2);
  EXPECT_EQ(std::memcmp(first, "ha", 2), 0);
  const uint8_t* second = nullptr;
  // Two of the five bytes are consumed, so a request for ten yields three.
  ASSERT_EQ(r.Read(nullptr, 10, &second), 3);
  EXPECT_EQ(std::memcmp(second, "llo", 3), 0);
  EXPECT_EQ(r.Write(reinterpret_cast<const uint8_t*>("x"), 1), 0);
  EXPECT_EQ(r.Close(), 0);
}

TEST(QonBGFioMemMap, MapsWholeFilesAndForwards) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = dir.File("m.bin"), empty = dir.File("empty.bin");
  std::fclose(std::fopen(empty.c_str(), "wb"));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("mapped", f);
  std::fclose(f);
  QonBGFioMemMap m;
  EXPECT_EQ(m.GetSize(), 0);  // nothing held
  EXPECT_EQ(m.CloseFile(), -1);
  // A file of length zero is refused, and the object still holds nothing afterwards, so the next
  // open succeeds.
  EXPECT_EQ(m.OpenFile(empty.c_str()), -1);
  ASSERT_EQ(m.OpenFile(path.c_str()), 0);
  EXPECT_TRUE(m.IsFileOpen());
  // A second open is refused while a file is held. The size and bytes checked next show that the
  // first file stays in place.
  EXPECT_EQ(m.OpenFile(path.c_str()), -1);
  EXPECT_EQ(m.GetSize(), 6);
  const uint8_t* p = nullptr;
  EXPECT_EQ(m.Read(nullptr, 3, &p), 3);
  EXPECT_EQ(std::memcmp(p, "map", 3), 0);
  EXPECT_EQ(m.Tell(), 3);
  EXPECT_EQ(m.CloseFile(), 0);
  EXPECT_FALSE(m.IsFileOpen());
}

// A device read stream that records the seek origins it receives.
class RecordingRead : public QonBMRead {
public:
  // The origin is recorded before the result is chosen, so failing seeks are logged too. A
  // negative offset is the way to make this device fail.
  int16_t Seek(int32_t offset, int32_t origin) override {
    origins.push_back(origin);
    return offset < 0 ? -1 : 0;
  }
  std::vector<int32_t> origins;
};

TEST(QonBReadBGFio, MapsSeekOriginsToTheDeviceLayer) {
  RecordingRead device;
  QonBReadBGFio a(&device);
  EXPECT_FALSE(a.IsMemory());
  // 0, 1 and 2 map to start, current and end; 7 stands for an unknown origin, which falls back to
  // start.
  for (int32_t origin : {0, 1, 2, 7}) EXPECT_EQ(a.Seek(0, origin), 0);
  EXPECT_EQ(device.origins, (std::vector<int32_t>{QON_BM_SEEK_START, QON_BM_SEEK_CURRENT, QON_BM_SEEK_END,
                                                  QON_BM_SEEK_START}));
  // The device answers -1, which the adapter turns into its own status 1015 instead of passing it
  // on.
  EXPECT_EQ(a.Seek(-1, 0), 1015);
  EXPECT_EQ(a.Write(reinterpret_cast<const uint8_t*>("x"), 1), 0);
  // Reads come from the device stream, with or without a buffer.
  uint8_t data[] = {1, 2, 3, 4};
  QonBMRead_Mem mem;
  ASSERT_EQ(mem.Open(nullptr, data, 4), 0);
  QonBReadBGFio b(&mem);
  EXPECT_EQ(b.GetSize(), 4);
  const uint8_t* p = nullptr;
  EXPECT_EQ(b.Read(nullptr, 3, &p), 3);
  // The pointer equals the source array, so nothing was copied and data has to outlive both
  // streams.
  EXPECT_EQ(p, data);
  uint8_t out[4] = {};
  // Three of the four bytes went to the read before, so one is left and the count is cut to 1.
  EXPECT_EQ(b.Read(out, 3, nullptr), 1);
  EXPECT_EQ(out[0], 4);
}

TEST(QonBGResolution, ConvertsBetweenInchesAndMetres) {
  // Unit 1 is per inch and 2 per metre. Results are truncated, not rounded: 72 / 0.0254 = 2834.6
  // gives 2834, and 11811 * 0.0254 = 299.9994 gives 299. Equal units return the value unchanged,
  // and unit 3 on either side gives 0.
  struct Case {
    QonBGResolution record;
    int32_t unit, x, y;
  } cases[] = {
      {{1, 72, 300}, 2, 2834, 11811},
      {{2, 2835, 11811}, 1, 72, 299},
      {{2, 2835, 1}, 2, 2835, 1},
      {{1, 72, 72}, 3, 0, 0},
      {{3, 72, 72}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetResolutionX(c.record, c.unit), c.x);
    EXPECT_EQ(GetResolutionY(c.record, c.unit), c.y);
  }
}

TEST(QonBGPalette, EntriesBytesAndBitmapHeaders) {
  QonBGPalette p;
  const uint8_t bytes[] = {1, 2, 3, 0, 4, 5, 6, 0, 9};
  // Entries are four bytes, so nine bytes make two entries and the ninth is dropped; reading byte
  // 8 then gives 0.
  ASSERT_TRUE(p.SetBytes(bytes, sizeof bytes));
  EXPECT_EQ(p.GetCount(), 2);
  EXPECT_EQ(p.GetByte(5), 5);
  EXPECT_EQ(p.GetByte(8), 0);
  // Starting from 1 shows that an index past the end writes a zero and does not leave the variable
  // alone.
  uint32_t e = 1;
  p.GetEntry(&e, 2);
  EXPECT_EQ(e, 0u);
  p.GetEntry(&e, 1);
  // The entry bytes 4, 5, 6, 0 are read with the lowest byte first.
  EXPECT_EQ(e, 0x060504u);
  ASSERT_TRUE(p.Resize(0));
  EXPECT_EQ(p.GetByteCount(), 0);

  // The header takes 40 bytes. 256 colours add 256 * 4 = 1024, and 32 bits adds three masks of
  // four bytes, giving 52.
  EXPECT_EQ(GetBitmapInfoBytes(8, 256), 1064);
  EXPECT_EQ(GetBitmapInfoBytes(32, 0), 52);
  EXPECT_EQ(GetBitmapInfoBytes(24, 0), 40);
  plat::BitmapInfoHeader h;
  // The width loses its sign while the height keeps it, since a negative height marks a top-down
  // bitmap. A row of 5 * 3 = 15 bytes is padded to 16, and three rows make 48.
  InitBitmapHeader(&h, -5, -3, 24);
  EXPECT_EQ(h.width, 5);
  EXPECT_EQ(h.height, -3);
  EXPECT_EQ(h.xPelsPerMeter, 3779);
  EXPECT_EQ(h.sizeImage, 48u);
  EXPECT_EQ(GetBitmapHeaderHeight(&h), 3);
  uint32_t masks[3];
  SetDefaultBitMasks(masks, 16);
  EXPECT_EQ(masks[1], 0x07E0u);
  uint32_t table[QON_PAGE_TABLE_WORDS];
  // The table is filled with ones first, so a zero read back can only come from the clearing.
  std::memset(table, 0xFF, sizeof table);
  EXPECT_EQ(ClearPageTable(table)[1024], 0u);
}

}  // namespace
