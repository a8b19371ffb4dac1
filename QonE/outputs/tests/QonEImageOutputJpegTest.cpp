// The JPEG writer, checked with a marker walk in Python, ImageMagick, djpeg
// and exiftool.
#include <algorithm>
#include <atomic>

#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonE/outputs/QonEImageOutputJpeg.h"
#include "QonE/outputs/QonEThumbnailRows.h"
#include "QonE/outputs/tests/OutputTestSupport.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"
#include "codecs/jpeg/tests/BlankDateTimes.h"
#include "platform/tests/RequiredTool.h"

using namespace outtest;

namespace {

// Prints the segments up to the frame header without the tables, joined by
// ", ": SOI, "APP0 JFIF 1.01 1 300 300" (version, units, densities), "APP1
// Exif" (with " IPTC-IN-APP1" when the IPTC keyword dataset sits inside the
// Exif block), "APP2 ICC 1/1", "APP13", "COM <text>", SOF0.
constexpr const char* kMarkerWalk = R"(import sys
d = open(sys.argv[1], 'rb').read()
out = ['SOI'] if d[:2] == b'\xff\xd8' else ['NOT-JPEG']
i = 2
while i + 4 <= len(d) and d[i] == 0xFF:
    m = d[i + 1]
    n = (d[i + 2] << 8) | d[i + 3]
    p = d[i + 4:i + 2 + n]
    if 0xE0 <= m <= 0xEF:
        w = 'APP%d' % (m - 0xE0)
        if m == 0xE0 and p[:5] == b'JFIF\0':
            w += ' JFIF %d.%02d %d %d %d' % (p[5], p[6], p[7], (p[8] << 8) | p[9], (p[10] << 8) | p[11])
        if m == 0xE1 and p[:6] == b'Exif\0\0':
            w += ' Exif'
            if b'\x1c\x02\x19' in p:
                w += ' IPTC-IN-APP1'
        if m == 0xE2 and p[:12] == b'ICC_PROFILE\0':
            w += ' ICC %d/%d' % (p[12], p[13])
        out.append(w)
    elif m == 0xFE:
        out.append('COM ' + p.decode('latin1'))
    elif m not in (0xDB, 0xC4):
        out.append({0xC0: 'SOF0', 0xDD: 'DRI'}.get(m, 'M%02X' % m))
        if m == 0xC0 or m == 0xDA:
            break
    i += 2 + n
print(', '.join(out))
)";

class QonEImageOutputJpegTest : public OutputTest {
protected:
  static void SetUpTestSuite() {
    OutputTest::SetUpTestSuite();
    tools_ = HaveTool("python3") && HaveTool("identify") && HaveTool("djpeg");
  }
  void SetUp() override {
    OutputTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!tools_) QON_SKIP_WITHOUT_TOOL("python3, identify or djpeg", "python3 imagemagick libjpeg-turbo-progs");
    source_ = MakeSource(MakeImage(4, 320, 240, Rgba8), 32, tagged_.get());
    script_ = Path("walk.py");
    std::ofstream(script_) << kMarkerWalk;
  }

  // Writes the source; the status of Write.
  int16_t WriteJpeg(const std::string& path, int32_t format, int32_t exifKind,
                    const std::function<void(QonEImageOutputJpeg&)>& configure = {}) {
    QonEImageOutputJpeg output;
    output.SetSource(source_.get());
    output.SetOutputFormat(format);
    output.SetExifKind(exifKind);
    if (configure) configure(output);
    int16_t st = output.OpenPath(path.c_str());
    if (st == 0) st = output.Write(nullptr, nullptr);
    const int16_t closed = output.Close();
    return st != 0 ? st : closed;
  }
  std::string Segments(const std::string& path) {
    std::string out;
    EXPECT_EQ(Exec({QON_TEST_PYTHON, script_, path}, &out), 0);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string Sampling(const std::string& path) {
    std::string out;
    Exec({"identify", "-format", "%[jpeg:sampling-factor]", path}, &out);
    return out;
  }
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  // A 32-bit RGBA test image of w x h with the tagged record.
  void Fill(QonEImageServerTccb* source, int32_t w, int32_t h) {
    QonEImageInfo info;
    info.SetTiffExif(tagged_.get());
    info.ReadFromTiffExif();
    source->SetImageInfo(&info);
    QonZTccb* image = MakeImage(4, w, h, Rgba8);
    const int32_t format = 32, bayer = 0;
    source->SetTccb(image, nullptr, nullptr, nullptr, &format, &bayer);
    DeleteOutputTccb(image);
  }
  // Writes rect (empty: all) of source with a thumbnail in a 160 x 120 box;
  // the first failing status.
  static int16_t WriteFrom(QonEImageServerTccb* source, const std::string& path, int32_t format, int32_t exifKind,
                           int32_t thumbnail, const QonZRect& rect) {
    QonEImageOutputJpeg output;
    output.SetSource(source);
    output.SetOutputFormat(format);
    output.SetExifKind(exifKind);
    output.SetThumbnail(thumbnail, 160, 120);
    int16_t st = output.OpenPath(path.c_str());
    if (st == 0) st = output.Write(rect.IsEmpty() ? nullptr : &rect, nullptr);
    const int16_t closed = output.Close();
    return st != 0 ? st : closed;
  }

  std::unique_ptr<QonEImageServerTccb> source_;
  std::string script_;
  static inline bool tools_ = false;
};

}  // namespace

