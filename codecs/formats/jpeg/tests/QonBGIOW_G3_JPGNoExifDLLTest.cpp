// The encoder-backed writers: the JPEG writer against cjpeg's bytes, the
// front-end writer's TIFF row against ImageMagick, options and statuses.
#include "codecs/formats/jpeg/QonBGIOW_G3_JPGNoExifDLL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/access/QonBGIOBuiltins.h"
#include "codecs/formats/devices/QonBMDevice.h"
#include "codecs/formats/jpeg/tests/JpegTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Sh;

struct Header {
  // The block is value-initialised, so the fields not set below, such as the compression and the
  // image size, stay zero.
  plat::BitmapInfoHeader h{};
  Header(int32_t width, int32_t height) {
    h.size = 40;
    h.width = width;
    // A negative height marks a top-down bitmap. rows_ holds the top row first, so a positive
    // height would present the picture upside down.
    h.height = -height;
    h.planes = 1;
    h.bitCount = 24;
    h.xPelsPerMeter = h.yPelsPerMeter = 11811;
  }
  // The pointer aims into this object, so the Header must outlive its use; Write and the stream
  // test keep it as a local until after Close.
  const plat::BitmapInfo* Info() const { return reinterpret_cast<const plat::BitmapInfo*>(&h); }
};

// cjpeg's file with the JFIF density the writers give 11811 dots per
// metre: 299 dots per inch.
std::string Cjpeg(const std::string& args) {
  // In a JFIF file the density unit is byte 13 and the two 16-bit densities follow it. Unit 1 is
  // dots per inch and 0x012B is 299: 11811 * 0.0254 = 299.9994 with the fraction dropped. Output
  // too short to hold these bytes is returned as it is, so a failed cjpeg shows up as a mismatch
  // in the caller.
  std::string bytes = qon_test::Output("cjpeg " + args);
  if (bytes.size() > 18) bytes.replace(13, 5, std::string("\x01\x01\x2B\x01\x2B", 5));
  return bytes;
}

class QonBGIOW_G3_JPGNoExifDLLTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveJpegTools())
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    ASSERT_TRUE(dir_.Ok());
    ppm_ = dir_.File("in.ppm");
    ASSERT_TRUE(qon_test::MakePpm(ppm_, w_, h_));
    // PPM samples are red-green-blue, while a 24-bit bitmap row is blue-green-red.
    std::string bgr = qon_test::SwapToBgr(qon_test::PnmSamples(qon_test::ReadFile(ppm_)));
    // Bitmap rows are padded to a multiple of four bytes: 50 pixels take 150 bytes and the stride
    // is 152. The rows are copied one by one because the PPM samples have no such padding; the two
    // spare bytes stay zero.
    int stride = (w_ * 3 + 3) & ~3;
    rows_.assign(static_cast<size_t>(stride) * h_, 0);
    for (int y = 0; y < h_; ++y) std::copy(bgr.begin() + y * w_ * 3, bgr.begin() + (y + 1) * w_ * 3, rows_.begin() + y * stride);
  }
  // The picture through a writer of the general layer, as a caller does.
  int16_t Write(QonBGIOW* w, const std::string& path) {
    // Each step runs only while the status is still 0, so the first failure is what the caller
    // sees.
    QonBSplitPath p(path.c_str());
    Header header(w_, h_);
    int32_t written = 0;
    int16_t s = w->Create(&p, nullptr, 0);
    if (s == 0) s = w->SetBitmapInfo(header.Info(), 40);
    if (s == 0) s = w->BeginImage(0);
    if (s == 0) s = w->BeginWrite();
    if (s == 0) s = w->WriteLines(h_, &written, rows_.data());
    if (s == 0) s = w->EndWrite();
    if (s == 0) s = w->EndImage();
    // Close runs even after a failed step, and its own status is returned only when nothing failed
    // earlier.
    int16_t c = w->Close();
    return s != 0 ? s : c;
  }
  qon_test::TempFolder dir_;
  std::string ppm_;
  std::vector<uint8_t> rows_;
  // Neither side is a multiple of 8, so the encoder has to fill out partial blocks at the right
  // and bottom edges, and the row padding is exercised too.
  int w_ = 50, h_ = 31;
};

