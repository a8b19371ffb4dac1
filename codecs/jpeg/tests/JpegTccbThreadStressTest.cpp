// Decoding again into an image that holds a picture writes its blocks in
// place and keeps a block row locked while it decodes the MCU rows in it.
// Readers of the image on other threads meanwhile see each block whole, as
// one decode or the other left it, and a block held for reading does not
// change while it is held.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegReadFacade.h"

namespace {

constexpr int kSize = 256;

// A 4:2:0 baseline JPEG of a pattern that differs with phase everywhere.
std::vector<uint8_t> EncodePattern(int phase) {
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
      rgb[x * 3] = static_cast<uint8_t>((x + phase * 97) % 256);
      rgb[x * 3 + 1] = static_cast<uint8_t>((y * 3 + phase * 61) % 256);
      rgb[x * 3 + 2] = static_cast<uint8_t>((x * 5 + y + phase * 131) % 256);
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

uint16_t Decode(const std::vector<uint8_t>& file, QonZTccb* t) {
  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  return ReadJpegToTccb(&storage, t, false);
}

TEST(JpegTccbThreadStress, ReadersOfAnImageDecodedAgainSeeWholeBlocks) {
  std::string dir = (std::filesystem::temp_directory_path() / "qonjpegthreadXXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  {
    constexpr int32_t kBlock = 65536;
    QonYMemAlloc alloc;
    QonZTccbManager mgr;
    ASSERT_EQ(mgr.InitRealMemory(int64_t{kBlock} * 64, &alloc, 0, kBlock), 0);
    QonZTccbSection* sec = mgr.CreateSection(int64_t{kBlock} * 64, "race", dir.c_str(), nullptr, int64_t{kBlock} * 256);
    ASSERT_NE(sec, nullptr);

    const std::vector<uint8_t> files[2] = {EncodePattern(0), EncodePattern(1)};
    // Each picture's blocks as a decode on its own leaves them.
    std::vector<uint32_t> want[2];
    int32_t bw = 0, bh = 0;
    for (int k = 0; k < 2; ++k) {
      QonZTccb* ref = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
      ASSERT_NE(ref, nullptr);
      ASSERT_EQ(Decode(files[k], ref), 0);
      bw = ref->GetBlockWidth();
      bh = ref->GetBlockHeight();
      want[k].resize(static_cast<size_t>(bw) * bh);
      ASSERT_EQ(ref->CopyRectPixels(QonZRect(0, bh, bw, 2 * bh), QonZRect(0, 0, bw, bh), want[k].data(), bw, bh), 0);
      ASSERT_EQ(sec->DeleteTccb(ref), 0);
    }
    ASSERT_NE(want[0], want[1]);
    ASSERT_LE(2 * bh, kSize);
    const size_t blockBytes = want[0].size() * 4;
    auto isWhole = [&](const void* p) {
      return std::memcmp(p, want[0].data(), blockBytes) == 0 || std::memcmp(p, want[1].data(), blockBytes) == 0;
    };

    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(Decode(files[0], t), 0);  // its blocks are the image's own from here on
    constexpr int kDecodes = 60;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, failed{0}, reads{0};
    std::thread decoder([&] {
      while (reads.load() < 2) std::this_thread::yield();
      for (int i = 1; i <= kDecodes; ++i)
        if (Decode(files[i % 2], t) != 0) failed.fetch_add(1);
      done.store(true);
    });
    // Holds block (0, 1) for reading a while: it stays as it was locked.
    std::thread held([&] {
      std::vector<uint32_t> first(want[0].size());
      while (!done.load()) {
        QonZTccbBlockRef r;
        if (t->LockBlockRead(&r, 0, 1) != 0) {
          failed.fetch_add(1);
          continue;
        }
        std::memcpy(first.data(), r.data, blockBytes);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!isWhole(first.data()) || std::memcmp(first.data(), r.data, blockBytes) != 0) torn.fetch_add(1);
        t->UnlockBlock(&r, false);
        reads.fetch_add(1);
      }
    });
    std::thread copies([&] {
      std::vector<uint32_t> buffer(want[0].size());
      while (!done.load()) {
        if (t->CopyRectPixels(QonZRect(0, bh, bw, 2 * bh), QonZRect(0, 0, bw, bh), buffer.data(), bw, bh) != 0)
          failed.fetch_add(1);
        else if (!isWhole(buffer.data()))
          torn.fetch_add(1);
        reads.fetch_add(1);
      }
    });
    decoder.join();
    held.join();
    copies.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    std::vector<uint32_t> last(want[0].size());
    ASSERT_EQ(t->CopyRectPixels(QonZRect(0, bh, bw, 2 * bh), QonZRect(0, 0, bw, bh), last.data(), bw, bh), 0);
    EXPECT_EQ(last, want[kDecodes % 2]);
    mgr.Term();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
