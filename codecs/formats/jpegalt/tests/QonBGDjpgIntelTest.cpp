// The decoder over the outside JPEG library: absent as shipped, and driven
// by a test back end over libjpeg whose rows are checked against djpeg.
#include "codecs/formats/jpegalt/QonBGDjpgIntel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "platform/tests/TempFolder.h"

namespace {

// ---- the test back end: ijlInit / ijlFree / ijlRead over libjpeg ----

struct FakeState {
  jpeg_decompress_struct cinfo;
  // cinfo.err points here, so both must live in the same heap object.
  jpeg_error_mgr err;
  // jpeg_mem_src does not copy its input, so these bytes have to stay in place for as long as rows
  // are decoded.
  std::vector<uint8_t> file;  // the whole file (read from JPGFile or copied)
  bool started = false;
  std::vector<int32_t> stripTops;
};

// While set, FakeRead notes the top row of each strip request here. It points to a test's local
// vector and must be reset to null before that vector goes away.
std::vector<int32_t>* g_stripTops = nullptr;

bool Load(QonBIjlProperties* p, FakeState* s, bool memory) {
  if (memory) {
    if (p->JPGBytes == nullptr || p->JPGSizeBytes <= 0) return false;
    s->file.assign(p->JPGBytes, p->JPGBytes + p->JPGSizeBytes);
  } else {
    if (p->JPGFile == nullptr) return false;
    std::ifstream in(p->JPGFile, std::ios::binary);
    s->file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Checks the start-of-image bytes. libjpeg's standard error handler exits the process, so data
  // that is plainly no JPEG must be turned away before it gets there. A file that can't be opened
  // reads as empty and fails here too.
  return s->file.size() > 2 && s->file[0] == 0xFF && s->file[1] == 0xD8;
}

void Restart(FakeState* s) {
  // A decompressor in the middle of an image can't take a new header, so it is first returned to
  // idle.
  if (s->started) jpeg_abort_decompress(&s->cinfo);
  jpeg_mem_src(&s->cinfo, s->file.data(), static_cast<unsigned long>(s->file.size()));
  jpeg_read_header(&s->cinfo, TRUE);
  // Has to come after jpeg_read_header, which sets the default output colours, and before
  // jpeg_start_decompress, which fixes them. JCS_EXT_BGR is a libjpeg-turbo extension.
  s->cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&s->cinfo);
  s->started = true;
}

int32_t FakeInit(QonBIjlProperties* p) {
  auto* s = new FakeState;
  s->cinfo.err = jpeg_std_error(&s->err);
  jpeg_create_decompress(&s->cinfo);
  p->libraryState = s;
  return 0;
}

int32_t FakeFree(QonBIjlProperties* p) {
  auto* s = static_cast<FakeState*>(p->libraryState);
  // Accepts a block that was never initialised or is already freed. Clearing the pointer below is
  // what makes a repeated call harmless.
  if (s == nullptr) return 0;
  jpeg_destroy_decompress(&s->cinfo);
  delete s;
  p->libraryState = nullptr;
  return 0;
}

int32_t FakeRead(QonBIjlProperties* p, int32_t mode) {
  auto* s = static_cast<FakeState*>(p->libraryState);
  if (s == nullptr) return -1;
  if (mode == QON_IJL_HEADER_FILE || mode == QON_IJL_HEADER_MEMORY) {
    if (!Load(p, s, mode == QON_IJL_HEADER_MEMORY)) return -1;
    jpeg_mem_src(&s->cinfo, s->file.data(), static_cast<unsigned long>(s->file.size()));
    jpeg_read_header(&s->cinfo, TRUE);
    p->JPGWidth = static_cast<int32_t>(s->cinfo.image_width);
    p->JPGHeight = static_cast<int32_t>(s->cinfo.image_height);
    // Only the sizes are wanted here; going back to idle lets Restart read the same header again
    // for the rows.
    jpeg_abort_decompress(&s->cinfo);
    return 0;
  }
  if (mode != QON_IJL_ROWS_FILE && mode != QON_IJL_ROWS_MEMORY) return -1;
  if (g_stripTops) g_stripTops->push_back(p->roiTop);
  // One decompressor across sequential strips; a strip above the rows in
  // hand starts it again.
  if (!s->started || static_cast<int32_t>(s->cinfo.output_scanline) > p->roiTop) Restart(s);
  const int32_t rowBytes = p->DIBWidth * p->DIBChannels + p->DIBPadBytes;
  std::vector<uint8_t> skip(static_cast<size_t>(rowBytes));
  // libjpeg decodes strictly downwards, so rows above the strip are read and thrown away. The loop
  // relies on roiTop lying inside the image, which the decoder's own line checks guarantee.
  while (static_cast<int32_t>(s->cinfo.output_scanline) < p->roiTop) {
    JSAMPROW row = skip.data();
    jpeg_read_scanlines(&s->cinfo, &row, 1);
  }
  // Stops at the end of the image: with 100 rows, the strip at 96 fills 4 rows and leaves the rest
  // of the buffer as it was.
  for (int32_t r = 0; r < p->DIBHeight && s->cinfo.output_scanline < s->cinfo.output_height; ++r) {
    JSAMPROW row = p->DIBBytes + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
    jpeg_read_scanlines(&s->cinfo, &row, 1);
  }
  return 0;
}

const QonBIjlFunctions kFake{FakeInit, FakeFree, FakeRead};

// Binds the fake for one scope. Declare it before the decoder: locals are destroyed in reverse
// order, so the decoder can then still free its state through the fake.
struct WithFake {
  WithFake() { QonBIjlSetFunctionsForTesting(&kFake); }
  ~WithFake() { QonBIjlSetFunctionsForTesting(nullptr); }
};

// A 37 x 100 picture through cjpeg, and its rows through djpeg as a BMP
// (blue-green-red, padded, bottom-up).
struct Picture {
  // Must stay ahead of jpg, whose initialiser calls it; members are initialised in the order of
  // declaration.
  qon_test::TempFolder tmp;
  std::string jpg = tmp.File("a.jpg");
  // A width of 37 needs one padding byte per row, and a height of 100 leaves a last strip of only
  // 4 rows. Both edge cases are thus met in every full read.
  int32_t width = 37, height = 100;
  std::vector<std::vector<uint8_t>> djpegRows;  // top-down, padded

