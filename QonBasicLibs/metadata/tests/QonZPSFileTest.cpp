// Photoshop file reading: files written by ImageMagick compared with the
// planes ImageMagick itself reads back, byte layouts made here for the cases
// no tool writes, and the refusals of layouts that cannot lie in the file.
#include "QonBasicLibs/metadata/QonZPSFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/metadata/QonZIptc.h"
#include "QonBasicLibs/metadata/tests/PsdTestBytes.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/RequiredTool.h"

using qon_test::Bytes;
using qon_test::PsdFile;
using qon_test::PsdLayout;
using qon_test::Put16;

namespace {

constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

struct MemoryFile {
  explicit MemoryFile(Bytes b) : bytes(std::move(b)), storage(bytes.data(), int32_t(bytes.size())) {}
  Bytes bytes;
  QonZStorageMemBrowse storage;
};

// ---- files written by ImageMagick

struct ToolCase {
  const char* name;
  const char* convertArgs;  // between the source picture and the .psd
  const char* rawFormat;    // ImageMagick's interleaved form of the planes
  uint16_t channels;
  uint16_t depth;
  bool inverted;  // CMYK planes are stored as 255 - ink
  // ImageMagick reads the colours of a composite with alpha back through a
  // white matte, so those planes are compared with the picture it wrote.
  bool fromSource;
};

const ToolCase kToolCases[] = {
    {"Rgb8Rle", "-depth 8 -compress RLE", "rgb", 3, 8, false, false},
    {"Rgb8Raw", "-depth 8 -compress None", "rgb", 3, 8, false, false},
    {"Rgb16Rle", "-depth 16 -compress RLE", "rgb", 3, 16, false, false},
    {"Rgb16Raw", "-depth 16 -compress None", "rgb", 3, 16, false, false},
    {"Rgba8Rle", "-alpha set -channel A -fx i/w +channel -depth 8 -compress RLE", "rgba", 4, 8, false, true},
    {"Rgba16Raw", "-alpha set -channel A -fx i/w +channel -depth 16 -compress None", "rgba", 4, 16, false, true},
    {"Gray8Rle", "-colorspace gray -depth 8 -compress RLE", "gray", 1, 8, false, false},
    {"GrayAlpha16Rle", "-colorspace gray -alpha set -channel A -fx j/h +channel -type GrayscaleAlpha -depth 16 -compress RLE",
     "graya", 2, 16, false, true},
    {"Cmyk8Rle", "-colorspace cmyk -depth 8 -compress RLE", "cmyk", 4, 8, true, false},
};

class QonZPSFileToolTest : public TestTempFolder, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(QonZPSFileToolTest, ChannelRowsEqualThePlanesImageMagickReads) {
  if (!qon_test::HaveImageTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  const ToolCase& c = GetParam();
  const std::string png = dir + "/x.png", psd = dir + "/x.psd", raw = dir + "/x.raw";
  // A picture whose rows differ and whose runs compress unevenly.
  ASSERT_EQ(std::system(("convert -size 37x23 gradient:red-blue \\( -size 37x23 gradient:black-lime -rotate 90 -resize "
                         "37x23! \\) -compose plus -composite -type TrueColor " + png)
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("convert " + png + " " + c.convertArgs + " " + psd).c_str()), 0);
  std::string args = c.convertArgs;
  const std::string source =
      c.fromSource ? png + " " + args.substr(0, args.find(" -compress")) : "'" + psd + "[0]'";
  ASSERT_EQ(std::system(("convert " + source + " -depth " + std::to_string(c.depth) + " -endian MSB " + c.rawFormat +
                         ":" + raw)
                            .c_str()),
            0);
  MemoryFile f(qon_test::ReadAll(psd));
  const Bytes planes = qon_test::ReadAll(raw);
  QonZPSFile file;
  ASSERT_EQ(file.ReadFrom(&f.storage), 0);
  ASSERT_EQ(file.GetColumns(), 37u);
  ASSERT_EQ(file.GetRows(), 23u);
  ASSERT_EQ(file.GetDepth(), c.depth);
  ASSERT_EQ(file.GetCompression(), std::string(c.convertArgs).find("RLE") != std::string::npos ? 1 : 0);
  ASSERT_GE(file.GetChannels(), c.channels);
  const size_t sample = c.depth / 8, pixel = sample * c.channels, rowBytes = 37 * sample;
  ASSERT_EQ(planes.size(), 23 * 37 * pixel);
  QonZBuffer<uint8_t> row;
  for (int32_t ch = 0; ch < c.channels; ++ch) {
    for (int32_t r = 0; r < 23; ++r) {
      ASSERT_EQ(file.ReadRow(&f.storage, ch, r, &row), 0);
      ASSERT_EQ(size_t(row.GetCount()), rowBytes);
      Bytes want;
      for (size_t x = 0; x < 37; ++x)
        for (size_t k = 0; k < sample; ++k) {
          uint8_t v = planes[(size_t(r) * 37 + x) * pixel + size_t(ch) * sample + k];
          want.push_back(c.inverted ? uint8_t(255 - v) : v);
        }
      ASSERT_EQ(Bytes(row.GetData(), row.GetData() + row.GetCount()), want) << "channel " << ch << " row " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, QonZPSFileToolTest, ::testing::ValuesIn(kToolCases),
                         [](const ::testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.name); });

class QonZPSFileIptcTest : public TestTempFolder {};

TEST_F(QonZPSFileIptcTest, IptcWrittenByExiftoolComesOutOfTheResources) {
  if (!qon_test::HaveImageTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  const std::string psd = dir + "/k.psd";
  ASSERT_EQ(std::system(("convert -size 8x6 xc:orange -type TrueColor -depth 8 " + psd).c_str()), 0);
  ASSERT_EQ(std::system(("exiftool -q -overwrite_original -IPTC:Keywords=alpha -IPTC:Keywords=beta "
                         "-IPTC:By-line=Someone '" + psd + "'")
                            .c_str()),
            0);
  MemoryFile f(qon_test::ReadAll(psd));
  QonZPSFile file;
  ASSERT_EQ(file.ReadFrom(&f.storage), 0);
  std::unique_ptr<QonZIptcRecord> record(file.GetImageResource()->GetIptcRecord());
  ASSERT_NE(record, nullptr);
  std::vector<std::string> keywords, byline;
  for (int32_t i = 0; i < record->GetCount(); ++i) {
    const QonZIptcElem* e = record->GetElem(i);
    std::string text(reinterpret_cast<const char*>(e->GetData()), e->GetLength());
    if (e->GetRecordNumber() == 2 && e->GetDataSetNumber() == 25) keywords.push_back(text);
    if (e->GetRecordNumber() == 2 && e->GetDataSetNumber() == 80) byline.push_back(text);
  }
  EXPECT_EQ(keywords, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(byline, (std::vector<std::string>{"Someone"}));
  // The pixels still read after the resource section grew.
  QonZBuffer<uint8_t> row;
  ASSERT_EQ(file.ReadRow(&f.storage, 0, 5, &row), 0);
  EXPECT_EQ(row.GetCount(), 8);
  EXPECT_EQ(row.GetData()[0], 255);
}

// ---- layouts made here

// Raw planes where every sample names its channel, row and column.
Bytes RawImage(uint16_t channels, uint32_t rows, uint32_t rowBytes) {
  Bytes b;
  for (uint32_t c = 0; c < channels; ++c)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t x = 0; x < rowBytes; ++x) b.push_back(uint8_t(c * 64 + r * 8 + x));
  return b;
}

TEST(QonZPSFileTest, HeaderAndSectionRefusals) {
  struct Case {
    const char* what;
    void (*edit)(PsdLayout*);
    int16_t status;
  };
  const Case cases[] = {
      {"plain file opens", [](PsdLayout*) {}, 0},
      {"resource section of length 0 opens", [](PsdLayout* f) { f->resources.clear(); }, 0},
      {"depth 1", [](PsdLayout* f) { f->depth = 1; }, kFail},
      {"depth 32", [](PsdLayout* f) { f->depth = 32; }, kFail},
      {"compression 2", [](PsdLayout* f) { f->compression = 2; }, kFail},
      {"version 2", [](PsdLayout* f) { f->version = 2; }, kFail},
      {"no channels", [](PsdLayout* f) { f->channels = 0; }, kFail},
      {"no rows", [](PsdLayout* f) { f->rows = 0; }, kFail},
      {"no columns", [](PsdLayout* f) { f->columns = 0; }, kFail},
      {"raw planes past the end", [](PsdLayout* f) { f->image.pop_back(); }, kFail},
      // Products of file fields that overflow 32 bits must not pass.
      {"rows x channels x row bytes past 4 GiB",
       [](PsdLayout* f) {
         f->rows = 0x40000000;
         f->channels = 4;
         f->columns = 1;
       },
       kFail},
      {"huge RLE count table",
       [](PsdLayout* f) {
         f->compression = 1;
         f->rows = 0xFFFFFFFF;
         f->channels = 0xFFFF;
       },
       kFail},
      {"RLE rows no data could fill",
       [](PsdLayout* f) {
         f->compression = 1;
         f->rows = 1;
         f->channels = 1;
         f->columns = 0x10000000;
         f->image = {0, 2, uint8_t(-127), 0};
       },
       kFail},
      {"unreadable resources", [](PsdLayout* f) { f->resources = {'x', 'y'}; }, kFail},
  };
  for (const Case& c : cases) {
    PsdLayout layout;
    layout.resources = qon_test::ResourceBlock(1005, "", Bytes(16, 1));
    layout.image = RawImage(layout.channels, layout.rows, layout.columns);
    c.edit(&layout);
    MemoryFile f(PsdFile(layout));
    QonZPSFile file;
    EXPECT_EQ(file.ReadFrom(&f.storage), c.status) << c.what;
    QonZBuffer<uint8_t> row;
    if (c.status != 0) {
      EXPECT_EQ(file.ReadRow(&f.storage, 0, 0, &row), kFail) << c.what;
    }
  }
}

TEST(QonZPSFileTest, SectionLengthsPastTheStorageAreRefused) {
  // Sections that are skipped or read must lie inside the storage; a
  // length near 4 GiB is refused before anything is allocated.
  for (int section = 0; section < 3; ++section) {
    PsdLayout layout;
    layout.image = RawImage(layout.channels, layout.rows, layout.columns);
    Bytes b = PsdFile(layout);
    const size_t at = 26 + 4 * size_t(section);  // every section is empty
    b[at] = b[at + 1] = b[at + 2] = b[at + 3] = 0xFF;
    MemoryFile f(b);
    QonZPSFile file;
    EXPECT_EQ(file.ReadFrom(&f.storage), kFail) << "section " << section;
  }
}

TEST(QonZPSFileTest, RawRowsFollowEachOtherChannelAfterChannel) {
  PsdLayout layout;
  layout.depth = 16;
  layout.image = RawImage(3, 4, 10);
  MemoryFile f(PsdFile(layout));
  QonZPSFile file;
  ASSERT_EQ(file.ReadFrom(&f.storage), 0);
  const uint32_t start = uint32_t(f.bytes.size() - layout.image.size());
  EXPECT_EQ(file.GetRowRange(0, 0)->offset, start);
  EXPECT_EQ(file.GetRowRange(1, 0)->offset, start + 4 * 10);
  EXPECT_EQ(file.GetRowRange(2, 3)->length, 10u);
  QonZBuffer<uint8_t> row;
  ASSERT_EQ(file.ReadRow(&f.storage, 2, 3, &row), 0);
  EXPECT_EQ(Bytes(row.GetData(), row.GetData() + 10), Bytes(layout.image.end() - 10, layout.image.end()));
  for (auto [ch, r] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 4}}) {
    EXPECT_EQ(file.ReadRow(&f.storage, ch, r, &row), kFail) << ch << "," << r;
    EXPECT_EQ(row.GetData(), nullptr);
  }
}

// RLE data: 3 channels x 100 rows; every row of 50 16-bit columns packed as
// one run of 100 bytes of value channel + row (two runs of -127 and -(100-128-1)).
PsdLayout RleLayout() {
  PsdLayout layout;
  layout.channels = 3;
  layout.rows = 100;
  layout.columns = 50;
  layout.depth = 16;
  layout.compression = 1;
  Bytes rows;
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t r = 0; r < 100; ++r) {
      // 100 bytes: a run of 98 and a literal pair, so lengths are 4.
      const uint8_t v = uint8_t(c * 100 + r);
      Bytes packed = {uint8_t(-97), v, 1, v, uint8_t(v + 1)};
      Put16(&layout.image, uint32_t(packed.size()));
      qon_test::Append(&rows, packed);
    }
  qon_test::Append(&layout.image, rows);
  return layout;
}

TEST(QonZPSFileTest, RleRowsStartAfterTheCountTable) {
  PsdLayout layout = RleLayout();
  MemoryFile f(PsdFile(layout));
  QonZPSFile file;
  ASSERT_EQ(file.ReadFrom(&f.storage), 0);
  const uint32_t table = uint32_t(f.bytes.size() - layout.image.size());
  EXPECT_EQ(file.GetRowRange(0, 0)->offset, table + 600);
  EXPECT_EQ(file.GetRowRange(1, 0)->offset, table + 600 + 100 * 5);
  EXPECT_EQ(file.GetRowRange(2, 99)->length, 5u);
  QonZBuffer<uint8_t> row;
  ASSERT_EQ(file.ReadRow(&f.storage, 1, 7, &row), 0);
  ASSERT_EQ(row.GetCount(), 100);
  Bytes want(98, 107);
  want.push_back(107);
  want.push_back(108);
  EXPECT_EQ(Bytes(row.GetData(), row.GetData() + 100), want);
  ASSERT_EQ(file.ReadStoredRow(&f.storage, 1, 7, &row), 0);
  EXPECT_EQ(Bytes(row.GetData(), row.GetData() + row.GetCount()), (Bytes{uint8_t(-97), 107, 1, 107, 108}));
}

TEST(QonZPSFileTest, RowsPastACutFileGiveFailure) {
  PsdLayout layout = RleLayout();
  const Bytes whole = PsdFile(layout);
  Bytes b = whole;
  b.resize(b.size() - 5 * 150 - 2);  // 149 rows and 3 bytes of the next remain
  MemoryFile f(b);
  QonZPSFile file;
  ASSERT_EQ(file.ReadFrom(&f.storage), 0);
  QonZBuffer<uint8_t> row;
  EXPECT_EQ(file.ReadRow(&f.storage, 0, 99, &row), 0);
  EXPECT_EQ(file.ReadRow(&f.storage, 2, 99, &row), kFail);
  EXPECT_EQ(row.GetData(), nullptr);
  EXPECT_EQ(file.ReadStoredRow(&f.storage, 1, 50, &row), kFail);
  // A cut count table refuses the file.
  b = whole;
  b.resize(b.size() - layout.image.size() + 599);
  MemoryFile g(b);
  EXPECT_EQ(file.ReadFrom(&g.storage), kFail);
  EXPECT_EQ(file.GetRowRange(0, 0), nullptr);
}

TEST(QonZPSFileTest, RleRowsLongerOrShorterThanTheRowStayInside) {
  PsdLayout layout;
  layout.channels = 1;
  layout.rows = 3;
  layout.columns = 4;
  layout.compression = 1;
  const Bytes rows[] = {
      {uint8_t(-127), 9},         // 128 bytes asked, 4 fit
      {1, 5, 6},                  // 2 bytes, the rest stays 0
      {7, 1, 2, 3, 4, 5, 6, 7, 8}, // a literal of 8, 4 fit
  };
  for (const Bytes& r : rows) Put16(&layout.image, uint32_t(r.size()));
  for (const Bytes& r : rows) qon_test::Append(&layout.image, r);
  MemoryFile f(PsdFile(layout));
  QonZPSFile file;
  ASSERT_EQ(file.ReadFrom(&f.storage), 0);
  const Bytes want[] = {{9, 9, 9, 9}, {5, 6, 0, 0}, {1, 2, 3, 4}};
  QonZBuffer<uint8_t> row;
  for (int32_t r = 0; r < 3; ++r) {
    ASSERT_EQ(file.ReadRow(&f.storage, 0, r, &row), 0);
    EXPECT_EQ(Bytes(row.GetData(), row.GetData() + row.GetCount()), want[r]) << r;
  }
}

}  // namespace