TEST_F(QonEImageOutputJpegTest, LayoutsByFormatAndExifKind) {
  struct Case {
    int32_t format, exifKind;
    const char* segments;
    const char* sampling;
  } cases[] = {
      {30, 3, "SOI, APP1 Exif, APP2 ICC 1/1, APP13, SOF0", "1x1,1x1,1x1"},
      {28, 2, "SOI, APP1 Exif, APP2 ICC 1/1, SOF0", "2x2,1x1,1x1"},  // fresh metadata, the source profile
      {-2, 3, "SOI, APP1 Exif, APP2 ICC 1/1, APP13, SOF0", "2x1,1x1,1x1"},
      {29, 0, "SOI, APP0 JFIF 1.01 1 300 300, APP2 ICC 1/1, APP13, COM QON JpegLibrary, SOF0", "2x1,1x1,1x1"},
      {29, 1, "SOI, APP0 JFIF 1.01 1 72 72, APP2 ICC 1/1, APP13, COM QON JpegLibrary, SOF0", "2x1,1x1,1x1"},
      {28, 0, "SOI, APP0 JFIF 1.01 1 300 300, APP2 ICC 1/1, APP13, COM QON JpegLibrary, SOF0", "2x2,1x1,1x1"},
      {-2, 0, "SOI, SOF0", "2x1,1x1,1x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", Exif kind " << c.exifKind);
    const std::string path = Path("f" + std::to_string(c.format) + "k" + std::to_string(c.exifKind) + ".jpg");
    ASSERT_EQ(WriteJpeg(path, c.format, c.exifKind), 0);
    EXPECT_EQ(Segments(path), c.segments);
    EXPECT_EQ(Sampling(path), c.sampling);
    std::string out, err;
    EXPECT_EQ(Exec({"djpeg", "-outfile", "/dev/null", path}, &out, &err), 0);
    EXPECT_EQ(err, "") << "djpeg warns";
    if (c.exifKind >= 2 && HaveTool("exiftool")) {
      EXPECT_EQ(Exec({"exiftool", "-validate", "-warning", "-a", "-s", "-s", "-s", path}, &out), 0);
      EXPECT_EQ(out, "OK\n");
    }
  }
}

TEST_F(QonEImageOutputJpegTest, ExifThumbnailProfileAndIptcReadBack) {
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  const std::string path = Path("out.jpg");
  ASSERT_EQ(WriteJpeg(path, 30, 3), 0);
  std::string out;
  ASSERT_EQ(Exec({"exiftool", "-b", "-ThumbnailImage", path}, &out), 0);
  const std::string thumb = Path("thumb.jpg");
  WriteFile(thumb, Bytes(out));
  Exec({"identify", "-format", "%wx%h", thumb}, &out);
  EXPECT_EQ(out, "160x120");
  ASSERT_EQ(Exec({"exiftool", "-icc_profile", "-b", path}, &out), 0);
  EXPECT_EQ(Bytes(out), ReadAll(IccPath("sRGB.icc")));
  Exec({"exiftool", "-s", "-s", "-s", "-IPTC:Keywords", "-IPTC:City", "-Make", "-Model", path}, &out);
  EXPECT_EQ(out, "alpha\nSomewhere\nQonTestCam\nModel T1\n");

  // Thumbnail mode 0: no thumbnail at all.
  ASSERT_EQ(WriteJpeg(path, 30, 3, [](QonEImageOutputJpeg& o) { o.SetThumbnail(0, 160, 120); }), 0);
  EXPECT_NE(Exec({"exiftool", "-b", "-ThumbnailImage", path}, &out), -1);
  EXPECT_EQ(out, "");
  // Thumbnail mode 1 keeps the source metadata's own 64 x 48 one.
  ASSERT_EQ(WriteJpeg(path, 30, 3, [](QonEImageOutputJpeg& o) { o.SetThumbnail(1, 160, 120); }), 0);
  ASSERT_EQ(Exec({"exiftool", "-b", "-ThumbnailImage", path}, &out), 0);
  WriteFile(thumb, Bytes(out));
  Exec({"identify", "-format", "%wx%h", thumb}, &out);
  EXPECT_EQ(out, "64x48");
  // The embed flag cleared: no APP2 whatever the profile mode says.
  ASSERT_EQ(WriteJpeg(path, 30, 3, [](QonEImageOutputJpeg& o) { o.SetEmbedIccProfile(0); }), 0);
  EXPECT_EQ(Segments(path), "SOI, APP1 Exif, APP13, SOF0");
}

// A profile over 64 KB goes out in numbered APP2 chunks that put it back
// together exactly.
TEST_F(QonEImageOutputJpegTest, LargeProfileInChunks) {
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  const std::vector<uint8_t> lab = ReadAll(IccPath("ITULab.icc"));
  if (lab.size() <= 65519) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  const std::string path = Path("lab.jpg");
  ASSERT_EQ(WriteJpeg(path, 29, 3,
                      [&](QonEImageOutputJpeg& o) { o.SetIccProfile(2, lab.data(), int32_t(lab.size())); }),
            0);
  const size_t chunks = (lab.size() + 65518) / 65519;
  std::string expected = "SOI, APP1 Exif";
  for (size_t k = 1; k <= chunks; ++k) expected += ", APP2 ICC " + std::to_string(k) + "/" + std::to_string(chunks);
  EXPECT_EQ(Segments(path), expected + ", APP13, SOF0");
  std::string out;
  ASSERT_EQ(Exec({"exiftool", "-icc_profile", "-b", path}, &out), 0);
  EXPECT_EQ(Bytes(out), lab);
  EXPECT_EQ(Exec({"djpeg", "-outfile", "/dev/null", path}), 0);
}

// An Exif block too long for one APP1 segment: refused before any byte.
TEST_F(QonEImageOutputJpegTest, ExifBlockOverOneSegmentWritesNothing) {
  QonZTiffExif big;
  big.Assign(*tagged_);
  std::vector<uint8_t> note(70000, 0x5A);
  QonZTiffExifTag tag;
  ASSERT_EQ(tag.SetUndefined(37500, note.data(), int32_t(note.size())), 0);
  ASSERT_EQ(big.AddExifTag(tag, 0), 0);
  source_ = MakeSource(MakeImage(4, 64, 48, Rgba8), 32, &big);
  EXPECT_EQ(WriteJpeg(Path("big.jpg"), 29, 3), int16_t(0xFFFF));
  // Exif off: the same source writes a JFIF file.
  EXPECT_EQ(WriteJpeg(Path("jfif.jpg"), 29, 0), 0);
  EXPECT_EQ(FilesIn(dir_).size(), 2u) << "walk.py and jfif.jpg only";
}

TEST_F(QonEImageOutputJpegTest, RefusedSourcesAndQualities) {
  QonEImageOutputJpeg output;
  EXPECT_EQ(output.SetQuality(101, 0), int16_t(0xFFFD));
  EXPECT_EQ(output.SetQuality(50, 2), int16_t(0xFFFE));
  EXPECT_EQ(output.SetQuality(50, 3), int16_t(0xFFFF));
  EXPECT_EQ(output.SetQuality(-1, 1), int16_t(0xFFFD));
  EXPECT_EQ(output.GetQuality(), 75);
  EXPECT_EQ(output.SetQuality(93, 1), 0);
  EXPECT_EQ(output.GetQuality(), 93);
  EXPECT_EQ(output.GetQualityForced(), 1);

  auto deep = MakeSource(MakeImage(8, 16, 16, Rgba16), 64, nullptr);
  output.SetSource(deep.get());
  output.SetOutputFormat(29);
  EXPECT_EQ(output.OpenPath(Path("deep.jpg").c_str()), int16_t(0xFFFF));
  output.SetSource(source_.get());
  output.SetOutputFormat(25);
  EXPECT_EQ(output.OpenPath(Path("tiffcode.jpg").c_str()), int16_t(0xFFFF));
  // Code -3 takes the image information's code (-2 by default).
  output.SetOutputFormat(-3);
  EXPECT_EQ(output.OpenPath(Path("auto.jpg").c_str()), 0);
  output.Close();
  EXPECT_EQ(FilesIn(dir_).size(), 1u) << "walk.py only";
}

// Quality forced 0 lets the image information's parameter block decide.
TEST_F(QonEImageOutputJpegTest, ImageInformationQualityWinsUnlessForced) {
  QonEImageInfo* info = source_->GetImageInfo();
  ASSERT_EQ(info->SetJpegQuality(20), 0);
  ASSERT_EQ(WriteJpeg(Path("q20.jpg"), 29, 0, [](QonEImageOutputJpeg& o) { o.SetQuality(93, 0); }), 0);
  ASSERT_EQ(WriteJpeg(Path("q93.jpg"), 29, 0, [](QonEImageOutputJpeg& o) { o.SetQuality(93, 1); }), 0);
  std::string q20, q93;
  Exec({"identify", "-format", "%Q", Path("q20.jpg")}, &q20);
  Exec({"identify", "-format", "%Q", Path("q93.jpg")}, &q93);
  EXPECT_EQ(q20, "20");
  EXPECT_EQ(q93, "93");
}

namespace {
// JPEG streams in a file: the main image and every embedded one.
size_t JpegStreams(const std::vector<uint8_t>& d) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < d.size(); ++i) n += d[i] == 0xFF && d[i + 1] == 0xD8 && d[i + 2] == 0xFF;
  return n;
}
}  // namespace

