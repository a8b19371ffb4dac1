// Pins the decoded pixels: SHA-256 of what the decoder writes into a tiled
// image, in both YCbCr arithmetic forms, for the corpus files and a set of
// files made here (every sampling, grey, progressive with and without
// successive approximation, restart intervals, damaged data). Any change of
// one output value shows. The inputs are pinned too: a case whose input
// differs (another encoder version) is skipped with a note, not failed.
// Set QON_JPEG_HASH_PRINT=1 to print the table.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "codecs/jpeg/QonBHJCoefWriter.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJTccbWriter.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"
#include "codecs/jpeg/tests/Sha256.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The settings Encode turns into one file. The default size is no multiple of 8 or 16 in either
// direction (203 = 12 * 16 + 11, 137 = 8 * 16 + 9), so a case that keeps it has part MCUs at the
// right and bottom edges.
struct Encoding {
  int width = 203;
  int height = 137;
  bool grey = false;
  // Encode leaves these unread for a grey file.
  int sampling[3][2] = {{1, 1}, {1, 1}, {1, 1}};  // h, v per component
  int quality = 85;
  int progressive = 0;  // 1: with successive approximation, 2: spectral selection only
  // Counted in MCUs; 0 writes no restart markers.
  int restartMcus = 0;
  bool optimise = false;
  uint32_t noise = 0;  // not 0: random pixels from this seed instead
};

// Gradients, a hard diagonal edge, texture and a saturated patch.
uint8_t Pixel(int x, int y, int c, int w, int h) {
  // For width 203 this is columns 102 to 120 of the top 30 rows. A grey file asks for component 2
  // and so gets 10 here.
  if (x > w / 2 && x < w / 2 + 20 && y < 30) return c == 0 ? 255 : c == 1 ? 0 : 10;
  switch (c) {
    case 0:
      // Dividing by w and not by w - 1 keeps a picture one pixel wide valid; the ramp then ends
      // just below 255, at 253 for width 203.
      return static_cast<uint8_t>(x * 255 / w);
    case 1:
      return static_cast<uint8_t>(y * 255 / h);
    default:
      // Above the diagonal the value is flat, which makes the hard edge. The texture below it
      // reaches at most 96 + 60 = 156, so it fits a byte without wrapping.
      return static_cast<uint8_t>(x > y ? 220 : (x * 31 + y * 17) % 97 + (x * y) % 61);
  }
}

