// A decode into pool blocks that held another image: the tile sink writes
// part of a block at a time, so a block it starts must begin as the fill.
// A cut-short file leaves the rows below the last decoded one unwritten, and
// there the image must show the fill, never the earlier image's pixels.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegReadFacade.h"

namespace {

constexpr int kSize = 512;

std::vector<uint8_t> EncodeGradient() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kSize) * 3);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kSize;
  cinfo.image_height = kSize;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      rgb[x * 3] = static_cast<uint8_t>(x / 2);
      rgb[x * 3 + 1] = static_cast<uint8_t>(y / 2);
      rgb[x * 3 + 2] = static_cast<uint8_t>((x * 3 + y * 5) % 200);
    }
    JSAMPROW row = rgb.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

TEST(JpegTileReuse, CutShortDecodeShowsTheFillWhereAnotherImageWas) {
  std::string dir = (std::filesystem::temp_directory_path() / "qonjpegreuseXXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  {
    constexpr int32_t kBlock = 65536;
    QonYMemAlloc alloc;
    QonZTccbManager mgr;
    ASSERT_EQ(mgr.InitRealMemory(int64_t{kBlock} * 64, &alloc, 0, kBlock), 0);
    QonZTccbSection* sec = mgr.CreateSection(int64_t{kBlock} * 64, "reuse", dir.c_str(), nullptr, int64_t{kBlock} * 256);
    ASSERT_NE(sec, nullptr);

    // The earlier image fills every block of the area with one colour, then
    // gives its blocks back to the pool.
    const uint32_t kOld = 0xFF0000FFu, kFill = 0xFF33AA55u;
    QonZTccb* old = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_NE(old, nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(kSize) * kSize, kOld);
    const QonZRect all(0, 0, kSize, kSize);
    ASSERT_EQ(old->CopyBlocksFrom(all, all, pixels.data(), kSize, kSize), 0);
    const int32_t freed = mgr.GetPool().GetPool().GetInUse();
    ASSERT_EQ(sec->DeleteTccb(old), 0);
    ASSERT_LT(mgr.GetPool().GetPool().GetInUse(), freed);

    const std::vector<uint8_t> file = EncodeGradient();
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 5));
    QonZTccb* t = sec->CreateTccb(4, &kFill, 4, -1, 0, nullptr);
    ASSERT_NE(t, nullptr);
    QonZStorageMemBrowse storage(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_EQ(ReadJpegToTccb(&storage, t, false), 0xFFFF);
    QonZRect decoded;
    t->GetRect(&decoded);
    ASSERT_GT(decoded.bottom, 0);
    ASSERT_LT(decoded.bottom, kSize);
    // The decoded rows must end inside a block row, so that its blocks were
    // written in part.
    ASSERT_NE(decoded.bottom % t->GetBlockHeight(), 0) << decoded.bottom;

    // Read the blocks themselves (the valid rectangle would hide them).
    std::vector<uint32_t> back(static_cast<size_t>(kSize) * kSize, 0);
    ASSERT_EQ(t->CopyRectPixels(all, all, back.data(), kSize, kSize), 0);
    int64_t oldPixels = 0, notFill = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint32_t p = back[static_cast<size_t>(y) * kSize + x];
        oldPixels += p == kOld;
        if (y >= decoded.bottom) notFill += p != kFill;
      }
    EXPECT_EQ(oldPixels, 0);
    EXPECT_EQ(notFill, 0);
    EXPECT_NE(back[0], kFill);  // the decoded part holds the picture
    mgr.Term();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