// Preview mode 2 puts the preview into a Pentax maker note, within what one
// APP1 segment leaves; a block that leaves too little fails only that write.
TEST_F(QonEImageOutputJpegTest, PentaxPreviewWithinTheSegment) {
  QonZTiffExifPentax pentax;
  pentax.Assign(static_cast<const QonZTiffExif&>(*tagged_));
  source_ = MakeSource(MakeImage(4, 320, 240, Rgba8), 32, &pentax);
  auto preview = [](int32_t mode) { return [mode](QonEImageOutputJpeg& o) { o.SetPreview(mode, 640, 480); }; };
  ASSERT_EQ(WriteJpeg(Path("p0.jpg"), 29, 3, preview(0)), 0);
  ASSERT_EQ(WriteJpeg(Path("p2.jpg"), 29, 3, preview(2)), 0);
  EXPECT_EQ(JpegStreams(ReadAll(Path("p0.jpg"))), 2u) << "image and thumbnail";
  EXPECT_EQ(JpegStreams(ReadAll(Path("p2.jpg"))), 3u) << "and the preview";
  EXPECT_EQ(Exec({"djpeg", "-outfile", "/dev/null", Path("p2.jpg")}), 0);

  // An uncompressed 160 x 120 thumbnail leaves less than 4 KB for a preview.
  auto big = [](int32_t mode) {
    return [mode](QonEImageOutputJpeg& o) {
      o.SetPreview(mode, 640, 480);
      o.SetThumbnail(4, 160, 120);
    };
  };
  EXPECT_EQ(WriteJpeg(Path("big2.jpg"), 29, 3, big(2)), int16_t(0xFFFF));
  EXPECT_FALSE(std::filesystem::exists(Path("big2.jpg")));
  EXPECT_EQ(WriteJpeg(Path("big0.jpg"), 29, 3, big(0)), 0);
}

