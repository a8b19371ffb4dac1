// The tile stream and ".qif" files: round trips per encoding, the layout as
// an independent reader (python3 struct) sees it, byte-swapped containers,
// shared blocks through the save table, the JPEG encoding over libjpeg-turbo
// (and djpeg), and damaged streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZPairArray.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// The colour of a 4-byte image as a JPEG (libjpeg-turbo), in a new[] buffer.
int16_t TestEncodeHook(QonZTccb* t, uint8_t** data, int64_t* length, int32_t quality) {
  QonZRect r;
  t->GetRect(&r);
  QonZTccbSequential* in = t->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  if (!in) return -1;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(r.Width());
  c.image_height = static_cast<JDIMENSION>(r.Height());
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality > 0 ? quality : 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(in->ReadLine());
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QonZTccb::CloseSequential(in);
  *data = new uint8_t[size];
  std::memcpy(*data, out, size);
  *length = static_cast<int64_t>(size);
  std::free(out);
  return 0;
}

// Decodes a JPEG into the image at (left, top); alpha comes out 255.
int16_t TestDecodeHook(QonZTccb* t, const uint8_t* data, int64_t length, int32_t left, int32_t top, int32_t mode) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, static_cast<unsigned long>(length));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  const QonZRect r(left, top, left + static_cast<int32_t>(d.output_width),
                   top + static_cast<int32_t>(d.output_height));
  QonZTccbSequential* out = t->OpenSequential(r, true, static_cast<uint8_t>(mode), 0, 17, nullptr, nullptr);
  std::vector<uint8_t> line(d.output_width * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = line.data();
    jpeg_read_scanlines(&d, &row, 1);
    if (out) out->WriteLine(line.data());
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out && QonZTccb::CloseSequential(out) == 0 ? 0 : -1;
}

std::string ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Stream offsets of the image chunk of a container we wrote: one chunk of
// type 1 right after the 76-byte file header, its data after 20 bytes.
constexpr int64_t kFirstChunkData = 76 + 20;

class QonZTccbSectionStream : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(16384, 256);  // 4-byte pixels: 64 x 64 blocks
  }

  // An image with a pattern over rect, and pixels 8 bytes wide when asked.
  QonZTccb* Make(const QonZRect& rect, int32_t bpp = 4, uint32_t fill = 0x11223344u) {
    uint8_t pattern[8];
    for (int i = 0; i < 8; ++i) pattern[i] = static_cast<uint8_t>(fill >> (8 * (i % 4)));
    QonZTccb* t = sec->CreateTccb(bpp, pattern, bpp, -1, 1, "image");
    EXPECT_NE(t, nullptr);
    QonZTccbSequential* w = t->OpenSequential(rect, true, 0, 0, 17, nullptr, nullptr);
    std::vector<uint8_t> line(static_cast<size_t>(rect.Width()) * bpp);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
      for (int32_t x = rect.left; x < rect.right; ++x)
        for (int32_t b = 0; b < bpp; ++b)
          line[size_t(x - rect.left) * bpp + b] = static_cast<uint8_t>(Px(x, y) >> (8 * (b % 4))) ^ (b / 4);
      EXPECT_EQ(w->WriteLine(line.data()), 0);
    }
    EXPECT_EQ(QonZTccb::CloseSequential(w), 0);
    return t;
  }

  std::string Path(const char* name) { return dir + "/" + name; }

  // Writes one stream per image into one chunk of a new container.
  int16_t WriteStreams(const std::string& path, const std::vector<QonZTccb*>& images, int32_t encoding,
                       QonZPairArray* table) {
    QonZFileFormat f;
    int16_t st = f.CreateFile(path.c_str());
    if (st == 0) st = f.BeginChunk(1, 0);
    for (QonZTccb* t : images)
      if (st == 0) st = sec->WriteTccb(t, &f, encoding, nullptr, 0, table);
    if (st == 0) st = f.EndChunk();
    const int16_t closed = f.Close();
    return st != 0 ? st : closed;
  }

  std::vector<QonZTccb*> ReadStreams(const std::string& path, int32_t count, QonZPairArray* table) {
    std::vector<QonZTccb*> out;
    QonZFileFormat f;
    if (f.OpenRead(path.c_str()) != 0) return out;
    int32_t type = 0;
    if (f.ReadNextChunk(&type, nullptr, nullptr) != 0 || type != 1) return out;
    for (int32_t i = 0; i < count; ++i) out.push_back(sec->ReadTccb(&f, 0, -1, 2, "read", nullptr, table));
    return out;
  }

  void ExpectSame(QonZTccb* a, QonZTccb* b) {
    QonZRect ra, rb;
    a->GetRect(&ra);
    b->GetRect(&rb);
    ASSERT_EQ(ra, rb);
    ASSERT_EQ(a->GetBytesPerPixel(), b->GetBytesPerPixel());
    const int32_t bpp = a->GetBytesPerPixel();
    // The whole rectangle and a margin of fill around it.
    for (int32_t y = ra.top - 2; y < ra.bottom + 2; ++y)
      for (int32_t x = ra.left - 2; x < ra.right + 2; ++x) {
        uint8_t pa[8] = {}, pb[8] = {};
        ASSERT_EQ(a->GetPixel(x, y, pa), 0);
        ASSERT_EQ(b->GetPixel(x, y, pb), 0);
        ASSERT_EQ(std::memcmp(pa, pb, static_cast<size_t>(bpp)), 0) << x << "," << y;
      }
  }
};