// Byte equality with cjpeg pins down the tables, the scan layout and the header together, which a
// comparison of decoded pixels would not.
TEST_F(QonBGIOW_G3_JPGNoExifDLLTest, JpegWriterBytesEqualCjpeg) {
  struct Case {
    int variant;
    uint32_t quality;  // 0: not set
    bool progressive;
    std::string cjpeg;
  };
  for (const Case& c : {Case{0, 0, false, "-quality 75"}, Case{1, 90, false, "-quality 90"},
                        Case{0, 60, true, "-quality 60 -progressive"},
                        // the jfif and jpe rows pass neither option: the encoder keeps quality 80
                        Case{2, 60, true, "-quality 80"}, Case{3, 0, false, "-quality 80"}}) {
    // The caller owns the writer and deletes it at the end of each round, so no option carries
    // over from one case to the next.
    QonBGIOW* w = QonBNewJpegWriter(c.variant);
    ASSERT_NE(w, nullptr);
    if (c.quality) {
      QonBTypedValue q;
      q.SetTypedValueLong(c.quality, 0x73000005);
      EXPECT_EQ(w->SetOption(0x73000005, &q), 0);
    }
    // Progressive is set by its index and quality by its id, so both ways of setting an option are
    // covered. Status 0 is expected for variants 2 and 3 as well, although their bytes show no
    // effect.
    QonBTypedValue p;
    p.SetTypedValueByte(c.progressive, 0x73000006);
    EXPECT_EQ(w->SetOptionByIndex(1, &p), 0);
    std::string out = dir_.File("w.jpg");
    ASSERT_EQ(Write(w, out), 0) << c.cjpeg;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
    EXPECT_TRUE(qon_test::ReadFile(out) == Cjpeg(c.cjpeg + " " + ppm_))
        << c.variant << " " << c.cjpeg;
    delete w;
  }
}

TEST_F(QonBGIOW_G3_JPGNoExifDLLTest, OptionsPropertiesAndStatuses) {
  QonBGIOW_G3_JPGNoExifDLL w;
  w.SetFormatIndex(2);
  QonBTypedValue byte, wrongTag, empty;
  // Quality takes a long, so a byte value is refused even though its tag is right. The next value
  // has the right type but carries the tag of another option.
  byte.SetTypedValueByte(5, 0x73000005);
  EXPECT_EQ(w.SetOption(0x73000005, &byte), -1);
  wrongTag.SetTypedValueLong(5, 0x73000006);
  EXPECT_EQ(w.SetOption(0x73000005, &wrongTag), -1);
  // A value with no data at all is refused too.
  empty.SetTypedValue(0x7300000a, 0, nullptr);
  EXPECT_EQ(w.SetOption(0x7300000a, &empty), -1);
  EXPECT_EQ(w.SetOptionByIndex(0, &byte), 0);  // refused but 0
  // The default quality is still in place, which proves that none of the refused values above was
  // stored.
  EXPECT_EQ(w.GetQuality(), 75);
  QonBTypedValue v;
  ASSERT_EQ(w.GetProperty(QON_PROP_DEPTHS, &v), 0);
  uint32_t depths = 0;
  v.GetTypedValueLong(&depths);
  EXPECT_EQ(depths, 0x10u);
  EXPECT_EQ(w.GetPropertyByIndex(1, &v), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), "JPEG [*.jfif]");
  EXPECT_EQ(w.GetPropertyByIndex(4, &v), -1);
  EXPECT_EQ(w.GetProperty(0x73000099, &v), -1);
  // The format holds one image: a count of 2 and an image index of 1 are both refused.
  EXPECT_EQ(w.SetImageCount(2), -1);
  EXPECT_EQ(w.BeginImage(1), -1);
  EXPECT_EQ(w.Create(nullptr, nullptr, 0), -1);  // a path is required
  // The Create above failed, so no encoder is open and the writing calls must all refuse.
  EXPECT_EQ(w.BeginWrite(), -1);
  EXPECT_EQ(w.EndWrite(), -1);
  // The count starts at 7 so that the check below can tell "left alone" from "set to 0".
  int32_t written = 7;
  EXPECT_EQ(w.WriteLines(1, &written, rows_.data()), -1);
  EXPECT_EQ(written, 7);
}