namespace {
// A tile-image node that counts the whole-image reads made of it.
class CountingSource : public QonEImageServerTccb {
public:
  int16_t ReadRect(const QonZRect* rect, QonZProgress* progress) override {
    ++wholeReads;
    return QonEImageServerTccb::ReadRect(rect, progress);
  }
  int32_t wholeReads = 0;
};

// An installed thumbnail renderer unlike the built-in one: its area
// average, inverted.
int16_t InvertedAreaAverage(QonZTccb* source, QonZTccb* destination, const QonZScaleOffset& transform,
                            const QonZRect& at) {
  const int16_t st = JpegZoomByAreaAverage(source, destination, transform, at);
  if (st != 0) return st;
  std::vector<uint8_t> line(size_t(at.Width()) * 4);
  for (int32_t y = at.top; y < at.bottom; ++y) {
    const QonZRect row(at.left, y, at.right, y + 1);
    QonZTccbLineAccess in, out;
    if (in.Open(destination, 1, false, &row) != 0 || in.ReadLine(line.data()) != 0) return -1;
    in.Close();
    for (size_t i = 0; i < line.size(); ++i)
      if (i % 4 != 3) line[i] = uint8_t(255 - line[i]);
    if (out.Open(destination, 1, true, &row) != 0 || out.WriteLine(line.data()) != 0) return -1;
  }
  return 0;
}
// A zoom of the rows standing for InvertedAreaAverage: the rows it is fed
// into a tile image, reduced by the renderer. It takes only the first
// takeOnly rows when that is 0 or more, and fails with failWith when that
// is not 0.
struct RowZoomOfInverted {
  static inline int32_t takeOnly = -1;
  static inline int16_t failWith = 0;
  static inline std::atomic<int32_t> runs{0};
  static bool Takes(const QonZScaleOffset&) { return true; }
  static int16_t Zoom(const QonZRect& rows, QonEThumbnailRowFeed feed, void* context, QonZTccb* destination,
                      const QonZScaleOffset& transform, const QonZRect& at) {
    ++runs;
    QonZTccb* image = CreateEngineTccb(4);
    if (image == nullptr) return -1;
    QonZTccbLineAccess writer;
    int16_t st = writer.Open(image, 1, true, &rows);
    const int32_t count = takeOnly >= 0 ? std::min(takeOnly, rows.Height()) : rows.Height();
    for (int32_t y = 0; st == 0 && y < count; ++y) {
      const uint8_t* row = nullptr;
      st = feed(context, &row);
      if (st == 0) st = writer.WriteLine(row);
    }
    const int16_t closed = writer.Close();
    if (st == 0) st = closed;
    if (st == 0) st = failWith;
    if (st == 0) st = InvertedAreaAverage(image, destination, transform, at);
    DeleteOutputTccb(image);
    return st;
  }
};

// A tile-image node whose line failAt fails with 77.
class FailingSource : public QonEImageServerTccb {
public:
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override {
    lines = 0;
    return QonEImageServerTccb::BeginRect(rect, progress);
  }
  int16_t ReadLine(void* line) override {
    if (lines++ == failAt) return 77;
    return QonEImageServerTccb::ReadLine(line);
  }
  int32_t failAt = -1;
  int32_t lines = 0;
};
}  // namespace

