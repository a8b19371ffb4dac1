// The writer adapter: master refusal, GIF key colour, the memory target's
// grow step, and the tile store's JPEG-in-memory save and load through the
// installed adapters, checked with djpeg and ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "browser/QonNImageFileFIOMem.h"
#include "browser/QonNImageFileIOInstall.h"
#include "browser/QonNImageFileIORead.h"
#include "browser/QonNImageFileIOWrite.h"
#include "browser/tests/SideFileTestTools.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::HaveProgram;
using qon_test::RunCommand;

// A file that cannot be opened gives an empty string, which the size checks on the parsed picture
// then catch.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that is flushed and closed at the end of the statement, so the file is
// complete before another program reads it.
void Spill(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// "x,y: (r,g,b,a)" lines of ImageMagick's text output: the alpha values.
std::vector<int> Alphas(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // ImageMagick starts its text output with a "#" header line that describes no pixel.
    if (line.empty() || line[0] == '#') continue;
    // The first pair of brackets holds the plain numbers. A colour name later on the same line can
    // have brackets of its own, and these are not looked at.
    const size_t open = line.find('('), close = line.find(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::vector<double> v;
    std::stringstream fields(line.substr(open + 1, close - open - 1));
    std::string f;
    while (std::getline(fields, f, ',')) v.push_back(std::atof(f.c_str()));
    // Four fields mean that the last one is alpha, rounded to the nearest whole number. Three
    // fields mean the image has no alpha, so the pixel counts as opaque: "(254,255,255)" gives
    // 255.
    out.push_back(v.size() == 4 ? int(v[3] + 0.5) : 255);
  }
  return out;
}

class QonNImageFileIOWrite : public TestTempFolder {
protected:
  QonBMDeviceAccess devices;
  QonBGIOWAccessAllNoExifDLL2 writers;
  // Builds the smallest record the tests here need: one image, with its whole size stored under
  // index -1. The grow-step test varies just these two numbers.
  std::unique_ptr<QonZImageFileIOLayerInfo> Record(QonZImageFileIOWrite& w, int32_t width, int32_t height) {
    std::unique_ptr<QonZImageFileIOLayerInfo> info(w.NewLayerInfo());
    info->SetCount(1);
    info->SetPair(0, 0);
    info->SetEntry(width, height, -1);
    return info;
  }
};

TEST_F(QonNImageFileIOWrite, TheMasterOpensNothing) {
  ::QonNImageFileIOWrite master(&devices, &writers, 1);
  QonNImageFileFIOMem stream;
  // A writer master refuses with -10005, where the reader master answers -10004.
  EXPECT_EQ(master.Open((dir + "/a.jpg").c_str()), -10005);
  EXPECT_EQ(master.OpenFIO(&stream, "jpg"), -10005);
  EXPECT_EQ(master.OpenMemory("jpg"), -10005);
  // With no memory target open, the accessors give null and zero instead of failing.
  EXPECT_EQ(master.GetMemoryData(), nullptr);
  EXPECT_EQ(master.GetMemorySize(), 0u);
  EXPECT_EQ(master.Close(), -10005);
  std::unique_ptr<QonZImageFileIOWrite> clone(master.Clone());
  // The format name is matched by case here too. The refused open must leave the clone usable,
  // because the next line opens the same object.
  EXPECT_EQ(clone->OpenMemory("JPG"), -10004);
  EXPECT_EQ(clone->OpenMemory("jpeg"), 0);
  EXPECT_EQ(clone->SetParam(77), 0);
  EXPECT_EQ(clone->GetParam(), 77);
}

// The grow step of a memory target is computed in 64 bits and capped.
TEST_F(QonNImageFileIOWrite, MemoryGrowStepIsSixtyFourBitAndCapped) {
  const struct {
    int32_t width, height;
    // The two small cases fit width * height / 4 + 1024: 1000 x 1000 gives 250000 + 1024, and 8 x
    // 8 gives 16 + 1024. 65535 * 65535 is 4294836225, which does not fit in 32 bits, and its
    // quarter is held at the cap.
    int64_t step;
  } cases[] = {{1000, 1000, 251024}, {65535, 65535, ::QonNImageFileIOWrite::kMaxGrowStep}, {8, 8, 1040}};
  for (const auto& c : cases) {
    ::QonNImageFileIOWrite writer(&devices, &writers, 0);
    ASSERT_EQ(writer.OpenMemory("jpg"), 0);
    auto info = Record(writer, c.width, c.height);
    // The status is left unchecked on purpose. The step has to be set before the format writer
    // gets to refuse the size, and this is what the next checks rely on.
    writer.BeginWrite(info.get(), 32);  // the largest is refused by the writer later on
    ASSERT_TRUE(writer.GetMemoryStream());
    EXPECT_EQ(writer.GetMemoryStream()->GetGrowStep(), c.step) << c.width;
    writer.Close();
  }
}

// A GIF target with a key colour: key-coloured source pixels are moved off
// it and stay opaque, 32-bit alpha-0 pixels become transparent, and the
// caller's line is never changed.
TEST_F(QonNImageFileIOWrite, GifKeyColourWorksOnTheAdaptersOwnLine) {
  if (!HaveProgram("convert") || !HaveProgram("identify")) QON_SKIP_WITHOUT_TOOL("convert or identify", "imagemagick");
  for (const int bits : {24, 32}) {
    const int bpp = bits / 8;
    const int w = 6, h = 2;
    std::vector<uint8_t> line(size_t(w) * bpp);
    // Bytes are blue, green, red, alpha. Pixels 0 and 4 have the same colour and differ only in
    // alpha, so in the 32-bit run the first must stay opaque and the other turn transparent;
    // colour alone cannot decide it.
    const uint8_t colours[6][4] = {{0xFE, 0xFF, 0xFF, 255}, {0, 0, 255, 0},   {0, 255, 0, 255},
                                   {255, 0, 0, 0},          {0xFE, 0xFF, 0xFF, 0}, {10, 20, 30, 255}};
    // Only the first bpp bytes of each colour are taken, so the 24-bit run has no alpha at all.
    for (int x = 0; x < w; ++x) std::copy(colours[x], colours[x] + bpp, &line[size_t(x) * bpp]);
    // The same buffer is written for both rows. An adapter that changed it would spoil the second
    // row as well as this comparison.
    const std::vector<uint8_t> before = line;
    const std::string path = dir + "/k" + std::to_string(bits) + ".gif";
    ::QonNImageFileIOWrite writer(&devices, &writers, 0);
    ASSERT_EQ(writer.Open(path.c_str()), 0);
    EXPECT_EQ(writer.GetTargetKind(), 2);
    auto info = Record(writer, w, h);
    const uint8_t on = 1;
    info->SetBlock(4, &on, 1);
    ASSERT_EQ(writer.BeginWrite(info.get(), bits), 0);
    // The output is 24 bits deep for both source depths: transparency is carried by the key
    // colour, not by an alpha byte.
    EXPECT_EQ(writer.GetOutputDepth(), 24);
    for (int y = 0; y < h; ++y) ASSERT_EQ(writer.WriteLine(line.data()), 0);
    writer.EndWrite();
    // The file is handed to ImageMagick only after EndWrite and a successful Close.
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_EQ(line, before) << bits;
    std::string out;
    // The depth of 8 keeps the printed values in the range 0 to 255 that Alphas expects.
    ASSERT_EQ(RunCommand("convert '" + path + "' -depth 8 txt:-", &out), 0) << out;
    const std::vector<int> alphas = Alphas(out);
    ASSERT_EQ(alphas.size(), size_t(w * h)) << out;
    std::string opaque;
    ASSERT_EQ(RunCommand("identify -format '%[opaque]' '" + path + "'", &opaque), 0) << opaque;
    // The answer is lowered so that "True" and "true" compare alike. tolower needs an unsigned
    // value, as a negative char would be outside its domain.
    for (char& ch : opaque) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The 24-bit image must be opaque throughout although pixels 0 and 4 hold the key colour,
    // which proves that they were moved off it.
    EXPECT_EQ(opaque, bits == 24 ? "true" : "false") << bits;
    for (int x = 0; x < w; ++x) {
      // In the 32-bit run this is true for pixels 1, 3 and 4. Both rows are alike, so looking at
      // the first is enough.
      const bool transparent = bits == 32 && colours[x][3] == 0;
      EXPECT_EQ(alphas[x] == 0, transparent) << bits << " pixel " << x << "\n" << out;
    }
  }
}

TEST_F(QonNImageFileIOWrite, FileTargetWithoutWriterIsRefused) {
  ::QonNImageFileIOWrite writer(&devices, &writers, 0);
  EXPECT_EQ(writer.Open((dir + "/a.unknownkind").c_str()), -10005);
  EXPECT_EQ(writer.Open(nullptr), -10005);
  auto info = Record(writer, 4, 4);
  // After failed opens the later steps must refuse as well; WriteLine is even given a null line
  // and still has to answer with a status.
  EXPECT_EQ(writer.BeginWrite(info.get(), 32), -10005);
  EXPECT_EQ(writer.WriteLine(nullptr), -10005);
}

// The tile store's JPEG-in-memory block codecs through the installed
// adapters: the saved bytes decode with djpeg and the reloaded pixels equal
// djpeg's within one level.
class QonNImageFileIOWriteTileStore : public TccbImageFileTest {
protected:
  // The host is given plain pointers, so the fixture keeps ownership of both masters and must hold
  // them for as long as a test saves or loads.
  void SetUp() override {
    TccbImageFileTest::SetUp();
    readerMaster = std::make_unique<QonNImageFileIORead>(&devices, &readers, 1);
    writerMaster = std::make_unique<::QonNImageFileIOWrite>(&devices, &writers, 1);
    QonXTccbHost::SetReaderPrototype(readerMaster.get());
    QonXTccbHost::SetWriterPrototype(writerMaster.get());
  }
  // Members are destroyed in reverse order, so the masters at the end go before the devices and
  // choosers they point to. Keep this order when adding members.
  QonBMDeviceAccess devices;
  QonBGIORAccessAllNoExifDLL readers;
  QonBGIOWAccessAllNoExifDLL writers;
  std::unique_ptr<QonNImageFileIORead> readerMaster;
  std::unique_ptr<::QonNImageFileIOWrite> writerMaster;
};

TEST_F(QonNImageFileIOWriteTileStore, JpegInMemoryRoundTripsATiledImage) {
  if (!HaveProgram("djpeg")) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  // Neither side is a multiple of 8, so the edge blocks are only partly filled.
  const int32_t w = 150, h = 90;
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(t);
  t->ExtendRect(QonZRect(0, 0, w, h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Three smooth ramps: x + y is at most 149 + 89 = 238, so the mask never wraps and there are
      // no hard edges.
      const uint8_t p[4] = {uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x + y) & 0xFF), 255};
      ASSERT_EQ(t->SetPixel(x, y, p), 0);
    }
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  // On success the call hands over a byte array that the test owns and frees with delete[] once it
  // has been decoded again.
  ASSERT_EQ(QonXTccbHost::EncodeJpegBlock(t, &bytes, &size, 90), 0);
  ASSERT_GT(size, 0);
  const std::string jpg = dir + "/saved.jpg", ppm = dir + "/saved.ppm";
  Spill(jpg, bytes, size_t(size));
  std::string out;
  ASSERT_EQ(RunCommand("djpeg -pnm -outfile '" + ppm + "' '" + jpg + "'", &out), 0) << out;
  const std::string pnm = Slurp(ppm);
  std::istringstream in(pnm);
  std::string magic;
  int pw = 0, ph = 0, maxval = 0;
  in >> magic >> pw >> ph >> maxval;
  // Steps over the single separator byte, so that what remains is pixel data alone.
  in.get();
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  const std::string rgb(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(rgb.size(), size_t(w) * h * 3);

  QonZTccb* back = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(back);
  back->ExtendRect(QonZRect(0, 0, w, h));
  // The same bytes that djpeg read are decoded here. Comparing the two decodes, and not the source
  // pixels, keeps the loss of JPEG compression out of the result and allows a limit as tight as
  // one level.
  ASSERT_EQ(QonXTccbHost::DecodeJpegBlock(back, bytes, size, 0, 0, 0), 0);
  delete[] bytes;
  int worst = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t p[4] = {};
      ASSERT_EQ(back->GetPixel(x, y, p), 0);
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(p[2 - c]) - int(uint8_t(rgb[(size_t(y) * w + x) * 3 + c]))));
    }
  EXPECT_LE(worst, 1);
  // Both images were created by sec and go back to it.
  sec->DeleteTccb(back);
  sec->DeleteTccb(t);
}