TEST_F(QonZTccbSectionStream, LosslessEncodingsRoundTripExactly) {
  sec->SetCodecHooks(TestDecodeHook, TestEncodeHook);
  struct Case {
    int32_t encoding, bpp;
    QonZRect rect;
  } cases[] = {
      {kTccbStreamRaw, 4, QonZRect(-70, -3, 91, 130)},   {kTccbStreamLines, 4, QonZRect(-70, -3, 91, 130)},
      {kTccbStreamBlocks, 4, QonZRect(-70, -3, 91, 130)}, {7, 4, QonZRect(5, 5, 6, 6)},  // any other value: blocks
      {kTccbStreamRaw, 8, QonZRect(3, 1, 50, 77)},        {kTccbStreamBlocks, 8, QonZRect(3, 1, 50, 77)},
      {kTccbStreamBlocks, 4, QonZRect(0, 0, 0, 0)},       // empty: header and default block only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " bpp " << c.bpp);
    QonZTccb* t = c.rect.IsEmpty() ? sec->CreateTccb(c.bpp, "\x01\x02\x03\x04\x05\x06\x07\x08", c.bpp, -1, 1, "e")
                                   : Make(c.rect, c.bpp);
    const std::string p = Path("round.bin");
    ASSERT_EQ(WriteStreams(p, {t}, c.encoding, nullptr), 0);
    QonZFileFormat f;
    ASSERT_EQ(f.OpenRead(p.c_str()), 0);
    ASSERT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
    int32_t encoding = -1;
    QonZRect rect;
    ASSERT_EQ(PeekTccbStream(&f, &encoding, &rect), 0);
    EXPECT_EQ(encoding, c.encoding == 7 ? kTccbStreamBlocks : c.encoding);
    EXPECT_EQ(rect, c.rect);
    QonZTccb* back = sec->ReadTccb(&f, 0, -1, 2, "read", nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    ExpectSame(t, back);
    sec->DeleteTccb(back);
    sec->DeleteTccb(t);
  }
  // Line records need 4-byte pixels.
  QonZTccb* wide = Make(QonZRect(0, 0, 4, 4), 8);
  EXPECT_EQ(WriteStreams(Path("wide.bin"), {wide}, kTccbStreamLines, nullptr), QON_TCCB_PIXEL_SIZE);
  EXPECT_EQ(WriteStreams(Path("wide.bin"), {wide}, kTccbStreamJpeg, nullptr), QON_TCCB_PIXEL_SIZE);
}

// An independent reader of the layout: a missing image's blocks are one
// coded default block and reference words pointing at it.
TEST_F(QonZTccbSectionStream, AllMissingBlocksAreOneRecordAndReferences) {
  QonZTccb* t = sec->CreateTccb(4, "\x10\x20\x30\x40", 4, -1, 1, "m");
  t->ExtendRect(QonZRect(0, 0, 200, 130));  // 4 x 3 blocks, none written
  const std::string p = Path("missing.bin");
  ASSERT_EQ(WriteStreams(p, {t}, kTccbStreamBlocks, nullptr), 0);
  const std::string script = Path("walk.py");
  WriteFile(script, R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
p0 = )" + std::to_string(kFirstChunkData) + R"(
h = struct.unpack_from('<12I', d, p0)
assert h[0] == 1 and h[1] == 4 and h[2] == 64 and h[3] == 64, h
assert h[4] == 1 and h[5] == 48 and h[6:10] == (0, 0, 200, 130) and h[10] == 3, h
D = struct.unpack_from('<I', d, p0 + 48)[0]
assert 1 <= D < 300 and h[11] == 48 + 4 + D, (D, h[11])
pos = p0 + h[11]
first = pos
L = struct.unpack_from('<I', d, pos)[0]
assert L == D and d[pos + 4:pos + 4 + L] == d[p0 + 52:p0 + 52 + D], L
pos += 4 + L
for i in range(11):
    w = struct.unpack_from('<I', d, pos)[0]
    assert w & 0x80000000, hex(w)
    off = (w & 0x7fffffff) | ((w & 0x40000000) << 1)
    assert p0 + off == first, (off, first - p0)
    pos += 4
assert pos == len(d), (pos, len(d))
)");
  EXPECT_EQ(Shell(QON_TEST_PYTHON " " + script + " " + p), 0);
  std::vector<QonZTccb*> back = ReadStreams(p, 1, nullptr);
  ASSERT_NE(back[0], nullptr);
  ExpectSame(t, back[0]);
  // Read back, every block shares one handle.
  const int32_t h0 = back[0]->GetBlockHandle(0, 0);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(back[0]->GetBlockHandle(c, r), h0);
}

// A container from a machine of the other byte order: the file header's
// order field set, every chunk and stream word reversed, pixels unchanged.
TEST_F(QonZTccbSectionStream, ByteSwappedContainerReadsBackEqual) {
  const QonZRect r(-5, 7, 150, 90);
  for (int32_t encoding : {kTccbStreamRaw, kTccbStreamLines, kTccbStreamBlocks}) {
    SCOPED_TRACE(encoding);
    QonZTccb* t = Make(r);
    const std::string p = Path("le.bin"), q = Path("be.bin"), script = Path("swap.py");
    ASSERT_EQ(WriteStreams(p, {t}, encoding, nullptr), 0);
    WriteFile(script, R"(import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
def sw(o):
    d[o:o+4] = d[o:o+4][::-1]
def word(o):
    return struct.unpack_from('<I', d, o)[0]
d[64:68] = b'\0\0\0\1'
for o in (68, 72): sw(o)
c = 76
for o in range(c, c + 20, 4): sw(o)
p0 = c + 20
h = struct.unpack_from('<12I', d, p0)
L = word(p0 + 48)
sw(p0 + 48)
pos = p0 + h[11]
enc, W, H, bpp = h[10], h[8], h[9], h[1]
if enc == 0:
    pos += W * H * bpp
elif enc == 1:
    for y in range(H):
        L = word(pos); sw(pos); pos += 4 + L
else:
    bw, bh = h[2], h[3]
    x0, y0 = h[6] // bw, h[7] // bh
    x1, y1 = -(-(h[6] + W) // bw), -(-(h[7] + H) // bh)
    for i in range((x1 - x0) * (y1 - y0)):
        w = word(pos); sw(pos); pos += 4
        if not w & 0x80000000: pos += w
assert pos == len(d), (pos, len(d))
for o in range(p0, p0 + 48, 4): sw(o)
open(sys.argv[2], 'wb').write(d)
)");
    ASSERT_EQ(Shell(QON_TEST_PYTHON " " + script + " " + p + " " + q), 0);
    QonZFileFormat f;
    ASSERT_EQ(f.OpenRead(q.c_str()), 0);
    EXPECT_TRUE(f.IsByteSwapped());
    ASSERT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
    QonZTccb* back = t->ReadFrom(&f, 0, -1, 2, "swapped", nullptr, nullptr);  // the section of t
    ASSERT_NE(back, nullptr);
    ExpectSame(t, back);
    sec->DeleteTccb(back);
    sec->DeleteTccb(t);
  }
}

// One save table for a file: a duplicate is stored as references and the
// two images share their blocks again once read; an image merged into the
// first through Optimize with the table is stored as references too.
TEST_F(QonZTccbSectionStream, SaveTableStoresSharedBlocksOnce) {
  const QonZRect r(0, 0, 192, 128);  // 3 x 2 blocks
  QonZTccb* a = Make(r);
  QonZTccb* dup = sec->DuplicateTccb(a, -1, 3, "dup");
  QonZTccb* copy = Make(r);  // equal pixels, blocks of its own
  ASSERT_NE(a->GetBlockHandle(0, 0), copy->GetBlockHandle(0, 0));
  const std::string p = Path("shared.bin");
  QonZPairArray table;
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(p.c_str()), 0);
  ASSERT_EQ(f.BeginChunk(1, 0), 0);
  int64_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  ASSERT_EQ(sec->WriteTccb(a, &f, kTccbStreamBlocks, nullptr, 0, &table), 0);
  f.Tell(&p1);
  ASSERT_EQ(sec->WriteTccb(dup, &f, kTccbStreamBlocks, nullptr, 0, &table), 0);
  f.Tell(&p2);
  ASSERT_EQ(sec->Optimize(copy, a, nullptr, false, 1, nullptr, &table), 0);
  ASSERT_EQ(copy->GetBlockHandle(1, 1), a->GetBlockHandle(1, 1));
  ASSERT_EQ(sec->WriteTccb(copy, &f, kTccbStreamBlocks, nullptr, 0, &table), 0);
  f.Tell(&p3);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
  // Header, default block and six reference words.
  const std::string bytes = ReadFile(p);
  uint32_t defaultLength = 0;
  std::memcpy(&defaultLength, bytes.data() + p1 + 48, 4);
  EXPECT_EQ(p2 - p1, 48 + 4 + defaultLength + 6 * 4);
  EXPECT_EQ(p3 - p2, p2 - p1);
  (void)p4;

  QonZPairArray readTable;
  std::vector<QonZTccb*> back = ReadStreams(p, 3, &readTable);
  ASSERT_EQ(back.size(), 3u);
  for (QonZTccb* b : back) ASSERT_NE(b, nullptr);
  ExpectSame(a, back[0]);
  ExpectSame(a, back[1]);
  ExpectSame(a, back[2]);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t col = 0; col < 3; ++col) {
      const int32_t h = back[0]->GetBlockHandle(col, row);
      EXPECT_EQ(back[1]->GetBlockHandle(col, row), h);
      EXPECT_EQ(back[2]->GetBlockHandle(col, row), h);
      EXPECT_EQ(RefCount(h), 3);
    }
}