// An Exif JPEG is written from the source's rows as they come, the
// thumbnail reduced from them on the way (by an installed renderer: from a
// copy of them once all have passed, or beside the write by the zoom of the
// rows that stands for it); the file is the one the whole-image road
// writes, byte for byte, at sizes the thumbnail box and the MCUs cut
// unevenly, tall and wide, with the box's own orientation and a rectangle of
// the source.
TEST_F(QonEImageOutputJpegTest, RowsWriteTheFileTheWholeImageWrites) {
  struct Case {
    int32_t w, h, format, exifKind, thumbnail;
    QonZRect rect;  // empty: the whole source
  } cases[] = {
      {320, 240, 29, 3, 2, {}},        {1, 1, 29, 3, 2, {}},          {7, 3, 28, 3, 2, {}},
      {161, 121, 30, 2, 2, {}},        {37, 500, 29, 3, 2, {}},       {2001, 9, 29, 3, 2, {}},
      {300, 200, -2, 3, 0, {}},        {300, 200, 29, 3, 4, {}},      {333, 222, 28, 3, 2, {5, 7, 301, 190}},
  };
  std::vector<uint8_t> builtIn, installedFile;
  const int32_t caseCount = int32_t(std::size(cases));
  for (int32_t pass = 0; pass < 3 * caseCount; ++pass) {
    const bool installed = pass >= caseCount, rowZoom = pass >= 2 * caseCount;
    const Case& c = cases[pass % caseCount];
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", format " << c.format << ", Exif kind "
                                    << c.exifKind << ", thumbnail " << c.thumbnail
                                    << (installed ? ", installed renderer" : "") << (rowZoom ? " and its row zoom" : ""));
    SetJpegThumbnailRenderers(installed ? &InvertedAreaAverage : nullptr, nullptr);
    if (rowZoom) SetThumbnailRowZoom({&InvertedAreaAverage, &RowZoomOfInverted::Takes, &RowZoomOfInverted::Zoom});
    const int32_t runsBefore = RowZoomOfInverted::runs;
    auto source = std::make_unique<CountingSource>();
    Fill(source.get(), c.w, c.h);
    auto write = [&](const std::string& path) {
      return WriteFrom(source.get(), path, c.format, c.exifKind, c.thumbnail, c.rect);
    };
    ASSERT_TRUE(GetJpegEncodeBands());
    ASSERT_EQ(write(Path("rows.jpg")), 0);
    EXPECT_EQ(source->wholeReads, 0) << "the rows road reads no whole image";
    SetThumbnailRowZoom({});
    SetJpegEncodeBands(false);
    const int16_t whole = write(Path("whole.jpg"));
    SetJpegEncodeBands(true);
    SetJpegThumbnailRenderers(nullptr, nullptr);
    ASSERT_EQ(whole, 0);
    EXPECT_GT(source->wholeReads, 0);
    // Each file carries the time it was written: compared without it.
    std::vector<uint8_t> rows = ReadAll(Path("rows.jpg")), wholeFile = ReadAll(Path("whole.jpg"));
    EXPECT_GT(rows.size(), 100u);
    BlankDateTimes(&rows);
    BlankDateTimes(&wholeFile);
    EXPECT_TRUE(rows == wholeFile);
    if (&c == &cases[0]) {
      EXPECT_EQ(Exec({"djpeg", "-outfile", "/dev/null", Path("rows.jpg")}), 0);
      // The installed renderer made the thumbnail.
      if (installed)
        EXPECT_FALSE(rows == builtIn);
      else
        builtIn = rows;
      if (installed && !rowZoom) installedFile = rows;
      if (rowZoom) {
        EXPECT_EQ(RowZoomOfInverted::runs - runsBefore, 1);
        EXPECT_TRUE(rows == installedFile);
      }
    }
  }
}