// With the factory installed, the engine start-up that sets up the store
// and the choosers registers one master of each adapter; clones of them
// are the objects that open files.
TEST_F(QonNImageFileIOWrite, EngineStartUpRegistersTheAdapterMasters) {
  // The factory has to be in place before the engine starts, because start-up is when the masters
  // are made.
  QonNInstallImageFileAdapters();
  const int16_t st = InitImageServerEngine(nullptr, nullptr, 1, nullptr, 0, nullptr, 0);
  // An engine that cannot start in this environment skips the test instead of failing it. The
  // factory is removed on this path too, so that it does not stay behind for later tests.
  if (st != 0) {
    SetEngineFileAdapterFactory(nullptr);
    GTEST_SKIP() << "the engine does not start here: " << st;
  }
  // A prototype of any other class turns into null here and fails the assertions below.
  auto* reader = dynamic_cast<QonNImageFileIORead*>(QonXTccbHost::GetReaderPrototype());
  auto* writer = dynamic_cast<::QonNImageFileIOWrite*>(QonXTccbHost::GetWriterPrototype());
  ASSERT_TRUE(reader);
  ASSERT_TRUE(writer);
  // The host and the engine must refer to the same object, not to two masters of the same kind.
  EXPECT_EQ(reader, GetEngineFileReader());
  EXPECT_EQ(writer, GetEngineFileWriter());
  EXPECT_TRUE(reader->IsMaster());
  EXPECT_TRUE(writer->IsMaster());
  QonZImageFileIORead* rc = reader->Clone();
  QonZImageFileIOWrite* wc = writer->Clone();
  EXPECT_FALSE(static_cast<QonNImageFileIORead*>(rc)->IsMaster());
  // A master refuses this very call, so success shows that the clone did not inherit the master
  // state.
  EXPECT_EQ(wc->OpenMemory("jpg"), 0);
  // Clones are returned through the masters they came from while the engine is still up; only then
  // is the engine shut down and the factory removed.
  reader->Delete(rc);
  writer->Delete(wc);
  TermImageServerEngine();
  SetEngineFileAdapterFactory(nullptr);
}

}  // namespace