// Runs libjpeg from raw rows to a complete file in memory. The calls depend on their order: error
// manager, create, destination, image description, defaults, then the settings that change those
// defaults, then start. The standard error manager ends the process on a fatal error, so settings
// libjpeg refuses stop the whole test program instead of returning here.
Bytes Encode(const Encoding& e) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // A null pointer with size 0 makes jpeg_mem_dest allocate and grow the buffer itself. libjpeg
  // keeps the addresses of both variables, and they hold the final buffer and length only after
  // jpeg_finish_compress.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(e.width);
  cinfo.image_height = static_cast<JDIMENSION>(e.height);
  cinfo.input_components = e.grey ? 1 : 3;
  cinfo.in_color_space = e.grey ? JCS_GRAYSCALE : JCS_RGB;
  // Reads in_color_space, so that is set before; it also resets tables, sampling factors and the
  // scan script, so every setting of our own has to follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, e.quality, TRUE);
  if (!e.grey) {
    for (int c = 0; c < 3; ++c) {
      cinfo.comp_info[c].h_samp_factor = e.sampling[c][0];
      cinfo.comp_info[c].v_samp_factor = e.sampling[c][1];
    }
  }
  cinfo.optimize_coding = e.optimise ? TRUE : FALSE;
  cinfo.restart_interval = static_cast<unsigned>(e.restartMcus);
  static jpeg_scan_info spectral[4];
  if (e.progressive == 1) jpeg_simple_progression(&cinfo);
  if (e.progressive == 2) {
    int n = e.grey ? 1 : 3;
    int k = 0;
    // The fields are the component count, the component indices, the first and last coefficient of
    // the band, and the two bit positions of successive approximation, 0 here as whole values are
    // sent. A DC scan may hold all components, while a progressive AC scan must hold just one.
    // Grey uses only these three scans, and the indices past its count are ignored.
    spectral[k++] = {n, {0, 1, 2, 0}, 0, 0, 0, 0};
    spectral[k++] = {1, {0, 0, 0, 0}, 1, 9, 0, 0};
    spectral[k++] = {1, {0, 0, 0, 0}, 10, 63, 0, 0};
    if (n == 1) {
      // No progressive flag is set by hand: jpeg_start_compress checks the script and turns
      // progressive mode on because the first scan covers coefficient 0 alone.
      cinfo.scan_info = spectral;
      cinfo.num_scans = k;
    } else {
      // Static because scan_info keeps only the address, which jpeg_start_compress reads after
      // this block has ended. The five scans are DC of all components, luminance 1 to 9, luminance
      // 10 to 63, then 1 to 63 of each chroma component.
      static jpeg_scan_info colour[5];
      for (int i = 0; i < 3; ++i) colour[i] = spectral[i];
      colour[3] = {1, {1, 0, 0, 0}, 1, 63, 0, 0};
      colour[4] = {1, {2, 0, 0, 0}, 1, 63, 0, 0};
      cinfo.scan_info = colour;
      cinfo.num_scans = 5;
    }
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(e.width) * 3);
  uint32_t seed = e.noise;
  for (int y = 0; y < e.height; ++y) {
    for (int x = 0; x < e.width; ++x) {
      for (int c = 0; c < (e.grey ? 1 : 3); ++c) {
        // A linear congruential step modulo 2^32, run for each sample even when the pattern is
        // used. The noise takes the top byte because the low bits of such a generator repeat after
        // very few steps.
        seed = seed * 1664525u + 1013904223u;
        // Grey rows are packed one byte per pixel at the front of the buffer and use pattern 2,
        // the textured one.
        row[static_cast<size_t>(x) * (e.grey ? 1 : 3) + c] =
            e.noise ? static_cast<uint8_t>(seed >> 24) : Pixel(x, y, e.grey ? 2 : c, e.width, e.height);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer came from malloc and not from libjpeg's own pools, so it outlives
  // jpeg_destroy_compress; it is copied and then has to be released with free.
  Bytes bytes(out, out + size);
  free(out);
  return bytes;
}

// The first pair is for luminance, the second for both chroma components. What counts is the
// ratio: Sampled(2, 2) halves chroma both ways, while Sampled(2, 2, 1, 2) halves only its width,
// like Sampled(2, 1).
Encoding Sampled(int h0, int v0, int h1 = 1, int v1 = 1) {
  Encoding e;
  e.sampling[0][0] = h0;
  e.sampling[0][1] = v0;
  e.sampling[1][0] = e.sampling[2][0] = h1;
  e.sampling[1][1] = e.sampling[2][1] = v1;
  return e;
}

// Position of the first byte of the n-th restart marker, 0 when none.
size_t RestartMarker(const Bytes& f, int n) {
  // Stays 0 until the start of scan is found, which cannot be at 0 since a file begins with SOI.
  // Bytes before it are not searched, as table data could look like a restart marker.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < f.size(); ++i) {
    if (!sos && f[i] == 0xFF && f[i + 1] == 0xDA) sos = i;
    // n counts from 0, so RestartMarker(f, 1) finds the second marker. The decrement stands last
    // in the condition so that it runs only on a restart marker. Inside entropy data a real 0xFF
    // is followed by a zero byte, so the pair cannot be coded data.
    if (sos && f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7 && n-- == 0) return i;
  }
  return 0;
}

// Finds the first byte of coded data after the first scan header, or 0 without one. The length
// word counts its own two bytes: a three-component header has length 12, so the data starts 14
// bytes after the marker.
size_t EntropyStart(const Bytes& f) {
  for (size_t i = 0; i + 3 < f.size(); ++i) {
    if (f[i] == 0xFF && f[i + 1] == 0xDA) return i + 2 + (size_t{f[i + 2]} << 8 | f[i + 3]);
  }
  return 0;
}

// The generated cases, by name.
std::vector<std::pair<std::string, Bytes>> GeneratedSet() {
  // The names are the keys of kExpected, so a new or renamed case needs its row there.
  std::vector<std::pair<std::string, Bytes>> set;
  set.emplace_back("444", Encode(Sampled(1, 1)));
  set.emplace_back("422", Encode(Sampled(2, 1)));
  set.emplace_back("440", Encode(Sampled(1, 2)));
  set.emplace_back("420", Encode(Sampled(2, 2)));
  set.emplace_back("411", Encode(Sampled(4, 1)));
  // Eight luminance blocks and two chroma blocks make 10, the most JPEG allows in one interleaved
  // MCU.
  set.emplace_back("4x2 luminance", Encode(Sampled(4, 2)));
  // The same ratios as 422 in other factors; both have the same pixel hashes in kExpected.
  set.emplace_back("chroma 2x2 of luminance 2x2, 1x2", Encode(Sampled(2, 2, 1, 2)));
  Encoding grey;
  grey.grey = true;
  set.emplace_back("grey", Encode(grey));
  Encoding q;
  q = Sampled(2, 2);
  q.quality = 100;
  set.emplace_back("420 quality 100", Encode(q));
  q.quality = 12;
  q.optimise = true;
  set.emplace_back("420 quality 12 optimised", Encode(q));
  Encoding p = Sampled(2, 2);
  p.progressive = 1;
  set.emplace_back("progressive 420 successive approximation", Encode(p));
  p = Sampled(1, 1);
  p.progressive = 2;
  set.emplace_back("progressive 444 spectral selection", Encode(p));
  grey.progressive = 1;
  set.emplace_back("progressive grey", Encode(grey));
  Encoding r = Sampled(2, 2);
  // 203 x 137 gives 13 x 9 = 117 MCUs of 16 x 16, so 39 intervals and 38 markers, enough for the
  // ones looked up below. As 13 is no multiple of 3, intervals also run across the ends of MCU
  // rows.
  r.restartMcus = 3;
  Bytes restart = Encode(r);
  set.emplace_back("420 restart 3", restart);
  r = Sampled(2, 1);
  r.restartMcus = 1;
  set.emplace_back("422 restart 1", Encode(r));
  r = Sampled(2, 2);
  // In a scan of a single component an MCU is one block, so there the interval spans two blocks
  // and not two groups of 16 x 16 pixels.
  r.restartMcus = 2;
  r.progressive = 1;
  set.emplace_back("progressive restart 2", Encode(r));

  // Damaged copies of the 420 file with restart intervals.
  size_t r1 = RestartMarker(restart, 1), r2 = RestartMarker(restart, 2), r5 = RestartMarker(restart, 5);
  // Keeps the marker and two bytes of its interval, then goes on at the next marker: the marker
  // sequence stays whole while one interval lacks most of its data.
  Bytes cut(restart.begin(), restart.begin() + static_cast<long>(r1 + 4));
  cut.insert(cut.end(), restart.begin() + static_cast<long>(r2), restart.end());
  set.emplace_back("interval cut short", cut);
  Bytes flipped = restart;
  // Starts past the marker and three data bytes. Nothing is spared on the way, so the restart
  // markers between may be hit, and 0xA5 turns into 0xFF.
  for (size_t i = r1 + 5; i < r5; i += 7) flipped[i] = static_cast<uint8_t>(flipped[i] ^ 0x5A);
  set.emplace_back("intervals with flipped bytes", flipped);
  Bytes dropped = restart;
  // Removes just the two marker bytes, so two intervals run together and the next marker met is
  // one ahead of the sequence.
  dropped.erase(dropped.begin() + static_cast<long>(r2), dropped.begin() + static_cast<long>(r2 + 2));
  set.emplace_back("restart marker missing", dropped);
  size_t body = EntropyStart(restart);
  Bytes stray = restart;
  // 0xFF followed by neither a zero byte nor a restart code reads as a marker in the middle of an
  // interval.
  stray[body + 100] = 0xFF;
  stray[body + 101] = 0x12;
  set.emplace_back("stray marker", stray);
  Bytes truncated(restart.begin(), restart.begin() + static_cast<long>(restart.size() * 3 / 5));
  set.emplace_back("truncated", truncated);
  Bytes plain = Encode(Sampled(2, 2));
  Bytes noisy = plain;
  size_t plainBody = EntropyStart(plain);
  // Changes each of the 40 bytes: b * 7 + 3 equals b modulo 256 only if 6b + 3 is 0, and that sum
  // is odd. With no restart markers in the file there is no later point to resynchronise at.
  for (size_t i = plainBody + 300; i < plainBody + 340; ++i) noisy[i] = static_cast<uint8_t>(noisy[i] * 7 + 3);
  set.emplace_back("garbled without restarts", noisy);
  return set;
}

// One row of the recorded table. The two pixel hashes are full digests from DecodeHash, so they
// also cover the rectangle and the result flags. The input digits only tell whether the encoder
// still produced the same file.
struct Expected {
  const char* input;   // first 16 digits of the input's hash
  const char* lanes;   // pixels with the lane arithmetic
  const char* table;   // pixels with the table arithmetic
};

// clang-format off
const std::map<std::string, Expected> kExpected = {
    {"444", {"c2c3b18a9806062d", "5d12478598eed329c0a4fc2911c68ef85c195ffae0eec6753fb5e0d87b468f0e",
      "d5a0305b029dd43ddbc26c9fb970767330e1c887137216aeb8637167d650715c"}},
    {"422", {"1c1044f803c0fd6a", "1c06a04ca4962e8723c71bdf5820b55302fe2f8a77f194528f3ed2132e64955c",
      "1086b03d90d291dbe84ef34fa3a379cc4f6e584fe976bdaf0e1a3ba3f2a203e4"}},
    {"440", {"da8fe81e70460e81", "8fe8574385280e96275402e0f5fab6fe23e4c46954f1440dd48cb3b5a355d207",
      "0efc4f3ba66897f88ce9a7e73a1c8a11154da71cba73ef366b915e46cb3388c8"}},
    {"420", {"1d2ac4ae2c5e829c", "6ca00c5ecc3440c5a7bb101700ddcee106da6df38f801575055df85e4af9468f",
      "05958151e7d4aecc59361ddf8e7617d67688a968acee89ee788f975d75eaf822"}},
    {"420 one eighth", {"1d2ac4ae2c5e829c", "c29061e10062978c2189043532fedf618f193cda30cc2a51c757416d43534d11",
      "b5bd87fab0b6808f68892ae12f7783dead652a282ef6cda55d70b2692cd233da"}},
    {"411", {"4a8c86d838f408be", "411152e9b2d8c285b84e0e9decc8fb42f8af964888df3cef46ed8582002d417f",
      "9df84373d14311cc009bd08fcbe6390ba0ed8a5a90513e26a221aca832ca65ba"}},
    {"4x2 luminance", {"cc061a87a1f23352", "de505553ae393f70a9941db54e174e85d230fa0af3dac0203083a004a9a71ede",
      "3697894499d1a02b04a51465860306e5141635b4de19b1d0e75ea80e254818c2"}},
    {"chroma 2x2 of luminance 2x2, 1x2", {"32b88f9a85ccaf61", "1c06a04ca4962e8723c71bdf5820b55302fe2f8a77f194528f3ed2132e64955c",
      "1086b03d90d291dbe84ef34fa3a379cc4f6e584fe976bdaf0e1a3ba3f2a203e4"}},
    {"grey", {"9dcf3157ec088d50", "601d2cde14c4f04486a653fa79aa04b67f482153e9fc76a4de57d6e462f81665",
      "601d2cde14c4f04486a653fa79aa04b67f482153e9fc76a4de57d6e462f81665"}},
    {"420 quality 100", {"e03447bd593f2158", "c424d38183f661bbeb8d75e1f182094d08db6b781517c083995d53a97936099a",
      "5b512a8d0a9ede12a46f0b27eb95eb20dac0e3f4dc8c855ae37262e04572626c"}},
    {"420 quality 12 optimised", {"9c4f0805bff348d0", "3455b8cc962fde459a9575e9e1fc5ae819591c3ae4a1d780d03f88cb8ea98c16",
      "57a5f566787cd04b360968550c0c3d400b218fa09a04ca90bb62500d81267f45"}},
    {"progressive 420 successive approximation", {"080c88adcb43b005", "391e2f5cb198d3e482b6a28973624b7ffb2cc5a1b73cb1de0036f9b418b5e293",
      "05958151e7d4aecc59361ddf8e7617d67688a968acee89ee788f975d75eaf822"}},
    {"progressive 420 successive approximation one eighth", {"080c88adcb43b005", "50dd3c116e9c26ca98c66e7411f27ff65e2cebfae5bec87e24399e8e064523c3",
      "a2a096392b492a1e3eff8c9e1267343a7534139f6e0e6d6c3b6995cc6b343cf1"}},
    {"progressive 444 spectral selection", {"6c7cdd8085b42be8", "62a829bc7ff105c61142caefef08b3060ae49a1c003a57b7b87964b34e600bda",
      "d5a0305b029dd43ddbc26c9fb970767330e1c887137216aeb8637167d650715c"}},
    {"progressive grey", {"2cb65505a55147ca", "601d2cde14c4f04486a653fa79aa04b67f482153e9fc76a4de57d6e462f81665",
      "601d2cde14c4f04486a653fa79aa04b67f482153e9fc76a4de57d6e462f81665"}},
    {"420 restart 3", {"f7175d424cc9a1fe", "6ca00c5ecc3440c5a7bb101700ddcee106da6df38f801575055df85e4af9468f",
      "05958151e7d4aecc59361ddf8e7617d67688a968acee89ee788f975d75eaf822"}},
    {"422 restart 1", {"03302d410554f042", "1c06a04ca4962e8723c71bdf5820b55302fe2f8a77f194528f3ed2132e64955c",
      "1086b03d90d291dbe84ef34fa3a379cc4f6e584fe976bdaf0e1a3ba3f2a203e4"}},
    {"progressive restart 2", {"d2fd0aed2f5bd88d", "391e2f5cb198d3e482b6a28973624b7ffb2cc5a1b73cb1de0036f9b418b5e293",
      "05958151e7d4aecc59361ddf8e7617d67688a968acee89ee788f975d75eaf822"}},
    {"interval cut short", {"3951be34a57f99dc", "b7e0a354c4bb23099f4161335fe2cbd7959d44f6979da8699291691fc4823a2e",
      "048ba39c3e562cecb785a080987226bfd8b5e967d768f1c3afdcf1b5838ed453"}},
    {"intervals with flipped bytes", {"441b6fde57d3917c", "e8648831925f25835a876b56615a198cab5acdcbd78a9a341e1aa2e304f9ee2c",
      "63a33b54ec8ceef22aba48ba43f0316cd6bffca4d97136594bf3f96143552bcf"}},
    {"restart marker missing", {"df3b9551aa23b59e", "bf9b372b9ad830ec24fc05a3ffc8d865c8f8ebdb429176846e9c06db8305d875",
      "1ab525b017d754806841ec18da780199fa25a3994a5ba7e005d6dc05b257044a"}},
    {"stray marker", {"5f865ff691315214", "8e073531fce7e048361b0275a7c80777c69d14c8a7e94c5de7744548ada3045b",
      "ea9e963ca5a282978b3fa8a0d13a3e7287375bd950a19e2051825be06325ee21"}},
    {"truncated", {"d4cc0a7e4670b20c", "525fd4f0adf21104493c837b54f47c4645c98f235b712cb6c0be33cb57c593a7",
      "51f345df2eb63f51c1f6ab19bd78cab873b0209b24b708a66dbd4954ec01611a"}},
    {"garbled without restarts", {"a634542c56a0031c", "29472e23c731aea121b49fa38853bf69a62ba379e29d9d6523ea004ed0311b19",
      "f516c6e0459bf0d973e48863477438723743f4cf0b0bdfe3c2ef2cdee0673f0a"}},
    {"pillow_hopper.jpg", {"ffe89a0ab0e94114", "cff0362183c3e8590709a3c7ace37548bdb04a6d9b9773f64bff4f2bcc453239",
      "ff5b9e40040cb1fda66ff59ff005eb2219703203d4b9de8ea787d94ba61d8d59"}},
    {"pillow_hopper_gray.jpg", {"4cfdb8492e03e604", "1d1344240d7255f4249ed64a3c1f278c0122c2562605b234d9cd8376985287fe",
      "1d1344240d7255f4249ed64a3c1f278c0122c2562605b234d9cd8376985287fe"}},
};
// clang-format on

class JpegPixelHash : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start();
  }
  // The tests leave these switches off when they end: DecodeHash is last called with the table
  // arithmetic, and the comparison of sinks ends with 128-bit lanes. TearDown also runs after a
  // failed ASSERT, so the next test starts with all three on.
  void TearDown() override {
    SetJpegLaneConversion(true);
    SetJpegSubsampledMcus(true);
    SetJpegDecodeAvx2(true);
    TccbTest::TearDown();
  }

  // The pixels of a decode into a tiled image, then those of a decode into
  // the 24-bit band sink row by row (as 0xAARRGGBB with alpha 255); whole:
  // both decodes are expected to succeed with every row.
  std::vector<uint32_t> DecodePixels(const Bytes& file, bool whole = true) {
    QonZRect r;
    int32_t result[2] = {0, 0};
    std::vector<uint32_t> px = TilePixels(file, false, &r, result);
    // A garbled file may fail to decode or lack rows; its callers then only compare one decode
    // with another.
    if (whole) {
      EXPECT_EQ(result[0], 1);
    }
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonBHJpegReadStorage reader;
    EXPECT_TRUE(reader.Attach(&storage, 1));
    QonBHJImageInfo info;
    EXPECT_TRUE(reader.ReadHeader(&info, false));
    reader.RewindStorage();
    // Built after ReadHeader because it takes reader.info; the row buffer needs the width from
    // there as well.
    QonBHJDIBWriter sink(&reader.info);
    reader.sink = &sink;
    std::vector<uint8_t> row(static_cast<size_t>(info.width) * 3);
    int rows = 0;
    // DecodeNext may return true without a new row. Such calls count towards the guard, which is
    // not reset by a delivered row, so 1000 of them in one decode end the loop even on damaged
    // data.
    for (int guard = 0; guard < 1000 && reader.DecodeNext(row.data());) {
      if (reader.linesDelivered == rows) {
        ++guard;
        continue;
      }
      for (int x = 0; x < info.width; ++x) {
        const uint8_t* b = &row[static_cast<size_t>(x) * 3];
        // The sink's bytes are blue, green, red. The patch colour 10, 0, 255 becomes 0xFFFF000A,
        // the form in which the tiled image returns its pixels.
        px.push_back(0xFF000000u | (b[2] << 16) | (b[1] << 8) | b[0]);
      }
      ++rows;
    }
    if (whole) {
      EXPECT_EQ(rows, info.height);
    }
    return px;
  }

  // The pixels of a decode into a tiled image, its rectangle and its result
  // (decoded, damage).
  std::vector<uint32_t> TilePixels(const Bytes& file, bool dcOnly, QonZRect* r, int32_t* result) {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    QonBHJpegReadStorage reader;
    EXPECT_TRUE(reader.Attach(&storage, 1));
    QonBHJImageInfo info;
    reader.ReadHeader(&info, false);
    reader.RewindStorage();
    {
      // The inner block ends the sink, after Finish, before the image it writes into is read and
      // deleted.
      QonBHJTccbWriter sink(&reader.info, t);
      result[0] = reader.StartDecode(&sink, dcOnly, false) ? 1 : 0;
      result[1] = reader.GetDamage();
      sink.Finish(nullptr);
    }
    t->GetRect(r);
    std::vector<uint32_t> px;
    // An empty image gives no pixels and skips the copy; the hash then rests on the rectangle and
    // the result alone.
    if (!r->IsEmpty()) {
      px.resize(static_cast<size_t>(r->Width()) * r->Height());
      EXPECT_EQ(t->CopyRectPixels(*r, QonZRect(0, 0, r->Width(), r->Height()), px.data(), r->Width(), r->Height()),
                0);
    }
    // The image belongs to sec and is handed back here; the pixels were copied out before.
    sec->DeleteTccb(t);
    return px;
  }

  // Hash of the size, the result and the pixels of one decode.
  std::string DecodeHash(const Bytes& file, bool lanes, bool dcOnly) {
    SetJpegLaneConversion(lanes);
    QonZRect r;
    int32_t result[2] = {0, 0};
    std::vector<uint32_t> px = TilePixels(file, dcOnly, &r, result);
    Sha256 sha;
    // The values are hashed as they lie in memory, so the recorded digests hold for little-endian
    // machines.
    int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
    sha.Add(rect, sizeof rect);
    // Makes a changed success or damage report show even when the pixels stay the same.
    sha.Add(result, sizeof result);
    if (!px.empty()) sha.Add(px.data(), px.size() * 4);
    return sha.Hex();
  }

  // Decodes the file in both arithmetic forms, then takes one of three ways: print a table row,
  // note an input that differs, or compare with the recorded hashes. dcOnly goes to both decodes,
  // and its cases have rows of their own.
  void Check(const std::string& name, const Bytes& file, bool dcOnly) {
    std::string input = Sha256Hex(file.data(), file.size()).substr(0, 16);
    std::string lanes = DecodeHash(file, true, dcOnly);
    std::string table = DecodeHash(file, false, dcOnly);
    const char* print = std::getenv("QON_JPEG_HASH_PRINT");
    // Any value but an empty one prints, even 0. The output has the form of the rows in kExpected,
    // and nothing is compared in such a run.
    if (print && *print) {
      std::printf("    {\"%s\", {\"%s\", \"%s\",\n      \"%s\"}},\n", name.c_str(), input.c_str(), lanes.c_str(),
                  table.c_str());
      return;
    }
    auto it = kExpected.find(name);
    // An unknown name fails before the input is looked at. The ASSERT leaves only Check, so the
    // caller goes on with its other cases.
    ASSERT_NE(it, kExpected.end()) << name;
    if (input != it->second.input) {
      std::printf("note: input of \"%s\" differs from the recorded one; not compared\n", name.c_str());
      ++skipped;
      return;
    }
    EXPECT_EQ(lanes, it->second.lanes) << name << " (lane arithmetic)";
    EXPECT_EQ(table, it->second.table) << name << " (table arithmetic)";
  }
  // Starts at 0 for each test, as gtest builds a new fixture object every time.
  int skipped = 0;
};

}  // namespace