// The zoom of the rows beside the write: a zoom that fails fails the write
// and leaves no file; one that ends before the last row lets the write end
// (the rest of the rows are dropped); a source that fails on the way ends
// the zoom waiting for rows, and the write gives the source's status; a
// zoom that does not take the transform leaves the thumbnail to the
// renderer over a copy of the rows.
TEST_F(QonEImageOutputJpegTest, RowZoomBesideTheWriteEndsWithTheWrite) {
  auto source = std::make_unique<FailingSource>();
  Fill(source.get(), 600, 500);
  auto write = [&](const std::string& path) { return WriteFrom(source.get(), path, 29, 3, 2, QonZRect()); };
  auto declines = [](const QonZScaleOffset&) { return false; };
  const struct {
    int32_t takeOnly, failAt;
    int16_t failWith;
    bool takes;
    int16_t status;
  } table[] = {
      {-1, -1, -5, true, -1}, {3, -1, 0, true, 0}, {-1, 0, 0, true, 77}, {-1, 250, 0, true, 77},
      {-1, 499, 0, true, 77}, {-1, -1, 0, false, 0},
  };
  SetJpegThumbnailRenderers(&InvertedAreaAverage, nullptr);
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << "zoom takes " << t.takeOnly << " rows, source fails at " << t.failAt
                                    << ", zoom fails with " << t.failWith << (t.takes ? "" : ", transform declined"));
    RowZoomOfInverted::takeOnly = t.takeOnly;
    RowZoomOfInverted::failWith = t.failWith;
    source->failAt = t.failAt;
    const int32_t runsBefore = RowZoomOfInverted::runs;
    SetThumbnailRowZoom({&InvertedAreaAverage, t.takes ? &RowZoomOfInverted::Takes : +declines,
                         &RowZoomOfInverted::Zoom});
    const std::string path = Path("zoomed.jpg");
    EXPECT_EQ(write(path), t.status);
    EXPECT_EQ(std::filesystem::exists(path), t.status == 0);
    EXPECT_EQ(RowZoomOfInverted::runs - runsBefore, t.takes ? 1 : 0);
    if (t.status == 0) {
      EXPECT_EQ(Exec({"djpeg", "-outfile", "/dev/null", path}), 0);
    }
    std::filesystem::remove(path);
  }
  RowZoomOfInverted::takeOnly = -1;
  RowZoomOfInverted::failWith = 0;
  SetThumbnailRowZoom({});
  SetJpegThumbnailRenderers(nullptr, nullptr);
}