// The colour through libjpeg-turbo, the alpha exact; the colour bytes cut
// from the stream are a JPEG that djpeg decodes; a stream made from a JPEG
// file's bytes reads back with the decoder's alpha.
TEST_F(QonZTccbSectionStream, JpegEncodingKeepsAlphaAndHoldsAPlainJpeg) {
  sec->SetCodecHooks(TestDecodeHook, TestEncodeHook);
  const QonZRect r(10, 20, 170, 140);
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 1, "j");
  QonZTccbSequential* w = t->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
  std::vector<uint32_t> line(static_cast<size_t>(r.Width()));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x)
      line[x - r.left] = uint32_t(x * 255 / 180) | uint32_t(y * 255 / 150) << 8 | 0x80u << 16 |
                         uint32_t((x * 7 + y) & 0xFF) << 24;
    ASSERT_EQ(w->WriteLine(line.data()), 0);
  }
  ASSERT_EQ(QonZTccb::CloseSequential(w), 0);
  const std::string p = Path("jpeg.bin");
  ASSERT_EQ(WriteStreams(p, {t}, kTccbStreamJpeg, nullptr), 0);
  std::vector<QonZTccb*> back = ReadStreams(p, 1, nullptr);
  ASSERT_NE(back[0], nullptr);
  int32_t worst = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      uint32_t a = Get(t, x, y), b = Get(back[0], x, y);
      ASSERT_EQ(a >> 24, b >> 24) << x << "," << y;
      for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs(int32_t((a >> s) & 0xFF) - int32_t((b >> s) & 0xFF)));
    }
  EXPECT_LE(worst, 12);

  // The colour part: a length word and a JPEG, right at the data offset.
  const std::string bytes = ReadFile(p);
  uint32_t dataOffset = 0, length = 0;
  std::memcpy(&dataOffset, bytes.data() + kFirstChunkData + 44, 4);
  std::memcpy(&length, bytes.data() + kFirstChunkData + dataOffset, 4);
  const std::string jpg = Path("cut.jpg");
  WriteFile(jpg, bytes.substr(kFirstChunkData + dataOffset + 4, length));
  EXPECT_EQ(Shell("djpeg -pnm " + jpg + " > " + Path("cut.ppm") + " 2> " + Path("djpeg.err")), 0);
  EXPECT_EQ(ReadFile(Path("djpeg.err")), "");
  EXPECT_EQ(ReadFile(Path("cut.ppm")).substr(0, 11), "P6\n160 120\n");

  // A JPEG file's bytes as a stream: no alpha records, the hook's alpha.
  const std::string coded = ReadFile(jpg);
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(Path("buffer.bin").c_str()), 0);
  ASSERT_EQ(f.BeginChunk(1, 0), 0);
  ASSERT_EQ(sec->WriteBufferAsTccb(&f, kTccbStreamJpeg, coded.data(), coded.size(), 160, 120), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
  std::vector<QonZTccb*> fromBuffer = ReadStreams(Path("buffer.bin"), 1, nullptr);
  ASSERT_NE(fromBuffer[0], nullptr);
  QonZRect br;
  fromBuffer[0]->GetRect(&br);
  EXPECT_EQ(br, QonZRect(0, 0, 160, 120));
  EXPECT_EQ(Get(fromBuffer[0], 80, 60) >> 24, 0xFFu);
  EXPECT_EQ(Get(fromBuffer[0], 80, 60) & 0xFFFFFF, Get(back[0], 90, 80) & 0xFFFFFF);
}