// MCUs whose chroma goes to the sinks at its own resolution, transformed
// into 16-bit samples a run of MCUs at a time, give the pixels of MCUs
// transformed into 32-bit samples and upsampled first, in both sinks, in
// 256-bit lanes (where the processor has them) and in 128-bit lanes: random
// pixels, sizes that leave part MCUs at the right and bottom or span several
// runs and tiles, every sampling (those with ratios above 2 take the
// upsampled path either way), and a copy with garbled entropy data, whose
// samples leave the 16-bit range.
TEST_F(JpegPixelHash, SubsampledMcusGiveTheUpsampledPixels) {
  const Encoding samplings[] = {Sampled(1, 1), Sampled(2, 1), Sampled(1, 2), Sampled(2, 2),
                                Sampled(4, 1), Sampled(2, 2, 1, 2), Sampled(2, 2, 2, 1)};
  // The widest ends in part of a run of MCUs, after one or two whole ones.
  const int wide = QonBHJCoefWriteLineBuffer::kRunSamples / 8 + 37;
  const int sizes[][2] = {{37, 23}, {203, 137}, {9, 301}, {1, 1}, {wide, 24}};
  // Must not be 0, which would select the pattern instead of noise. The 7 samplings and 5 sizes
  // use 7 to 41, a different picture for each file.
  uint32_t seed = 7;
  for (const Encoding& sampling : samplings) {
    for (const auto& size : sizes) {
      Encoding e = sampling;
      e.width = size[0];
      e.height = size[1];
      e.noise = seed++;
      // Lies between 40 and 99. The seed has already moved on: the first file has noise 7 and
      // quality 40 + 8 * 13 % 60 = 84.
      e.quality = 40 + static_cast<int>(seed * 13 % 60);
      const Bytes file = Encode(e);
      // Bytes changed without making a marker: coefficients of any size.
      Bytes garbled = file;
      // Leaves the first eight coded bytes and the end marker as they are.
      for (size_t i = EntropyStart(file) + 8; i + 2 < garbled.size(); i += 5) {
        // After 0xFF comes a stuffed zero or a marker code, and changing either, or the 0xFF
        // itself, would alter the marker structure.
        if (garbled[i - 1] == 0xFF || garbled[i] == 0xFF) continue;
        garbled[i] = static_cast<uint8_t>(garbled[i] ^ 0x35);
        // Only 0xCA becomes 0xFF under this mask.
        if (garbled[i] == 0xFF) garbled[i] = 0x7F;
      }
      // The cast gives both entries the same type, without which the list's type cannot be
      // deduced.
      for (const Bytes* input : {&file, const_cast<const Bytes*>(&garbled)}) {
        SCOPED_TRACE(::testing::Message() << "sampling " << e.sampling[0][0] << "x" << e.sampling[0][1] << " / "
                                          << e.sampling[1][0] << "x" << e.sampling[1][1] << ", " << e.width << " x "
                                          << e.height << (input == &garbled ? ", garbled" : ""));
        const bool whole = input == &file;
        SetJpegSubsampledMcus(false);
        const std::vector<uint32_t> upsampled = DecodePixels(*input, whole);
        SetJpegSubsampledMcus(true);
        for (bool avx2 : {true, false}) {
          SetJpegDecodeAvx2(avx2);
          const std::vector<uint32_t> subsampled = DecodePixels(*input, whole);
          // Stops here on a mismatch, since the loop below indexes both vectors by the same count.
          ASSERT_EQ(subsampled.size(), upsampled.size());
          if (whole) {
            // Twice the picture: DecodePixels joins the tiled image's pixels and those of the band
            // sink.
            ASSERT_EQ(subsampled.size(), 2u * static_cast<size_t>(e.width) * e.height);
          }
          size_t differing = 0;
          // Counting gives one number in the message instead of a dump of two long vectors.
          for (size_t i = 0; i < subsampled.size(); ++i) differing += subsampled[i] != upsampled[i];
          EXPECT_EQ(differing, 0u) << (avx2 ? "256-bit lanes" : "128-bit lanes");
        }
      }
    }
  }
}

