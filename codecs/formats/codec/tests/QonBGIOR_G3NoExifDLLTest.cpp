// The decoder-backed reader, reached through the reader chooser by ".tif",
// against ImageMagick's reading of files made with convert.
#include "codecs/formats/codec/QonBGIOR_G3NoExifDLL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/tests/PluginFolder.h"
#include "codecs/formats/devices/QonBMDevice.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Bytes;
using qon_test::Output;
using qon_test::Sh;

// Reads TIFF files through the decoder-backed reader and compares the rows with the raw pixels
// ImageMagick gives for the same file. The fixture makes each picture with convert in a temporary
// folder and offers one full read, which goes from Open through LoadImage and BeginRead to
// repeated ReadLines and then unwinds. Some tests get their reader from the chooser and give it
// back with ReleaseObject; others build it directly to try format ids, call order and opening on a
// stream. Rows are padded in the reader and packed in ImageMagick's output, so comparisons step
// through the two at different widths.
std::string Text(QonBGIOR* r, uint32_t code) {
  QonBTypedValue v;
  // A visible marker keeps a refused property apart from one that is present but empty.
  if (r->GetProperty(code, &v) != 0) return "<none>";
  return reinterpret_cast<const char*>(v.GetData());
}

// Holds what the tests share. Members are built in the order declared, so noPlugins_ exists before
// chooser_ is constructed and is destroyed after it.
class QonBGIOR_G3NoExifDLLTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, tiffcp or tiffdump", "imagemagick libtiff-tools");
    ASSERT_TRUE(dir_.Ok());
  }
  // The extension in name decides which format convert writes. A failed command is reported with
  // its arguments but does not stop the test, and the path is returned either way.
  std::string Make(const std::string& name, const std::string& args) {
    std::string path = dir_.File(name);
    EXPECT_TRUE(Sh("convert " + args + " " + path)) << args;
    return path;
  }
  // Reads every row as a caller of the general layer does; the rows
  // without padding, or "" on failure.
  std::string ReadAll(QonBGIOR* r, const std::string& path, int bytesPerPixel, std::vector<uint8_t>* palette) {
    QonBSplitPath p(path.c_str());
    if (r->Open(&p, nullptr, 0) != 0 || r->LoadImage(0) != 0) return "";
    const plat::BitmapInfo* info = r->GetBitmapInfo();
    // A negative height means the top row comes first, the order of ImageMagick's raw output; a
    // bottom-up picture could not be compared by simple appending.
    if (info == nullptr || info->header.height >= 0) return "";
    if (palette) {
      // The colours follow the 40-byte header, so the rest of the info size is the palette: 1064 -
      // 40 = 1024 bytes for 256 entries.
      palette->assign(reinterpret_cast<const uint8_t*>(info->colors),
                      reinterpret_cast<const uint8_t*>(info->colors) + (r->GetBitmapInfoSize() - 40));
    }
    if (r->BeginRead() != 0) return "";
    std::string out;
    int32_t width = r->GetWidth(), lineBytes = r->GetBytesPerLine();
    // ReadLines moves the current line on, which is what ends this loop. With nine rows and two
    // per call, the fifth call returns a single row, so got must be used instead of 2.
    while (r->GetCurrentLine() < r->GetHeight()) {
      int32_t got = 0;
      uint8_t* rows = r->ReadLines(2, &got, nullptr);
      if (rows == nullptr) return "";
      // Rows lie lineBytes apart, but only the pixel bytes are kept: 29 pixels of three bytes are
      // 87 bytes in a row of 88.
      for (int32_t i = 0; i < got; ++i) out.append(reinterpret_cast<char*>(rows) + i * lineBytes, width * bytesPerPixel);
    }
    // The steps are undone in reverse order, which leaves the reader ready for another file; the
    // first test reads two files with one reader.
    r->EndRead();
    r->UnloadImage();
    r->Close();
    return out;
  }
  qon_test::PluginFolder noPlugins_;
  QonBGIORAccessAllNoExifDLL chooser_;
  qon_test::TempFolder dir_;
};

TEST_F(QonBGIOR_G3NoExifDLLTest, TiffReadsThroughTheChooserAsImageMagickShowsIt) {
  std::string rgb = Make("rgb.tif", "-size 29x9 plasma:fractal -depth 8 -type TrueColor");
  QonBGIOR* r = chooser_.FindByFileName(rgb.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Text(r, QON_PROP_EXTENSION), "tif");
  EXPECT_EQ(Text(r, QON_PROP_FILTER_TEXT), "Tag Image File Format[*.tif]");
  // The reader's 24-bit rows hold blue, green, red, so ImageMagick is asked for that order.
  EXPECT_EQ(ReadAll(r, rgb, 3, nullptr), Output("convert " + rgb + " -depth 8 bgr:-"));
  std::string grey = Make("grey.tif", "-size 29x9 gradient:black-white -depth 8 -type Grayscale");
  std::vector<uint8_t> palette;
  std::string indexes = ReadAll(r, grey, 1, &palette);
  ASSERT_EQ(palette.size(), 1024u);
  std::string shown;
  // The colours of a grey entry are equal, so its first byte is enough. The cast to uint8_t
  // matters where char is signed: index 200 would otherwise become a negative offset.
  for (char i : indexes) shown += static_cast<char>(palette[static_cast<uint8_t>(i) * 4u]);
  EXPECT_EQ(shown, Output("convert " + grey + " -depth 8 gray:-"));
  chooser_.ReleaseObject(r);
}