  // Any failure, such as cjpeg not being installed, returns early with djpegRows empty. The tests
  // assert that it is not, since a constructor can't use the fatal assertions.
  Picture() {
    const std::string ppm = tmp.File("a.ppm");
    {
      // The inner scope closes the stream, and so flushes the file, before cjpeg reads it.
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << width << " " << height << "\n255\n";
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const char px[3] = {static_cast<char>(x * 7), static_cast<char>(y * 2), static_cast<char>((x * y) & 255)};
          out.write(px, 3);
        }
    }
    const std::string bmp = tmp.File("a.bmp");
    if (std::system(("cjpeg -quality 90 -outfile '" + jpg + "' '" + ppm + "'").c_str()) != 0) return;
    if (std::system(("djpeg -bmp -outfile '" + bmp + "' '" + jpg + "'").c_str()) != 0) return;
    const std::string b = qon_test::ReadFileText(bmp);
    // 54 bytes are the two BMP headers, 14 and 40; the start of the pixels is stored at byte 10.
    if (b.size() < 54) return;
    uint32_t offset;
    std::memcpy(&offset, b.data() + 10, 4);
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    for (int32_t y = 0; y < height; ++y) {
      // BMP stores the bottom row first, so picture row 0 is the last in the file, at offset + 112
      // * 99.
      const size_t at = offset + rowBytes * static_cast<size_t>(height - 1 - y);
      djpegRows.emplace_back(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + rowBytes));
    }
  }
};

TEST(QonBGDjpgIntel, WithoutTheLibraryProbingMovesOnAndOpenFails) {
  QonBIjlSetFunctionsForTesting(nullptr);
  Picture pic;
  ASSERT_FALSE(pic.djpegRows.empty());
  // Through the decoder factory, as a path and as a memory block.
  const std::string bytes = qon_test::ReadFileText(pic.jpg);
  for (bool memory : {false, true}) {
    // The path is passed in both rounds, so the memory round also covers a decoder that is given
    // both sources.
    QonBGDecodeBase* d = CreateDecoder(27, pic.jpg.c_str(), nullptr,
                                       memory ? reinterpret_cast<const uint8_t*>(bytes.data()) : nullptr,
                                       static_cast<int32_t>(bytes.size()));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->CheckSignature());
    EXPECT_EQ(d->Open(), QON_BG_LIBRARY_FAILED);
    EXPECT_FALSE(d->IsOpen());
    delete d;
  }
  // The null block is never touched, because an unbound wrapper answers before passing it on.
  EXPECT_EQ(QonBIjlInit(nullptr), -2);
  EXPECT_EQ(QonBIjlRead(nullptr, 0), -2);
}