// The recorded hashes mean something only if the local SHA-256 is right, so it is held against an
// independent one. 1000 letters fill 15 blocks of 64 bytes and leave 40 for the padded last one.
TEST(Sha256, MatchesTheTool) {
  if (!HaveTool("sha256sum")) QON_SKIP_WITHOUT_TOOL("sha256sum", "coreutils");
  EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  std::string tool = RunTool("printf '%s' '" + text + "' | sha256sum");
  // The tool prints the 64 digits followed by a file name column, which is cut off.
  EXPECT_EQ(Sha256Hex(text.data(), text.size()), tool.substr(0, 64));
}

TEST_F(JpegPixelHash, GeneratedSetKeepsItsPixels) {
  for (const auto& [name, file] : GeneratedSet()) {
    SCOPED_TRACE(name);
    Check(name, file, false);
    // These two files are decoded a second time from their DC coefficients only, under a key with
    // a suffix.
    if (name == "420" || name == "progressive 420 successive approximation") Check(name + " one eighth", file, true);
  }
  // Up to two skipped comparisons pass. With the third the test fails, so an encoder that writes
  // other bytes throughout cannot leave it green with little compared. If the 420 file differs, it
  // counts twice because of its one-eighth check.
  EXPECT_LT(skipped, 3);
}

// A missing file is passed over, and only when both are missing is the test reported as skipped.
// The skipped count is not checked here, so a corpus file with other contents leaves just the
// note.
TEST_F(JpegPixelHash, CorpusFilesKeepTheirPixels) {
  int seen = 0;
  for (const char* name : {"pillow_hopper.jpg", "pillow_hopper_gray.jpg"}) {
    Bytes file = ReadFileBytes(std::string(QON_TEST_CORPUS_DIR) + "/JPEG/" + name);
    if (file.empty()) continue;
    ++seen;
    Check(name, file, false);
  }
  if (seen == 0) GTEST_SKIP() << "corpus absent";
}