TEST_F(QonBGIOW_G3_JPGNoExifDLLTest, JpegWriterOnAStream) {
  std::string out = dir_.File("s.jpg");
  QonBMWrite_MSDOS stream;
  QonBSplitPath p(out.c_str());
  // The test creates and closes the device itself; the writer is only handed a pointer to it.
  ASSERT_EQ(stream.Create(&p, nullptr, 0), 0);
  QonBGIOW_G3_JPGNoExifDLL w;
  w.SetFormatIndex(0);
  ASSERT_EQ(w.OpenOnStream(&stream), 0);
  QonBGEjpgv6* first = w.GetEncoder();
  ASSERT_EQ(w.OpenOnStream(&stream), 0);  // a fresh encoder each time
  EXPECT_NE(w.GetEncoder(), nullptr);
  (void)first;
  Header header(w_, h_);
  int32_t written = 0;
  // BeginImage is left out here, unlike in Write, and the sequence still has to succeed.
  ASSERT_EQ(w.SetBitmapInfo(header.Info(), 40), 0);
  ASSERT_EQ(w.BeginWrite(), 0);
  ASSERT_EQ(w.WriteLines(h_, &written, rows_.data()), 0);
  EXPECT_EQ(written, h_);
  ASSERT_EQ(w.EndWrite(), 0);
  // The writer is closed while the device is still open, so whatever it writes on closing can
  // reach the file.
  ASSERT_EQ(w.Close(), 0);
  ASSERT_EQ(stream.Close(), 0);
  EXPECT_TRUE(qon_test::ReadFile(out) == Cjpeg("-quality 75 " + ppm_));

  // The adapter's seek: codec origin 0 is the device's start.
  QonBMWrite_MSDOS again;
  QonBSplitPath q(dir_.File("seek.bin").c_str());
  ASSERT_EQ(again.Create(&q, nullptr, 0), 0);
  QonBGIOW_G3_JPGNoExifDLL_FIO fio(&again);
  EXPECT_EQ(fio.Write(reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16), 16);
  // Seek answers a status, not the new position, hence 0 here and a separate Tell.
  EXPECT_EQ(fio.Seek(10, 0), 0);
  EXPECT_EQ(fio.Tell(), 10);
  // 7 is not a known origin: the call still answers 0 but must leave the position at 10.
  EXPECT_EQ(fio.Seek(3, 7), 0);
  EXPECT_EQ(fio.Tell(), 10);
  again.Close();
}

TEST_F(QonBGIOW_G3_JPGNoExifDLLTest, FrontEndWriterWritesTiffAndPng) {
  struct Row {
    int32_t index;
    const char *className, *extension;
  } rows[] = {{6, "Tag Image Format[*.tif]", "tif"}, {7, "Portable Network Graphics[*.png]", "png"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.extension);
    QonBGIOW* w = QonBNewBuiltinWriter(r.index);
    ASSERT_NE(w, nullptr);
    char name[QON_BDLL_CLASS_NAME_CAPACITY];
    w->GetClassName(name);
    EXPECT_STREQ(name, r.className);
    QonBTypedValue v;
    ASSERT_EQ(w->GetProperty(QON_PROP_EXTENSION, &v), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), r.extension);
    std::string out = dir_.File(std::string("w.") + r.extension);
    ASSERT_EQ(Write(w, out), 0);
    // Both formats are lossless, so the decoded samples must equal the source exactly, with no
    // tolerance.
    EXPECT_EQ(qon_test::Output("convert " + out + " -depth 8 rgb:-"), qon_test::PnmSamples(qon_test::ReadFile(ppm_)));
    delete w;
  }

  // The JPEG rows of the front-end writer reach the JPEG encoder by id 5.
  QonBGIOW_G3NoExifDLL jpeg;
  jpeg.SetFormatIndex(1);
  QonBTypedValue q;
  q.SetTypedValueLong(90, 0x73000005);
  ASSERT_EQ(jpeg.SetOption(0x73000005, &q), 0);
  std::string jpg = dir_.File("f.jpg");
  ASSERT_EQ(Write(&jpeg, jpg), 0);
  EXPECT_TRUE(qon_test::ReadFile(jpg) == Cjpeg("-quality 90 " + ppm_));
  QonBGIOW_G3NoExifDLL outside;
  // This index counts the writer's own rows and not the built-in writers, where 7 gave the PNG
  // writer above. An index outside the rows shows up as a refusal from Create.
  outside.SetFormatIndex(7);
  QonBSplitPath p(dir_.File("x.tif").c_str());
  EXPECT_EQ(outside.Create(&p, nullptr, 0), -1);
}

}  // namespace
