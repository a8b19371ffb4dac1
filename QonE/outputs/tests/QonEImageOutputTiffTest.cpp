// The TIFF and DNG writers, read back with libtiff, tiffinfo and tiffdump,
// dcraw, LibRaw's unprocessed_raw and exiftool.
#include <tiffio.h>

#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonE/outputs/QonEImageOutputTiff.h"
#include "QonE/outputs/tests/OutputTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace outtest;

namespace {

// The handle is closed in the destructor, so a failed ASSERT that leaves a test body early still
// closes the file. tif is null when the open fails, and users check it before any other libtiff
// call.
struct TiffFile {
  explicit TiffFile(const std::string& path) : tif(TIFFOpen(path.c_str(), "r")) {}
  ~TiffFile() {
    if (tif) TIFFClose(tif);
  }
  TIFF* tif;
};

class TiffOutputTest : public OutputTest {
protected:
  // Runs one complete write: settings, OpenPath, Write, Close. It is a template so that the TIFF
  // and the DNG output share it. Settings it doesn't touch, such as SetDNGKind, SetDNGWriteInfo or
  // SetPreview, have to be made on the output before the call, since the file is finished on
  // return.
  template <class Output>
  int16_t WriteWith(Output& output, QonEImageServer* source, const std::string& path, int32_t format,
                    int32_t exifKind, int32_t thumbnailMode = 2) {
    output.SetSource(source);
    output.SetOutputFormat(format);
    output.SetExifKind(exifKind);
    output.SetThumbnail(thumbnailMode, 160, 120);
    int16_t st = output.OpenPath(path.c_str());
    if (st == 0) st = output.Write(nullptr, nullptr);
    // Close runs even when OpenPath or Write failed, and its status counts only when both of them
    // succeeded. The caller thus sees the first error, and an error that shows up only on closing
    // isn't lost.
    const int16_t closed = output.Close();
    return st != 0 ? st : closed;
  }
  int16_t WriteTiff(QonEImageServer* source, const std::string& path, int32_t format, int32_t exifKind,
                    int32_t thumbnailMode = 2) {
    QonEImageOutputTiff output;
    return WriteWith(output, source, path, format, exifKind, thumbnailMode);
  }
};

// TEST_F takes the fixture's class name as the suite name, so these two empty classes list the
// TIFF and DNG tests as separate suites over the same helpers.
class QonEImageOutputTiffTest : public TiffOutputTest {};
class QonEImageOutputDNGTest : public TiffOutputTest {};

// The strips: one a line, uncompressed, each right after the one before,
// the first right after the metadata and the last ending the file.
void ExpectStripLayout(const std::string& path, uint32_t height, uint32_t rowBytes) {
  TiffFile f(path);
  // An ASSERT in a helper returns from the helper only; the calling test carries on with its own
  // checks.
  ASSERT_NE(f.tif, nullptr);
  uint16_t compression = 0;
  uint32_t rowsPerStrip = 0;
  // Both variables start at 0, which is neither expected value, so a field that libtiff can't
  // deliver fails the checks below.
  TIFFGetField(f.tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(f.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  EXPECT_EQ(compression, COMPRESSION_NONE);
  EXPECT_EQ(rowsPerStrip, 1u);
  // Asserted rather than expected, because the loop below indexes both arrays up to height.
  ASSERT_EQ(TIFFNumberOfStrips(f.tif), height);
  // libtiff hands out pointers to its own arrays. They are valid while the file is open and must
  // not be freed here.
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  ASSERT_TRUE(TIFFGetField(f.tif, TIFFTAG_STRIPOFFSETS, &offsets));
  ASSERT_TRUE(TIFFGetField(f.tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
  for (uint32_t s = 0; s < height; ++s) {
    EXPECT_EQ(counts[s], rowBytes);
    if (s > 0) {
      // For an 8-bit RGB image 97 pixels wide a row takes 291 bytes, so strip 1 has to start
      // exactly 291 bytes after strip 0. Padding or a gap between rows would break the equality.
      EXPECT_EQ(offsets[s], offsets[s - 1] + counts[s - 1]);
    }
  }
  // With 61 such rows the pixel data is the last 17751 bytes of the file. A tag value or thumbnail
  // written behind it would make the file longer than this sum.
  EXPECT_EQ(offsets[height - 1] + counts[height - 1], std::filesystem::file_size(path));
}

// The same for the raw IFD of a DNG, as exiftool reads it.
void ExpectDngStripLayout(const std::string& path, uint32_t height, uint32_t rowBytes) {
  // Without exiftool the function returns here and the layout stays unchecked; the calling test
  // goes on.
  if (!qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) return;
  // -n prints numbers instead of names, and -b writes out long lists in full, which exiftool would
  // otherwise replace by a note on their size. The SubIFD prefix picks the raw image and not the
  // thumbnail's directory.
  auto value = [&](const char* tag) {
    std::string out;
    Exec({"exiftool", "-n", "-b", std::string("-SubIFD:") + tag, path}, &out);
    return out;
  };
  // All four values go into one stream and are read in this order. For a height of 48 that makes 1
  // + 1 + 48 + 48 = 98 numbers. A missing tag or a short list leaves too few, the stream fails,
  // and the assertion below prints the whole text.
  std::istringstream in(value("Compression") + " " + value("RowsPerStrip") + " " + value("StripOffsets") + " " +
                        value("StripByteCounts"));
  const std::string out = in.str();
  uint64_t compression = 0, rows = 0;
  in >> compression >> rows;
  EXPECT_EQ(compression, 1u);
  EXPECT_EQ(rows, 1u);
  std::vector<uint64_t> offsets(height), counts(height);
  for (uint64_t& o : offsets) in >> o;
  for (uint64_t& c : counts) in >> c;
  ASSERT_FALSE(in.fail()) << out;
  for (uint32_t s = 0; s < height; ++s) {
    EXPECT_EQ(counts[s], rowBytes);
    if (s > 0) {
      EXPECT_EQ(offsets[s], offsets[s - 1] + counts[s - 1]);
    }
  }
  EXPECT_EQ(offsets[height - 1] + counts[height - 1], std::filesystem::file_size(path));
}

// tiffinfo -D also reads and decodes the image data, so damaged strips show up as well as bad
// tags. Demanding an empty error output turns each libtiff warning into a failure, so a file that
// libtiff warns about can't be checked with this function.
void ExpectToolsContent(const std::string& path) {
  std::string out, err;
  EXPECT_EQ(Exec({"tiffinfo", "-D", path}, &out, &err), 0);
  EXPECT_EQ(err, "") << "tiffinfo warns";
  EXPECT_EQ(Exec({"tiffdump", path}, &out), 0);
  EXPECT_NE(out.find("Magic: 0x4949 <little-endian>"), std::string::npos) << out.substr(0, 200);
}

}  // namespace

TEST_F(QonEImageOutputTiffTest, ReadBackEqualsTheSource) {
  // The odd width gives 8-bit rows of 291 bytes, a multiple of neither 2 nor 4, so any rounding up
  // of the row size would show in the strip counts.
  const int32_t w = 97, h = 61;
  // bits is the sample depth expected in the file. Codes 25 and 49 ask for 8 and 16 bits by
  // number, while -2 follows the source: 8 bits for pixel format 32 and 16 bits for format 64.
  struct Case {
    int32_t pixelFormat, code, bits;
  } cases[] = {{32, 25, 8}, {32, -2, 8}, {64, 49, 16}, {64, -2, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.pixelFormat << " code " << c.code);
    const int32_t bpp = c.pixelFormat == 32 ? 4 : 8;
    auto source = MakeSource(MakeImage(bpp, w, h, bpp == 4 ? Rgba8 : Rgba16), c.pixelFormat, tagged_.get());
    const std::string path = Path("f" + std::to_string(c.pixelFormat) + "c" + std::to_string(c.code) + ".tif");
    ASSERT_EQ(WriteTiff(source.get(), path, c.code, 3), 0);
    ExpectToolsContent(path);
    // Three samples are stored per pixel although the source has four, so a row is 97 * 3 = 291
    // bytes at 8 bits and 582 at 16.
    ExpectStripLayout(path, h, uint32_t(w * 3 * c.bits / 8));
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      std::string out;
      // The three -s options leave only the bare values. Validation prints OK for a file without
      // complaints, and any warning would add a line and break the comparison.
      EXPECT_EQ(Exec({"exiftool", "-validate", "-warning", "-a", "-s", "-s", "-s", path}, &out), 0);
      EXPECT_EQ(out, "OK\n");
    }
    TiffFile f(path);
    ASSERT_NE(f.tif, nullptr);
    uint16_t bits = 0, spp = 0;
    TIFFGetField(f.tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(f.tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(spp, 3);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(f.tif)));
    // Mismatches are counted and checked once after the loops. A wrong channel order would
    // otherwise report up to 17751 separate failures for this image.
    int32_t wrong = 0;
    for (int32_t y = 0; y < h; ++y) {
      ASSERT_EQ(TIFFReadScanline(f.tif, line.data(), uint32_t(y), 0), 1);
      for (int32_t x = 0; x < w; ++x) {
        // Large enough for both generators: the 8-bit one describes a pixel in 4 bytes, the 16-bit
        // one in 8.
        uint8_t p[8];
        (bpp == 4 ? Rgba8 : Rgba16)(x, y, p);
        for (int32_t s = 0; s < 3; ++s) {
          // For s = 0, the red sample of the file, ch is 2: byte p[2] of an 8-bit source pixel, or
          // bytes p[4] and p[5] of a 16-bit one.
          const int32_t ch = 2 - s;  // B, G, R in the source
          if (c.bits == 8) {
            wrong += line[size_t(x) * 3 + s] != p[ch];
          } else {
            uint16_t v;
            // libtiff delivers 16-bit samples in the byte order of the host, so they are copied as
            // they are. The source bytes are put together by hand, low byte first. For x = 5 and s
            // = 1 the sample is at byte 5 * 6 + 2 = 32.
            std::memcpy(&v, &line[size_t(x) * 6 + s * 2], 2);
            wrong += v != uint16_t(p[2 * ch] | p[2 * ch + 1] << 8);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // The profile of the source metadata in tag 34675, byte for byte.
    uint32_t length = 0;
    // The profile's memory belongs to libtiff and lasts only while the file is open, so it is
    // copied into a vector for the comparison.
    void* icc = nullptr;
    ASSERT_TRUE(TIFFGetField(f.tif, TIFFTAG_ICCPROFILE, &length, &icc));
    const std::vector<uint8_t> expected = ReadAll(IccPath("sRGB.icc"));
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + length), expected);
  }
}

// 8-bit data as 16 bits: scaled from the source's white to 65535.
TEST_F(QonEImageOutputTiffTest, EightBitDataWidenedToSixteen) {
  auto source = MakeSource(MakeImage(4, 4, 2,
                                     [](int32_t x, int32_t y, uint8_t* p) {
                                       // The column selects the gray value, so each row holds
                                       // white, middle gray, black and the smallest step above
                                       // black.
                                       const uint8_t v[4] = {255, 128, 0, 1};
                                       p[0] = p[1] = p[2] = v[x];
                                       // Row 1 gets full red in every column while blue and green
                                       // stay as in row 0. A swap of red and blue, which gray
                                       // pixels can't reveal, shows there.
                                       p[2] = y ? 255 : p[2];
                                       p[3] = 255;
                                     }),
                           32, nullptr);
  const std::string path = Path("wide.tif");
  ASSERT_EQ(WriteTiff(source.get(), path, 49, 0), 0);
  ExpectToolsContent(path);
  TiffFile f(path);
  ASSERT_NE(f.tif, nullptr);
  uint16_t line[12];
  ASSERT_EQ(TIFFReadScanline(f.tif, line, 0, 0), 1);
  // Scaling 255 to 65535 multiplies by 257: 128 becomes 32896 and 1 becomes 257. A plain shift by
  // 8 bits would give 32768 and 256 and leave white at 65280.
  EXPECT_EQ(std::vector<uint16_t>(line, line + 12),
            (std::vector<uint16_t>{65535, 65535, 65535, 32896, 32896, 32896, 0, 0, 0, 257, 257, 257}));
  ASSERT_EQ(TIFFReadScanline(f.tif, line, 1, 0), 1);
  // Samples 3 and 4 are red and green of the second pixel, whose source values are 255 and 128.
  EXPECT_EQ(line[3], 65535) << "red of row 1";
  EXPECT_EQ(line[4], 32896);
}

TEST_F(QonEImageOutputTiffTest, OneChannelWrittenUnchanged) {
  const int32_t w = 33, h = 20;
  auto source = MakeSource(MakeImage(2, w, h,
                                     [](int32_t x, int32_t y, uint8_t* p) {
                                       // The source stores its 16-bit samples low byte first.
                                       p[0] = uint8_t(Mono16(x, y));
                                       p[1] = uint8_t(Mono16(x, y) >> 8);
                                     }),
                           17, nullptr);
  // Asking for code 17 outright and letting -2 follow the source have to give the same file
  // contents.
  for (int32_t code : {17, -2}) {
    const std::string path = Path("mono" + std::to_string(code) + ".tif");
    ASSERT_EQ(WriteTiff(source.get(), path, code, 0, 0), 0);
    ExpectToolsContent(path);
    ExpectStripLayout(path, h, uint32_t(w * 2));
    TiffFile f(path);
    ASSERT_NE(f.tif, nullptr);
    std::vector<uint16_t> line(static_cast<size_t>(w));
    int32_t wrong = 0;
    for (int32_t y = 0; y < h; ++y) {
      ASSERT_EQ(TIFFReadScanline(f.tif, line.data(), uint32_t(y), 0), 1);
      for (int32_t x = 0; x < w; ++x) wrong += line[size_t(x)] != Mono16(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }
  // No thumbnail can be made of one 16-bit channel: the default mode fails.
  EXPECT_EQ(WriteTiff(source.get(), Path("thumb.tif"), 17, 0), int16_t(0xFFFF));
  // A refused write must not leave a partial or empty file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("thumb.tif")));
}

TEST_F(QonEImageOutputTiffTest, RefusedCodesAndModes) {
  auto deep = MakeSource(MakeImage(8, 8, 8, Rgba16), 64, nullptr);
  auto rgba = MakeSource(MakeImage(4, 8, 8, Rgba8), 32, nullptr);
  // Depth may be widened but not reduced: code 25 is refused for a 16-bit source, while code 49 is
  // accepted for an 8-bit one. Code 17 is refused for a source with several channels.
  EXPECT_EQ(QonEImageOutputTiff::BitsForSource(deep.get(), 25), -1);
  EXPECT_EQ(QonEImageOutputTiff::BitsForSource(rgba.get(), 17), -1);
  EXPECT_EQ(QonEImageOutputTiff::BitsForSource(rgba.get(), 49), 16);
  // -3 takes the code from the image's record. That code is -2 here, which again follows the
  // source's depth, hence 8.
  EXPECT_EQ(QonEImageOutputTiff::BitsForSource(rgba.get(), -3), 8) << "the record's code -2";
  QonEImageOutputTiff output;
  output.SetSource(deep.get());
  output.SetOutputFormat(25);
  // An unsuitable code is already refused on opening, before any call to Write.
  EXPECT_EQ(output.OpenPath(Path("a.tif").c_str()), int16_t(0xFFFF));
  for (int32_t mode : {5, 7}) EXPECT_EQ(WriteTiff(rgba.get(), Path("b.tif"), 25, 0, mode), int16_t(0xFFFF));
  EXPECT_EQ(WriteTiff(rgba.get(), Path("c.tif"), 25, 4), int16_t(0xFFFF)) << "Exif kind above 3";
  // Covers all refused calls above at once: none of a.tif, b.tif and c.tif may exist. It has to
  // stay ahead of the loop below, which does write files.
  EXPECT_TRUE(FilesIn(dir_).empty());
  // Mode 6 compresses the thumbnail, mode 2 leaves it as RGB.
  std::string out;
  for (int32_t mode : {2, 6}) {
    const std::string path = Path("t" + std::to_string(mode) + ".tif");
    ASSERT_EQ(WriteTiff(rgba.get(), path, 25, 2, mode), 0);
    // ExpectToolsContent demands an empty error output, so it fits mode 2 only. For mode 6 just
    // the exit status of tiffinfo is checked.
    if (mode == 2) {
      ExpectToolsContent(path);
    } else {
      // libtiff reads an old-style JPEG thumbnail with deprecation warnings.
      EXPECT_EQ(Exec({"tiffinfo", "-D", path}, &out), 0);
    }
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      // exiftool calls the second directory of the file IFD1, which is where the thumbnail is. The
      // main image is in IFD0 and is not asked for.
      Exec({"exiftool", "-s", "-s", "-s", "-IFD1:Compression", path}, &out);
      EXPECT_EQ(out, mode == 6 ? "JPEG (old-style)\n" : "Uncompressed\n");
    }
  }
}

namespace {

// A record whose output filling also edits the Exif IFD (making one), as
// the application's record does.
class ExifEditingInfo : public QonEImageInfo {
public:
  // A clone has to be of this class too, or the edit made in WriteToTiffExif would be lost
  // wherever the record is copied before writing.
  QonEImageInfo* Clone() const override { return new ExifEditingInfo(*this); }
  int16_t WriteToTiffExif(QonZTiffExif* target) override {
    // The base class fills the target first. Its error is passed on at once, and nothing is added
    // to a target that failed.
    const int16_t st = QonEImageInfo::WriteToTiffExif(target);
    if (st != 0) return st;
    // The tag below goes into Exif IFD 0, so an empty one is inserted if the target has none. An
    // existing one is kept and no second one is added.
    if (target->GetExifIfdCount() < 1) target->InsertExifIfd(QonZTiffExifIFD(), -1);
    QonZTiffExifTag t;
    if (t.SetShort(0xA401, 1) == 0) target->SetExifTag(t, 0);
    return 0;
  }
};

}  // namespace

// Without Exif the file has no Exif IFD, whatever the record's filling adds;
// with it the filling's tag is there.
TEST_F(QonEImageOutputTiffTest, FileWithoutExifHasNoExifIfd) {
  // The source has no metadata of its own, so an Exif IFD in the file can only stem from the
  // record set below.
  auto source = MakeSource(MakeImage(4, 8, 4, Rgba8), 32, nullptr);
  ExifEditingInfo editing;
  source->SetImageInfo(&editing);
  std::string out;
  for (int32_t exifKind : {0, 2}) {
    const std::string path = Path("k" + std::to_string(exifKind) + ".tif");
    ASSERT_EQ(WriteTiff(source.get(), path, 25, exifKind, 0), 0);
    ExpectToolsContent(path);
    EXPECT_EQ(Exec({"tiffdump", path}, &out), 0);
    // 34665 is the tag of the main IFD that points to the Exif IFD. The run with kind 2 has to
    // find it, which also proves that the search text matches tiffdump's output and that its
    // absence for kind 0 means something.
    EXPECT_EQ(out.find("34665 ") != std::string::npos, exifKind == 2) << exifKind;
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      Exec({"exiftool", "-s3", "-CustomRendered", path}, &out);
      // Tag 0xA401 is CustomRendered, and exiftool shows its value 1 as Custom. For a tag that
      // isn't there it prints nothing, hence the empty string.
      EXPECT_EQ(out, exifKind == 2 ? "Custom\n" : "") << exifKind;
    }
  }
}

// A one-channel mosaic as DNG: every pattern kind named as it is by dcraw,
// the samples read back exactly by dcraw and LibRaw.
TEST_F(QonEImageOutputDNGTest, MosaicReadBackByRawConverters) {
  // Both converters are needed by each pass of the loop, so the whole test is skipped if either is
  // missing.
  if (!HaveTool("dcraw") || !HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("dcraw or unprocessed_raw", "dcraw libraw-bin");
  const int32_t w = 64, h = 48;
  const uint16_t white[4] = {16383, 16383, 16383, 16383};
  // Indexed by the CFA kind. dcraw names the two rows of the 2x2 cell with a slash between them,
  // so RG/GB means red and green in the first row, green and blue in the second.
  const char* names[4] = {"RG/GB", "GR/BG", "GB/RG", "BG/GR"};
  for (int32_t kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(testing::Message() << "CFA kind " << kind);
    auto source = MakeSource(MakeImage(2, w, h,
                                       [](int32_t x, int32_t y, uint8_t* p) {
                                         p[0] = uint8_t(Mono16(x, y));
                                         p[1] = uint8_t(Mono16(x, y) >> 8);
                                       }),
                             17, tagged_.get(), white, kind);
    QonEImageOutputDNG output;
    QonZTiffExifDNGWriteInfo info;
    // The pattern is given twice, to the source above and to the write info here, and the two have
    // to agree.
    info.cfaPattern = kind;
    ASSERT_EQ(output.SetDNGWriteInfo(&info), 0);
    const std::string path = Path("k" + std::to_string(kind) + ".dng");
    ASSERT_EQ(WriteWith(output, source.get(), path, -2, 3, 1), 0);
    ExpectDngStripLayout(path, h, uint32_t(w * 2));

    std::string out;
    // -i with -v only identifies the file and prints what dcraw understood of it; no image is
    // converted.
    ASSERT_EQ(Exec({"dcraw", "-i", "-v", path}, &out), 0);
    EXPECT_NE(out.find("Filter pattern: " + std::string(names[kind])), std::string::npos) << out;
    // dcraw -D -4: the stored samples as a 16-bit PGM.
    ASSERT_EQ(Exec({"dcraw", "-D", "-4", "-c", path}, &out), 0);
    // For 64 x 48 the header is 15 bytes long. With 6144 bytes of samples the output has to be
    // exactly 6159 bytes, so a converter that cropped the frame would fail here.
    const std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n65535\n";
    ASSERT_EQ(out.compare(0, header.size(), header), 0);
    ASSERT_EQ(out.size(), header.size() + size_t(w) * h * 2);
    int32_t wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t at = header.size() + (size_t(y) * w + x) * 2;
        // PGM stores 16-bit samples high byte first, the reverse of the source. The casts to
        // uint8_t matter because char may be signed, and a byte of 0x80 or more would then spoil
        // the combined value.
        wrong += uint16_t(uint8_t(out[at]) << 8 | uint8_t(out[at + 1])) != Mono16(x, y);
      }
    EXPECT_EQ(wrong, 0) << "dcraw";
    // unprocessed_raw writes <file>.pgm beside it.
    ASSERT_EQ(Exec({"unprocessed_raw", "-q", path}, &out), 0);
    const std::vector<uint8_t> pgm = ReadAll(path + ".pgm");
    // Checked before the subtraction below, which would wrap around for a file shorter than the
    // samples.
    ASSERT_GE(pgm.size(), size_t(w) * h * 2);
    // The samples are counted from the end of the file, so the length and wording of this tool's
    // header don't matter.
    const size_t start = pgm.size() - size_t(w) * h * 2;
    wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t at = start + (size_t(y) * w + x) * 2;
        wrong += uint16_t(pgm[at] << 8 | pgm[at + 1]) != Mono16(x, y);
      }
    EXPECT_EQ(wrong, 0) << "LibRaw";
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      EXPECT_EQ(Exec({"exiftool", "-validate", "-warning", "-a", "-s", "-s", "-s", path}, &out), 0);
      EXPECT_EQ(out, "OK\n");
    }
  }
}

// The cells that are not written: 0xFFFF and no file.
TEST_F(QonEImageOutputDNGTest, RefusedCombinationsWriteNothing) {
  auto mono = MakeSource(MakeImage(2, 16, 16, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = 7; }), 17,
                         tagged_.get());
  auto bare = MakeSource(MakeImage(2, 16, 16, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = 7; }), 17, nullptr);
  auto rgb = MakeSource(MakeImage(8, 16, 16, Rgba16), 64, tagged_.get());
  // source is a borrowed pointer; the three owners above live until the end of the test. Every row
  // is refused for the reason given in what, which also labels a failure.
  struct Case {
    QonEImageServer* source;
    int32_t dngKind, exifKind, thumbnailMode;
    const char* what;
  } cases[] = {
      {mono.get(), 10, 2, 1, "kind 10, Exif kind 2"},
      {mono.get(), 10, 1, 1, "kind 10, Exif kind 1"},
      {bare.get(), 10, 3, 1, "kind 10 without source metadata"},
      {rgb.get(), 10, 3, 1, "kind 10 from three channels"},
      {mono.get(), 10, 3, 0, "no thumbnail IFD"},
      {rgb.get(), 2, 2, 1, "kind 2, Exif kind 2"},
      {rgb.get(), 2, 1, 1, "kind 2, Exif kind 1 with source metadata"},
      {rgb.get(), 34, 3, 1, "kind 34"},
      {rgb.get(), 42, 3, 1, "kind 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new output for each case, so that no setting or state of one refusal carries over to the
    // next.
    QonEImageOutputDNG output;
    output.SetDNGKind(c.dngKind);
    // Kind 2 from the same three-channel source is written with Exif kind 3 and thumbnail mode 1
    // in LinearRawFromThreeChannels, so its two refusals here come from the Exif kind alone.
    EXPECT_EQ(WriteWith(output, c.source, Path("x.dng"), -2, c.exifKind, c.thumbnailMode), int16_t(0xFFFF));
    EXPECT_TRUE(FilesIn(dir_).empty());
  }
  QonEImageOutputDNG output;
  EXPECT_EQ(output.SetDNGWriteInfo(nullptr), int16_t(0xFFFF));
  // After the refused null the output still has write info. 34892 is the photometric value that
  // DNG defines for linear raw.
  EXPECT_EQ(output.GetDNGWriteInfo()->photometric, 34892u);
  QonEImageOutputTiff tiff;
  // A plain TIFF output has no DNG write info, so code that takes either output has to expect
  // null.
  EXPECT_EQ(tiff.GetDNGWriteInfo(), nullptr);
}

// Kind 2 from three 16-bit channels: linear raw data that exiftool accepts.
TEST_F(QonEImageOutputDNGTest, LinearRawFromThreeChannels) {
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  auto rgb = MakeSource(MakeImage(8, 40, 30, Rgba16), 64, tagged_.get());
  QonEImageOutputDNG output;
  output.SetDNGKind(2);
  const std::string path = Path("linear.dng");
  ASSERT_EQ(WriteWith(output, rgb.get(), path, -2, 3, 1), 0);
  // 40 pixels with three 16-bit samples each give rows of 240 bytes.
  ExpectDngStripLayout(path, 30, 40 * 6);
  std::string out;
  // The values come one per line in the order asked for, so the tags and the expected text have to
  // be kept in the same order.
  Exec({"exiftool", "-s", "-s", "-s", "-SubIFD:PhotometricInterpretation", "-SubIFD:SamplesPerPixel", path}, &out);
  EXPECT_EQ(out, "Linear Raw\n3\n");
  EXPECT_EQ(Exec({"exiftool", "-validate", "-warning", "-a", "-s", "-s", "-s", path}, &out), 0);
  EXPECT_EQ(out, "OK\n");
}

// Preview mode 2 adds the preview to a Pentax maker note of the TIFF.
TEST_F(QonEImageOutputTiffTest, PentaxPreviewInTheMakerNote) {
  QonZTiffExifPentax pentax;
  pentax.Assign(static_cast<const QonZTiffExif&>(*tagged_));
  auto source = MakeSource(MakeImage(4, 320, 240, Rgba8), 32, &pentax);
  // Counts the places where FF D8 FF, the start of a JPEG stream, occurs in the whole file. The
  // bound i + 2 < size keeps the reads inside the data and also holds for files shorter than three
  // bytes.
  auto streams = [](const std::vector<uint8_t>& d) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < d.size(); ++i) n += d[i] == 0xFF && d[i + 1] == 0xD8 && d[i + 2] == 0xFF;
    return n;
  };
  for (int32_t mode : {0, 2}) {
    QonEImageOutputTiff output;
    output.SetPreview(mode, 640, 480);
    const std::string path = Path("p" + std::to_string(mode) + ".tif");
    // Thumbnail mode 2 is needed for the count: it stores plain RGB, so the preview is the only
    // JPEG that can occur. Mode 6 would add one of its own.
    ASSERT_EQ(WriteWith(output, source.get(), path, 25, 3, 2), 0);
    EXPECT_EQ(streams(ReadAll(path)), mode == 2 ? 1u : 0u);
    ExpectToolsContent(path);
  }
}

