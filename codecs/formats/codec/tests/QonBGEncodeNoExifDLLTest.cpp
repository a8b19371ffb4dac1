// The encoder base, registry and front end, driven with test encoders put
// into the factory table.
#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/codec/tests/TestCodecs.h"
#include "platform/tests/TempFolder.h"

namespace {

using qon_test::FakeEncoder;

FakeEncoder* g_last = nullptr;

QonBGEncodeBase* MakeBmp(const char*, QonBGFioBase*) {
  g_last = new FakeEncoder;
  g_last->extensions = {"bmp"};
  return g_last;
}

QonBGEncodeBase* MakeJpeg(const char*, QonBGFioBase*) {
  g_last = new FakeEncoder;
  g_last->extensions = {"jpg", "jpeg"};
  g_last->byExtension = false;
  return g_last;
}

QonBGEncodeBase* MakePng(const char*, QonBGFioBase*) {
  g_last = new FakeEncoder;
  g_last->extensions = {"png"};
  g_last->toStream = false;
  return g_last;
}

const QonBGEncoderFactoryRow kRows[] = {{1, MakeBmp, true}, {5, MakeJpeg, true}, {11, MakePng, false}};

class QonBGEncodeNoExifDLLTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetEncoderFactoryForTesting(kRows, 3);
    ASSERT_TRUE(dir_.Ok());
  }
  void TearDown() override { SetEncoderFactoryForTesting(nullptr, 0); }
  qon_test::TempFolder dir_;
};

TEST_F(QonBGEncodeNoExifDLLTest, JpegIsChosenOnlyById) {
  ASSERT_EQ(GetEncoderRegistryCount(), 4);
  QonBGEncodeNoExifDLL front;
  std::string path = dir_.File("out.jpg");
  EXPECT_EQ(front.OpenFile(path.c_str(), 1, 0), QON_BG_UNSUPPORTED);
  ASSERT_EQ(front.OpenFile(path.c_str(), 1, 5), 0);
  EXPECT_EQ(g_last->extensions[0], "jpg");
  EXPECT_EQ(front.OpenFile(path.c_str(), 1, 5), QON_BG_ALREADY_OPEN);
  EXPECT_EQ(front.Close(), 0);
  // The created file is put in place at Close.
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(front.OpenFile(dir_.File("x.BMP").c_str(), 1, 0), 0);
  EXPECT_EQ(g_last->extensions[0], "bmp");
  front.Close();
  EXPECT_EQ(front.OpenFile(dir_.File("no/such/folder/x.bmp").c_str(), 1, 1), -1);
}

TEST_F(QonBGEncodeNoExifDLLTest, OptionsReachTheNextEncoder) {
  QonBGEncodeNoExifDLL front;
  EXPECT_EQ(front.SetProperty(QON_BG_OPTION_14, nullptr, 7, 0, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(front.SetProperty(QON_BG_OPTION_16, nullptr, 5, 0, -1), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(front.OpenFile(dir_.File("a.png").c_str(), 1, 0), 0);
  EXPECT_EQ(g_last->option14, 5);
  EXPECT_EQ(g_last->option16, 7);
  front.Close();
  EXPECT_EQ(front.SetProperty(QON_BG_OPTION_14, nullptr, 13, 0, -1), 0);
  ASSERT_EQ(front.OpenFile(dir_.File("a.png").c_str(), 1, 11), 0);
  EXPECT_EQ(g_last->option14, 13);
  front.Close();
}

TEST_F(QonBGEncodeNoExifDLLTest, StreamOpensAndWriteLines) {
  uint8_t block[16];
  QonBGFioMem stream(block, sizeof block);
  QonBGEncodeNoExifDLL front;
  EXPECT_EQ(front.WriteLines(block, 1, nullptr), -1);  // nothing open
  EXPECT_EQ(front.OpenStream(&stream, 1, 11), QON_BG_UNSUPPORTED);
  EXPECT_EQ(front.OpenStream(&stream, 1, 0), QON_BG_UNSUPPORTED);
  ASSERT_EQ(front.OpenStream(&stream, 1, 1), 0);
  ASSERT_EQ(front.SetImageInfo(1, 3, 24, 0), 0);
  std::vector<uint8_t> lines(4 * 5);
  int32_t written = 0;
  EXPECT_EQ(front.WriteLines(lines.data(), 5, &written), -1);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(g_last->lines, 3);
  EXPECT_EQ(front.Close(), 0);
}

TEST(QonBGEncodeBase, SetBitmapInfoDescribesTheImage) {
  FakeEncoder e;
  std::vector<uint8_t> block(40 + 1024, 7);
  auto* info = reinterpret_cast<plat::BitmapInfo*>(block.data());
  info->header.width = 4;
  info->header.height = -3;
  info->header.bitCount = 8;
  EXPECT_EQ(e.SetBitmapInfo(info, 20, 0), -1);
  EXPECT_EQ(e.SetBitmapInfo(nullptr, 0, 0), -1);
  ASSERT_EQ(e.SetBitmapInfo(info, 0, 0), 0);
  EXPECT_EQ(e.height, 3);
  EXPECT_EQ(e.palette.size(), 1024u);
  // A known size bounds the colour table that is read.
  ASSERT_EQ(e.SetBitmapInfo(info, 40 + 64, 0), 0);
  EXPECT_EQ(e.palette.size(), 64u);
  EXPECT_EQ(e.GetBitmapInfoSize(0, -1), 40u + 64);
  info->header.bitCount = 64;
  EXPECT_EQ(e.SetBitmapInfo(info, 0, 0), -1);
}

}  // namespace