TEST_F(QonZTccbSectionStream, QifFileHoldsPreviewAndImage) {
  sec->SetCodecHooks(TestDecodeHook, TestEncodeHook);
  const QonZRect r(-20, 4, 620, 244);  // 640 x 240: preview 200 x 75
  QonZTccb* t = Make(r);
  const std::string p = Path("image.qif");
  ASSERT_EQ(sec->SaveTccbFile(t, p.c_str(), kTccbStreamBlocks, nullptr, 0), 0);
  QonZRect info;
  ASSERT_EQ(ReadTccbFileInfo(&info, p.c_str()), 0);
  EXPECT_EQ(info, r);
  QonZTccb* back = sec->LoadTccbFile(p.c_str(), 0, -1, 4, "loaded", nullptr);
  ASSERT_NE(back, nullptr);
  ExpectSame(t, back);

  // The preview chunk comes first; its colour is a JPEG of at most 200 x 200.
  const std::string bytes = ReadFile(p);
  uint32_t type = 0, dataOffset = 0, length = 0;
  std::memcpy(&type, bytes.data() + 76 + 8, 4);
  ASSERT_EQ(type, 0x100u);
  std::memcpy(&dataOffset, bytes.data() + kFirstChunkData + 44, 4);
  std::memcpy(&length, bytes.data() + kFirstChunkData + dataOffset, 4);
  WriteFile(Path("preview.jpg"), bytes.substr(kFirstChunkData + dataOffset + 4, length));
  ASSERT_EQ(Shell("djpeg -pnm " + Path("preview.jpg") + " > " + Path("preview.ppm")), 0);
  EXPECT_EQ(ReadFile(Path("preview.ppm")).substr(0, 10), "P6\n200 75\n");

  // A failed save keeps the old file and leaves nothing beside it.
  auto entries = [&] { return std::distance(std::filesystem::directory_iterator(dir), {}); };
  const auto before = entries();
  sec->SetCodecHooks(TestDecodeHook, nullptr);
  EXPECT_NE(sec->SaveTccbFile(t, p.c_str(), kTccbStreamBlocks, nullptr, 0), 0);
  EXPECT_EQ(ReadFile(p), bytes);
  EXPECT_EQ(entries(), before);

  // A container without an image chunk.
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(Path("other.qif").c_str()), 0);
  ASSERT_EQ(f.BeginChunk(0x100, 0), 0);
  ASSERT_EQ(f.WriteData("abcd", 4), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadTccbFileInfo(&info, Path("other.qif").c_str()), QON_TCCB_FILE_NO_IMAGE);
  EXPECT_EQ(sec->LoadTccbFile(Path("other.qif").c_str(), 0, -1, 4, "none", nullptr), nullptr);
}