TEST(QonBGDjpgIntel, DecodesInStripsOf32RowsEqualToDjpeg) {
  WithFake fake;
  Picture pic;
  ASSERT_FALSE(pic.djpegRows.empty());
  const std::string bytes = qon_test::ReadFileText(pic.jpg);
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory" : "path");
    QonBGDjpgIntel d(memory ? reinterpret_cast<const uint8_t*>(bytes.data()) : nullptr,
                     static_cast<int32_t>(bytes.size()), pic.jpg.c_str());
    // The probe frees its library state again, so the Open that follows starts with a new one.
    EXPECT_TRUE(d.CheckSignature());
    ASSERT_EQ(d.Open(), 0);
    int32_t w = 0, h = 0, rowBytes = 0, bits = 0, compression = -1;
    ASSERT_EQ(d.GetImageInfo(&w, &h, &rowBytes, &bits, &compression, 0, -1), 0);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(rowBytes, 112);  // 111 bytes of pixels and one of padding
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(compression, 0);
    ASSERT_EQ(d.BeginDecode(0, -1), 0);
    std::vector<int32_t> tops;
    g_stripTops = &tops;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < h; ++y) {
      ASSERT_EQ(d.ReadLine(row.data()), 0) << y;
      // Compares the 111 bytes of pixels and leaves the padding byte out.
      EXPECT_EQ(std::memcmp(row.data(), pic.djpegRows[static_cast<size_t>(y)].data(), 111), 0) << "row " << y;
    }
    EXPECT_EQ(d.ReadLine(row.data()), QON_BG_PAST_END);
    g_stripTops = nullptr;
    // A hundred rows take four library reads, so the 31 lines after each strip start come from the
    // buffer.
    EXPECT_EQ(tops, (std::vector<int32_t>{0, 32, 64, 96}));
    EXPECT_EQ(d.EndDecode(), 0);
    EXPECT_EQ(d.Close(), 0);
  }
}

TEST(QonBGDjpgIntel, SetLinePositionDecodesFromTheLineAsked) {
  WithFake fake;
  Picture pic;
  ASSERT_FALSE(pic.djpegRows.empty());
  QonBGDjpgIntel d(nullptr, 0, pic.jpg.c_str());
  ASSERT_EQ(d.Open(), 0);
  ASSERT_EQ(d.BeginDecode(0, 0), 0);
  std::vector<uint8_t> row(112);
  ASSERT_EQ(d.ReadLine(row.data()), 0);
  struct Case {
    int32_t line, status;
  } cases[] = {{70, 0}, {5, 0}, {99, 0}, {100, QON_BG_BAD_ARGUMENT}, {-1, QON_BG_BAD_ARGUMENT}};
  for (const Case& c : cases) {
    ASSERT_EQ(d.SetLinePosition(c.line), c.status) << c.line;
    if (c.status != 0) continue;
    EXPECT_EQ(d.GetLinePosition(), c.line);
    ASSERT_EQ(d.ReadLine(row.data()), 0);
    EXPECT_EQ(std::memcmp(row.data(), pic.djpegRows[static_cast<size_t>(c.line)].data(), 111), 0) << c.line;
  }
}

TEST(QonBGDjpgIntel, PropertiesAndStates) {
  // The file need not exist: the constructor only copies the path, and properties are answered
  // without opening.
  QonBGDjpgIntel d(nullptr, 0, "x.jpg");
  char text[32] = {};
  int32_t n = 0;
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_EXTENSION_COUNT, &n, 0, 0, -1), 0);
  EXPECT_EQ(n, 2);
  struct Case {
    uint32_t id;
    int32_t item;
    const char* text;  // null: 1002
  } cases[] = {{3, 0, "jpg"}, {3, 1, "jpeg"}, {3, 2, nullptr}, {4, 0, "JPEG [*.jpg]"}, {4, 1, "JPEG [*.jpeg]"},
               {5, 0, nullptr}};
  for (const Case& c : cases) {
    const int32_t status = d.GetProperty(c.id, text, c.item, 0, -1);
    if (c.text == nullptr) {
      EXPECT_EQ(status, QON_BG_BAD_ARGUMENT) << c.id << "/" << c.item;
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_STREQ(text, c.text);
    }
  }
  // Only image 0 is accepted, and resolution 1 is refused, while 0 and -1 both pass.
  EXPECT_EQ(d.GetProperty(3, text, 0, 1, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.GetProperty(3, text, 0, 0, 1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.GetProperty(3, nullptr, 0, 0, -1), QON_BG_BAD_ARGUMENT);
  uint8_t row[4];
  EXPECT_EQ(d.BeginDecode(0, -1), QON_BG_NOT_OPEN);
  EXPECT_EQ(d.ReadLine(row), QON_BG_NOT_OPEN);
  EXPECT_EQ(d.Close(), QON_BG_NOT_OPEN);
  // EndDecode doesn't look at the open state, so a closed decoder answers "not decoding" here and
  // not "not open" as the calls above do.
  EXPECT_EQ(d.EndDecode(), QON_BG_NOT_DECODING);
  EXPECT_FALSE(d.UsesStream());
  EXPECT_TRUE(d.UsesMemoryImage());
}

}  // namespace