// A developed TIFF of a DNG source is no DNG: the source's DNG tags stay out
// of it, while its other main tags (Make) come along.
TEST_F(QonEImageOutputTiffTest, DngTagsOfTheSourceStayOut) {
  // The edits go into a clone, so the fixture's own metadata stays as it was.
  std::unique_ptr<QonZTiffExif> meta(tagged_->Clone());
  ASSERT_NE(meta, nullptr);
  const uint8_t version[4] = {1, 4, 0, 0};
  QonZTiffExifTag t;
  ASSERT_EQ(t.SetByteArray(50706, version, 4), 0);
  ASSERT_EQ(meta->SetIfdTag(t, 0), 0);
  ASSERT_EQ(t.SetAscii(50708, "Test Camera"), 0);
  ASSERT_EQ(meta->SetIfdTag(t, 0), 0);
  ASSERT_EQ(t.SetAscii(271, "Maker"), 0);
  ASSERT_EQ(meta->SetIfdTag(t, 0), 0);
  auto source = MakeSource(MakeImage(4, 8, 4, Rgba8), 32, meta.get());
  const std::string path = Path("fromdng.tif");
  ASSERT_EQ(WriteTiff(source.get(), path, 25, 3), 0);
  ExpectToolsContent(path);
  std::string out;
  ASSERT_EQ(Exec({"tiffdump", path}, &out), 0);
  EXPECT_EQ(out.find("50706 "), std::string::npos) << out;
  EXPECT_EQ(out.find("50708 "), std::string::npos) << out;
  // The counterpart to the two checks above: Make was set in the same way and does arrive, so the
  // DNG tags are missing because they were filtered and not because the main IFD was dropped.
  EXPECT_NE(out.find("Make (271)"), std::string::npos) << out;
}