// Damaged streams: another version, every cut, flipped bytes and
// references forward all give null and leave no image behind.
TEST_F(QonZTccbSectionStream, DamagedStreamsReadAsNull) {
  sec->SetCodecHooks(TestDecodeHook, TestEncodeHook);
  const QonZRect r(0, 0, 100, 70);
  QonZTccb* t = Make(r);
  QonZTccb* dup = sec->DuplicateTccb(t, -1, 3, "dup");
  const int32_t images = sec->GetCount();
  for (int32_t encoding : {kTccbStreamRaw, kTccbStreamLines, kTccbStreamBlocks}) {
    SCOPED_TRACE(encoding);
    const std::string p = Path("good.bin"), q = Path("bad.bin");
    QonZPairArray table;
    ASSERT_EQ(WriteStreams(p, {t, dup}, encoding, &table), 0);
    const std::string good = ReadFile(p);
    auto readsNull = [&](const std::string& bytes) {
      WriteFile(q, bytes);
      QonZPairArray readTable;
      std::vector<QonZTccb*> back = ReadStreams(q, 2, &readTable);
      bool anyNull = back.size() < 2;
      for (QonZTccb* b : back) anyNull = anyNull || b == nullptr;
      for (QonZTccb* b : back)
        if (b) sec->DeleteTccb(b);
      return anyNull;
    };
    std::string v2 = good;
    v2[kFirstChunkData] = 2;
    EXPECT_TRUE(readsNull(v2));
    // Cuts inside the streams (the chunk header keeps its size, so the file
    // simply ends early).
    for (size_t cut = kFirstChunkData; cut < good.size(); cut += 1 + (good.size() - cut) / 40)
      EXPECT_TRUE(readsNull(good.substr(0, cut))) << cut;
    for (size_t at = kFirstChunkData; at < good.size(); at += 1 + (good.size() - at) / 60) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ 0xA5);
      readsNull(bad);  // may or may not decode; must not crash or leak
    }
    EXPECT_EQ(sec->GetCount(), images);
  }
  // A reference to a record further on.
  QonZTccb* missing = sec->CreateTccb(4, nullptr, 0, -1, 1, "m");
  missing->ExtendRect(QonZRect(0, 0, 128, 64));
  const std::string p = Path("forward.bin");
  ASSERT_EQ(WriteStreams(p, {missing}, kTccbStreamBlocks, nullptr), 0);
  std::string bytes = ReadFile(p);
  uint32_t dataOffset = 0, L = 0;
  std::memcpy(&dataOffset, bytes.data() + kFirstChunkData + 44, 4);
  std::memcpy(&L, bytes.data() + kFirstChunkData + dataOffset, 4);
  const uint32_t forward = 0x80000000u | (dataOffset + 4 + L + 4);  // points at itself
  std::memcpy(&bytes[kFirstChunkData + dataOffset + 4 + L], &forward, 4);
  WriteFile(Path("forward2.bin"), bytes);
  EXPECT_EQ(ReadStreams(Path("forward2.bin"), 1, nullptr)[0], nullptr);
}

}  // namespace
