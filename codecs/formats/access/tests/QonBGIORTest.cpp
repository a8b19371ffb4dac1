// Tests of QonBGIOR: the abstract image reader of the general image layer.
#include "codecs/formats/access/QonBGIOR.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/formats/access/QonBGIOW.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// A reader of a memory block whose bytes are its rows: width 1 at 8 bits,
// each line 4 bytes, as many lines as the block holds.
class RowReader : public QonBGIOR {
public:
  // Public, like width, so a test can change the header between two calls on one reader.
  int32_t bits = 8;
  uint32_t GetVersion() override { return 0x301; }
  int16_t GetClassName(char* out) override {
    std::strcpy(out, "RowReader");
    return 0;
  }
  int16_t SetOutputSize(int32_t, int32_t) override { return 0; }
  int16_t GetOutputSize(int32_t*, int32_t*, int32_t) override { return 0; }
  int32_t GetBitmapInfoSize() override { return 40; }
  // Sets only the fields the tests rely on and leaves the rest as the caller passed it. The height
  // is negative for top-down rows: a block of 24 bytes gives -6.
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override {
    out->header.size = 40;
    out->header.width = width;
    out->header.height = -(memorySize_ / 4);
    out->header.bitCount = static_cast<uint16_t>(bits);
    return 0;
  }
  // Asks the stream for 4 bytes per line and counts the lines from the bytes that really came, so
  // a short read moves currentLine_ by less than count. A null result alone signals failure;
  // status is not looked at.
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override {
    int16_t status = 0;
    int32_t n = 0;
    const uint8_t* p = stream_->Read(count * 4, &n, buffer, &status);
    if (p == nullptr) return nullptr;
    currentLine_ += n / 4;
    if (got) *got = n / 4;
    return const_cast<uint8_t*>(p);
  }
  // The line counter and the stream go back together; moving only one would make the reported line
  // disagree with the bytes read next.
  int16_t StartRead() override {
    currentLine_ = 0;
    return stream_->SeekTo(0);
  }
  int32_t GetPropertyCount() override { return 0; }
  int16_t GetPropertyByIndex(int32_t, QonBTypedValue*) override { return -1; }
  int16_t GetProperty(uint32_t, QonBTypedValue*) override { return -1; }
  int32_t width = 1;
};

