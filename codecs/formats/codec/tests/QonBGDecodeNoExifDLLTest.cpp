// The decoder bases, registry and front end, driven with test decoders put
// into the factory table.
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/codec/tests/TestCodecs.h"
#include "platform/tests/TempFolder.h"

namespace {

using qon_test::FakeDecoder;

// Recognises a file by its first bytes.
bool StartsWith(const char* path, const std::string& head) {
  if (path == nullptr) return false;
  return qon_test::ReadFileText(path).rfind(head, 0) == 0;
}

QonBGDecodeBase* MakeBmp(const char* path, QonBGFioBase*, const uint8_t*, int32_t) {
  auto* d = new FakeDecoder;
  d->extensions = {"bmp"};
  d->signature = StartsWith(path, "BM");
  return d;
}

QonBGDecodeBase* MakePng(const char* path, QonBGFioBase*, const uint8_t*, int32_t) {
  auto* d = new FakeDecoder;
  d->extensions = {"png"};
  d->usesStream = false;
  d->answersFilter = false;
  d->signature = StartsWith(path, "\x89PNG");
  return d;
}

QonBGDecodeBase* MakeJpeg(const char*, QonBGFioBase*, const uint8_t*, int32_t) {
  auto* d = new FakeDecoder;
  d->extensions = {"jpg", "jpeg"};
  return d;
}

const QonBGDecoderFactoryRow kRows[] = {{1, MakeBmp}, {7, nullptr}, {19, MakePng}, {27, MakeJpeg}};

class QonBGDecodeNoExifDLLTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetDecoderFactoryForTesting(kRows, 4);
    ASSERT_TRUE(dir_.Ok());
  }
  void TearDown() override { SetDecoderFactoryForTesting(nullptr, 0); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_.File(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  qon_test::TempFolder dir_;
};

TEST_F(QonBGDecodeNoExifDLLTest, RegistryHoldsOneEntryPerExtension) {
  ASSERT_EQ(GetDecoderRegistryCount(), 4);
  const QonBGDecoderEntry* png = GetDecoderRegistryEntry(1);
  EXPECT_EQ(png->id, 19u);
  EXPECT_EQ(png->filterText, "png [*.png]");  // the decoder has no filter text
  EXPECT_FALSE(png->usesStream);
  EXPECT_EQ(GetDecoderRegistryEntry(0)->filterText, "Fake[*.bmp]");
  EXPECT_EQ(FindFormatIndex(27), 2);
  EXPECT_EQ(FindFormatIndex(7), -1);  // no maker, no entry
}

TEST_F(QonBGDecodeNoExifDLLTest, ExtensionSearchComparesTheLowerCasedTail) {
  struct Case {
    const char* path;
    int32_t index;
  } cases[] = {{"/a/b.JPEG", 3}, {"/a/b.jpg", 2}, {"/a/xbmp", 0}, {"/a/b.Png", 1}, {"/a/b.tif", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindFormatIndexByExtension(c.path), c.index) << c.path;
  EXPECT_EQ(GetDecoderRegistryEntry(3)->extension, "jpeg");
}

TEST_F(QonBGDecodeNoExifDLLTest, ContentDecidesOnlyWithoutAKnownExtension) {
  std::string png = Write("picture.xyz", "\x89PNG\r\n");
  EXPECT_EQ(FindFormatIndexByContent(png.c_str()), 1);
  QonBGDecodeNoExifDLL front;
  ASSERT_EQ(front.OpenFile(png.c_str(), 0), 0);
  EXPECT_EQ(static_cast<FakeDecoder*>(front.GetDecoder())->extensions[0], "png");
  EXPECT_EQ(front.OpenFile(png.c_str(), 0), QON_BG_ALREADY_OPEN);
  EXPECT_TRUE(front.IsOpen());
  EXPECT_EQ(front.Close(), 0);
  // Named .bmp, a PNG file goes to the bitmap decoder without a probe.
  std::string named = Write("named.bmp", "\x89PNG\r\n");
  ASSERT_EQ(front.OpenFile(named.c_str(), 0), 0);
  EXPECT_EQ(static_cast<FakeDecoder*>(front.GetDecoder())->extensions[0], "bmp");
  front.Close();
  std::string unknown = Write("plain.xyz", "nothing");
  EXPECT_EQ(front.OpenFile(unknown.c_str(), 0), QON_BG_UNSUPPORTED);
  EXPECT_EQ(front.OpenFile(unknown.c_str(), 5), QON_BG_UNSUPPORTED);
  EXPECT_EQ(front.OpenFile(dir_.File("missing.bmp").c_str(), 1), QON_BG_STREAM_FAILED);
  EXPECT_EQ(front.OpenFile(nullptr, 0), QON_BG_BAD_ARGUMENT);
}

TEST_F(QonBGDecodeNoExifDLLTest, StreamOpensNeedAStreamDecoder) {
  uint8_t bytes[4] = {};
  QonBGFioMem stream(bytes, 4);
  QonBGDecodeNoExifDLL front;
  EXPECT_EQ(front.OpenStream(nullptr, 1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(front.OpenStream(&stream, 0), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(front.OpenStream(&stream, 19), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(front.OpenStream(&stream, 99), QON_BG_UNSUPPORTED);
  // Nothing open: the forwards answer 1004, false or 0.
  int32_t w = 0;
  EXPECT_EQ(front.GetImageInfo(&w, nullptr, nullptr, nullptr, nullptr, 0, -1), QON_BG_NOT_OPEN);
  EXPECT_FALSE(front.IsOpen());
  EXPECT_EQ(front.GetImageCount(), 0);
  EXPECT_EQ(front.GetLinePosition(), 0);
  EXPECT_EQ(front.Close(), QON_BG_NOT_OPEN);
  ASSERT_EQ(front.OpenStream(&stream, 1), 0);
  EXPECT_EQ(front.GetImageCount(), 1);
  EXPECT_EQ(front.OpenStream(&stream, 1), QON_BG_ALREADY_OPEN);
  EXPECT_EQ(front.Close(), 0);
}

TEST(QonBGDecodeNoExifDLL, BuiltinRegistryHoldsTheTiffDecoder) {
  BuildDecoderRegistry();
  const QonBGDecoderEntry* e = GetDecoderRegistryEntry(FindFormatIndex(31));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, 31u);
  EXPECT_EQ(e->extension, "tif");
  EXPECT_EQ(e->filterText, "Tag Image File Format[*.tif]");
  EXPECT_TRUE(e->usesStream);
  EXPECT_FALSE(e->usesMemoryImage);
}

TEST(QonBGDecodeBase, BitmapInformationOfTheImage) {
  FakeDecoder d;
  EXPECT_EQ(d.GetImageCount(), QON_BG_NOT_OPEN);
  EXPECT_EQ(d.GetBitmapInfoSize(0, -1), 0u);
  ASSERT_EQ(d.Open(), 0);
  EXPECT_EQ(d.Open(), QON_BG_ALREADY_OPEN);
  EXPECT_EQ(d.GetResolutionCount(1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.GetResolutionCount(0), 1);
  struct Case {
    int32_t bits, compression, palette;
    uint32_t size;
  } sizes[] = {{8, 0, 256, 1064}, {32, 3, 0, 52}, {24, 0, 0, 40}, {32, 0, 0, 40}, {12, 0, 0, 0}};
  for (const Case& c : sizes) {
    d.bits = c.bits, d.compression = c.compression, d.paletteCount = c.palette;
    EXPECT_EQ(d.GetBitmapInfoSize(0, -1), c.size) << c.bits;
  }
  d.bits = 24, d.compression = 0, d.paletteCount = 0;
  std::vector<uint8_t> block(1064);
  auto* h = reinterpret_cast<plat::BitmapInfoHeader*>(block.data());
  ASSERT_EQ(d.GetBitmapInfo(h, 0, -1), 0);
  EXPECT_EQ(h->height, -2);
  EXPECT_EQ(h->sizeImage, 24u);
  EXPECT_EQ(h->size, 40u);
  d.bits = 8, d.paletteCount = 256, d.width = 5;
  ASSERT_EQ(d.GetBitmapInfo(h, 0, -1), 0);
  EXPECT_EQ(h->clrUsed, 256u);
  EXPECT_EQ(h->sizeImage, 16u);
  EXPECT_EQ(block[40 + 1023], 1023 & 0xFF);
  d.bits = 32, d.compression = 3;
  ASSERT_EQ(d.GetBitmapInfo(h, 0, -1), 0);
  EXPECT_EQ(h->sizeImage, 40u);
  EXPECT_EQ(block[40 + 2], 0xFF);  // red mask 0x00FF0000
  d.bits = 12;
  EXPECT_EQ(d.GetBitmapInfo(h, 0, -1), QON_BG_UNSUPPORTED);
  EXPECT_EQ(d.GetBitmapInfo(nullptr, 0, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.Close(), 0);
  EXPECT_EQ(d.GetBitmapInfo(h, 0, -1), QON_BG_NOT_OPEN);
}

}  // namespace