TEST_F(QonBGIOR_G3NoExifDLLTest, DeepTiffsAreRefusedAtOpen) {
  const char* deep[] = {"-size 4x4 gradient: -depth 16 -type Grayscale",
                        "-size 4x4 plasma:fractal -depth 8 -type TrueColorAlpha",
                        "-size 4x4 gradient:red-blue -depth 16 -type TrueColor"};
  // No file of this name is made; the extension alone is enough to find a reader.
  QonBGIOR* r = chooser_.FindByFileName("x.tif");
  ASSERT_NE(r, nullptr);
  for (const char* args : deep) {
    // Each round overwrites the same file, and the same reader is tried again after a refusal.
    std::string f = Make("deep.tif", args);
    QonBSplitPath p(f.c_str());
    EXPECT_EQ(r->Open(&p, nullptr, 0), -1) << args;
    EXPECT_FALSE(r->IsOpen());
  }
  // With 100 colours this is stored as palette indexes, which the reader accepts after the three
  // refusals above.
  std::string pal = Make("pal.tif", "-size 16x4 plasma:fractal -depth 8 -colors 100 -type Palette");
  QonBSplitPath p(pal.c_str());
  EXPECT_EQ(r->Open(&p, nullptr, 0), 0);
  r->Close();
  chooser_.ReleaseObject(r);
}

TEST_F(QonBGIOR_G3NoExifDLLTest, LineAndImageRules) {
  std::string f = Make("five.tif", "-size 6x5 plasma:fractal -depth 8 -type TrueColor");
  QonBGIOR_G3NoExifDLL r;
  r.SetFormatId(31);
  QonBSplitPath p(f.c_str());
  ASSERT_EQ(r.Open(&p, nullptr, 0), 0);
  // The file has one image, so index 1 is refused; the open file is unaffected and image 0 still
  // loads.
  EXPECT_EQ(r.LoadImage(1), -3);
  ASSERT_EQ(r.LoadImage(0), 0);
  int32_t got = -1;
  EXPECT_EQ(r.ReadLines(1, &got, nullptr), nullptr);  // not decoding yet
  // The refused value must not be stored, which the next line checks by reading the order back.
  EXPECT_EQ(r.SetLineOrder(2), -3);
  EXPECT_EQ(r.GetLineOrder(), 1);
  ASSERT_EQ(r.BeginRead(), 0);
  ASSERT_NE(r.ReadLines(2, &got, nullptr), nullptr);
  EXPECT_EQ(got, 2);
  // Sized for all ten lines requested below, though only three remain.
  std::vector<uint8_t> mine(static_cast<size_t>(r.GetBytesPerLine()) * 10);
  // With a caller's buffer the rows go there and its address is returned. Two of the five lines
  // are already read, so got is 5 - 2 = 3.
  EXPECT_EQ(r.ReadLines(10, &got, mine.data()), mine.data());
  EXPECT_EQ(got, 3);
  EXPECT_EQ(r.ReadLines(1, &got, nullptr), nullptr);
  // A row of 6 * 3 = 18 bytes is padded to 20, and there are five rows.
  EXPECT_EQ(r.GetImageByteSize(), 5 * 20);
  EXPECT_EQ(r.EndRead(), 0);
  EXPECT_EQ(r.Close(), 0);
}

TEST_F(QonBGIOR_G3NoExifDLLTest, FormatIdZeroChoosesByExtensionAndKeepsItsTexts) {
  std::string f = Make("any.tif", "-size 3x2 xc:red -depth 8 -type TrueColor");
  QonBGIOR_G3NoExifDLL r;
  QonBSplitPath p(f.c_str());
  // No format id was set, so the extension picks the decoder. The property texts below stay those
  // of id zero, while the class name follows the decoder picked.
  ASSERT_EQ(r.Open(&p, nullptr, 0), 0);
  EXPECT_EQ(r.GetWidth(), 3);
  EXPECT_EQ(Text(&r, QON_PROP_EXTENSION), "hpi");
  EXPECT_EQ(Text(&r, QON_PROP_FILTER_TEXT), "HPI[*.hpi]");
  char name[QON_BDLL_CLASS_NAME_CAPACITY];
  ASSERT_EQ(r.GetClassName(name), 0);
  EXPECT_STREQ(name, "TIFF[*.tif]");
  r.Close();
}

TEST_F(QonBGIOR_G3NoExifDLLTest, OpensOnTheReadersStream) {
  std::string f = Make("s.tif", "-size 7x3 plasma:fractal -depth 8 -type TrueColor");
  // The memory stream reads straight from this vector, so it has to outlive the stream and the
  // reader.
  std::vector<uint8_t> bytes = Bytes(qon_test::ReadFileText(f));
  QonBMRead_Mem stream;
  ASSERT_EQ(stream.Open(nullptr, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
  QonBGIOR_G3NoExifDLL r;
  r.SetFormatId(31);
  // Without a path the reader depends on its stream, so this fails until SetStream has been
  // called.
  EXPECT_EQ(r.Open(nullptr, nullptr, 0), -1);  // no stream yet
  r.SetStream(&stream);
  ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
  ASSERT_EQ(r.LoadImage(0), 0);
  ASSERT_EQ(r.BeginRead(), 0);
  int32_t got = 0;
  uint8_t* rows = r.ReadLines(3, &got, nullptr);
  ASSERT_NE(rows, nullptr);
  std::string bgr = Output("convert " + f + " -depth 8 bgr:-");
  // The reader's rows are 24 bytes apart and ImageMagick's 21 (7 * 3), hence the two steps; the
  // padding is not compared.
  for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(rows + y * 24, bgr.data() + y * 21, 21), 0) << y;
  r.EndRead();
  r.Close();
}

}  // namespace