TEST(QonBGIOR, OpensAMemoryBlockAndReadsBands) {
  // Each row is filled with its own number, so the first byte of a row read back tells which row
  // it is.
  const uint8_t rows[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
  RowReader r;
  // Loading needs an open source, and Open in turn needs a path or a memory block.
  EXPECT_EQ(r.LoadImage(0), -6);
  EXPECT_EQ(r.Open(nullptr, nullptr, 0), -1);
  ASSERT_EQ(r.Open(nullptr, rows, sizeof rows), 0);  // makes the memory device
  EXPECT_TRUE(r.IsOpen());
  ASSERT_NE(r.GetDevice(), nullptr);
  // Index 1 is refused with -3 as this reader has one picture, and loading the same picture twice
  // gives -1.
  EXPECT_EQ(r.LoadImage(1), -3);
  EXPECT_EQ(r.LoadImage(0), 0);
  EXPECT_EQ(r.LoadImage(0), -1);
  EXPECT_EQ(r.GetHeight(), 6);
  EXPECT_EQ(r.GetImageByteSize(), 24);
  uint8_t band[8];
  int32_t got = 0;
  // Starts at row 3 whatever the current line is, and returns the caller's own buffer when one is
  // given.
  ASSERT_EQ(r.ReadLinesFrom(3, 2, &got, band), band);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(band[0], 3);
  EXPECT_EQ(band[4], 4);
  EXPECT_EQ(r.SeekLine(5), 0);
  EXPECT_EQ(r.GetCurrentLine(), 5);
  // Unloading works once per load and leaves the reader open, so Close still has its work to do.
  EXPECT_EQ(r.UnloadImage(), 0);
  EXPECT_EQ(r.UnloadImage(), -1);
  EXPECT_EQ(r.Close(), 0);
  EXPECT_FALSE(r.IsOpen());
}

TEST(QonBGIOR, SmallAccessorsKeepTheirRules) {
  RowReader r;
  int32_t x = 7;
  // With one null pointer the call fails before it writes through the other, so x keeps its 7.
  EXPECT_EQ(r.GetResolution(&x, nullptr), -3);
  EXPECT_EQ(x, 7);
  // An order out of range falls back to 1 instead of keeping the value or failing; 2 is accepted.
  r.SetLineOrder(7);
  EXPECT_EQ(r.GetLineOrder(), 1);
  r.SetLineOrder(2);
  EXPECT_EQ(r.GetLineOrder(), 2);
  EXPECT_EQ(r.SetPath(nullptr), -3);
  EXPECT_EQ(r.GetPath(nullptr), -1);
  EXPECT_EQ(r.DetachTag(), -1);
  EXPECT_EQ(r.AttachTag(5), 0);
  EXPECT_EQ(r.GetTag(), 5u);
  EXPECT_TRUE(r.HasTag());
  QonBSplitPath path("/x.bmp");
  EXPECT_EQ(r.Open(&path, nullptr, 0), -1);  // a path without a device

  struct Case {
    // Rows are rounded up to 4 bytes: 5 pixels of 24 bits are 15 bytes and give 16, and 3 pixels
    // of 4 bits need 2 bytes and give 4. Depths 2 and 48 are not supported and give 0.
    int32_t width, bits, bytes;
  } cases[] = {{1, 1, 4}, {5, 24, 16}, {3, 4, 4}, {9, 8, 12}, {3, 16, 8}, {2, 32, 8}, {1, 64, 8}, {4, 2, 0}, {4, 48, 0}};
  for (const Case& c : cases) {
    r.width = c.width;
    r.bits = c.bits;
    EXPECT_EQ(r.GetBytesPerLine(), c.bytes) << c.width << "x" << c.bits;
  }
}

// Refuses lines and headers alike, so the answers tested below come from the base class.
class NullWriter : public QonBGIOW {
public:
  uint32_t GetVersion() override { return 0x301; }
  int16_t GetClassName(char*) override { return 0; }
  int32_t GetPropertyCount() override { return 0; }
  int16_t GetPropertyByIndex(int32_t, QonBTypedValue*) override { return -1; }
  int16_t GetProperty(uint32_t, QonBTypedValue*) override { return -1; }
  int16_t WriteLines(int32_t, int32_t*, const uint8_t*) override { return -1; }
  int16_t SetBitmapInfo(const plat::BitmapInfo*, uint32_t) override { return -1; }
};

TEST(QonBGIOW, ChecksTopDownHeadersWithinTheLimits) {
  NullWriter w;
  struct Case {
    // Width may run from 1 to 32767 and height from -1 to -32767. INT32_MIN has a case of its own
    // because its negation does not fit in 32 bits.
    int32_t width, height;
    bool ok;
  } cases[] = {{100, 100, false}, {100, -100, true}, {32767, -32767, true}, {32768, -1, false},
               {0, -1, false},    {1, -32768, false}, {1, INT32_MIN, false}};
  for (const Case& c : cases) {
    // All other fields stay zero, so the verdict rests on the two sizes alone.
    plat::BitmapInfoHeader h{};
    h.width = c.width;
    h.height = c.height;
    EXPECT_EQ(w.CheckBitmapInfo(&h), c.ok) << c.width << "x" << c.height;
  }
  EXPECT_FALSE(w.CheckBitmapInfo(nullptr));
  QonBSplitPath path("/x.bmp");
  EXPECT_EQ(w.Create(nullptr, nullptr, 0), -3);
  EXPECT_EQ(w.Create(&path, nullptr, 0), -1);
  // The flag by itself makes the writer count as open, even after both Create calls failed.
  w.SetOpenFlagA(true);
  EXPECT_TRUE(w.IsOpen());
}

TEST(QonBGIOW, CloseKeepsAStreamTheCallerHandedIn) {
  // Declared before the writer, so the device outlives the object that points to it.
  QonBMDevice_MSDOS device;
  QonBMWrite* stream = device.CreateWrite();
  NullWriter w;
  w.SetDevice(&device);
  ASSERT_EQ(w.OpenOnStream(stream), 0);
  EXPECT_TRUE(w.IsOpen());
  EXPECT_EQ(w.Close(), -1);  // the stream was never opened on a file
  // The writer lets go of the stream even though Close reported an error.
  EXPECT_EQ(w.GetStream(), nullptr);
  EXPECT_EQ(device.DeleteWrite(stream), 0);  // still ours to delete
}

}  // namespace
