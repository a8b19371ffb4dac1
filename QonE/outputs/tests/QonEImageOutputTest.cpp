// The storage output: reduced images, settings, binding, the file that
// replaces its target only when the write succeeded, and the stop that
// ends a write between its rows and before the rename.
#include <signal.h>
#include <sys/resource.h>

#include "QonBasicLibs/core/tests/StopRequestSupport.h"
#include "QonE/outputs/QonEImageOutputJpeg.h"
#include "QonE/outputs/QonEImageOutputTiff.h"
#include "QonE/outputs/tests/OutputTestSupport.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"

using namespace outtest;
using qontest::StopAtBytes;
using qontest::StopTakenBack;

namespace {

class QonEImageOutputTest : public OutputTest {};

struct Pixel {
  uint8_t b, g, r, a;
};

Pixel At(QonZTccb* t, int32_t x, int32_t y) {
  Pixel p{};
  t->GetPixel(x, y, &p);
  return p;
}

}  // namespace

// Sizes, bands and turns of the reduced image. The source is white with alpha
// 0, so the image reads (255, 255, 255, 0) and a band (0, 0, 0, 255).
TEST_F(QonEImageOutputTest, MakeReducedImageFitsCentresAndTurns) {
  struct Case {
    int32_t srcW, srcH, w, h, orientationIn;
    int32_t outW, outH, orientationOut;
    QonZRect placed;
  } cases[] = {
      {4000, 3000, 160, 120, 1, 160, 120, 1, {0, 0, 160, 120}},
      {4000, 3000, 160, 160, 1, 160, 160, 1, {0, 20, 160, 140}},
      {100, 50, 160, 120, 1, 160, 120, 1, {30, 35, 130, 85}},     // never enlarged
      {4000, 3000, 160, 0, 1, 160, 120, 1, {0, 0, 160, 120}},     // height follows
      {4000, 3000, 0, 90, 1, 120, 90, 1, {0, 0, 120, 90}},        // width follows
      {4000, 3000, 160, 160, -1, 160, 160, 6, {0, 20, 160, 140}}, // landscape, square box: turned
      {3000, 4000, 160, 160, -1, 160, 160, 1, {20, 0, 140, 160}}, // portrait, square box
      {4000, 3000, 160, 120, 9, 160, 120, 1, {0, 0, 160, 120}},   // not an orientation
  };
  const uint8_t white[4] = {255, 255, 255, 0};
  QonEImageOutputJpeg output;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " into " << c.w << "x" << c.h);
    auto node = MakeSource(MakeConstantImage(4, c.srcW, c.srcH, white), 32, nullptr);
    QonZRect placed;
    int32_t orientation = c.orientationIn;
    const int32_t before = TccbCount();
    QonZTccb* t = output.MakeReducedImage(node.get(), nullptr, c.w, c.h, &placed, &orientation);
    ASSERT_NE(t, nullptr);
    QonZRect r;
    t->GetRect(&r);
    EXPECT_EQ(r, QonZRect(0, 0, c.outW, c.outH));
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(orientation, c.orientationOut);
    const Pixel mid = At(t, c.outW / 2, c.outH / 2);
    EXPECT_EQ(mid.r, 255);
    EXPECT_EQ(mid.a, 0);
    if (c.orientationOut == 1 && c.placed.top > 0) {
      const Pixel band = At(t, c.outW / 2, 0);
      EXPECT_EQ(band.r, 0);
      EXPECT_EQ(band.a, 255);
    }
    if (c.orientationOut == 6) {
      // The box was turned: the bands lie left and right of the turned image.
      EXPECT_EQ(At(t, 0, c.outH / 2).a, 255);
      EXPECT_EQ(At(t, c.outW / 2, 0).a, 0);
    }
    DeleteOutputTccb(t);
    EXPECT_EQ(TccbCount(), before) << "no image left behind";
  }
}

TEST_F(QonEImageOutputTest, MakeReducedImageTakesDeepSourcesAndRefusesWhatCannotBeRendered) {
  QonEImageOutputJpeg output;
  // 16-bit RGBA goes through an 8-bit copy.
  auto deep = MakeSource(MakeImage(8, 320, 240, Rgba16), 64, nullptr);
  QonZTccb* t = output.MakeReducedImage(deep.get(), nullptr, 160, 120, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  DeleteOutputTccb(t);
  // One 16-bit channel: the renderer takes none, so no thumbnail at all.
  auto mono = MakeSource(MakeImage(2, 320, 240, [](int32_t x, int32_t y, uint8_t* p) {
                           p[0] = uint8_t(Mono16(x, y));
                           p[1] = uint8_t(Mono16(x, y) >> 8);
                         }),
                         17, nullptr);
  EXPECT_EQ(output.MakeReducedImage(mono.get(), nullptr, 160, 120, nullptr, nullptr), nullptr);
  EXPECT_EQ(output.MakeReducedImage(deep.get(), nullptr, 0, 0, nullptr, nullptr), nullptr);
}

TEST_F(QonEImageOutputTest, SettingsAndBinding) {
  QonEImageOutputTiff output;
  EXPECT_EQ(output.SetExifVersion(546), int16_t(0xFFFF));
  EXPECT_EQ(output.GetExifVersion(), 544);
  EXPECT_EQ(output.SetExifVersion(545), 0);

  // ICC profiles by mode.
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  QonZTiffExif withProfile;
  withProfile.SetIccProfileBytes(bytes, 3);
  EXPECT_EQ(output.SetIccProfile(2, bytes, 5), 0);
  const QonZBuffer<uint8_t>* own = output.GetIccProfile(nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetCount(), 5);
  EXPECT_EQ(output.GetIccProfile(&withProfile), own);
  EXPECT_EQ(output.SetIccProfile(2, own->GetData(), 5), 0);
  EXPECT_EQ(output.SetIccProfile(2, own->GetData(), 4), int16_t(0xFFFF));
  EXPECT_EQ(output.SetIccProfile(3, own->GetData(), 5), 0);
  EXPECT_EQ(output.GetIccProfile(&withProfile)->GetCount(), 3);
  EXPECT_EQ(output.GetIccProfile(nullptr), own);
  EXPECT_EQ(output.SetIccProfile(1, nullptr, 0), 0);
  EXPECT_EQ(output.GetIccProfile(nullptr), nullptr);
  EXPECT_EQ(output.GetIccProfile(&withProfile)->GetCount(), 3);
  EXPECT_EQ(output.SetIccProfile(0, nullptr, 0), 0);
  EXPECT_EQ(output.GetIccProfile(&withProfile), nullptr);

  // Bind needs a source, refuses a second binding; Unbind needs a binding.
  QonEImageOutputFile storage;
  EXPECT_EQ(output.Bind(&storage), int16_t(0xFFFF));
  auto source = MakeSource(MakeImage(4, 8, 8, Rgba8), 32, nullptr);
  output.SetSource(source.get());
  output.SetOutputFormat(kOutputFormatTiffRgb8);
  EXPECT_EQ(output.Unbind(), int16_t(0xFFFF));
  EXPECT_EQ(output.Bind(&storage), 0);
  EXPECT_EQ(output.Bind(&storage), int16_t(0xFFFF));
  EXPECT_EQ(output.Unbind(), 0);
  EXPECT_EQ(output.Write(nullptr, nullptr), int16_t(0xFFFF)) << "not bound";
}

// A thumbnail that cannot be made stops the write before the file exists,
// and the temporary file goes too.
TEST_F(QonEImageOutputTest, ThumbnailOfNoSizeWritesNothing) {
  auto source = MakeSource(MakeImage(4, 64, 48, Rgba8), 32, tagged_.get());
  QonEImageOutputJpeg output;
  output.SetSource(source.get());
  output.SetOutputFormat(kOutputFormatJpeg422);
  output.SetThumbnail(2, 0, 0);
  ASSERT_EQ(output.OpenPath(Path("out.jpg").c_str()), 0);
  EXPECT_EQ(output.Write(nullptr, nullptr), int16_t(0xFFFF));
  EXPECT_EQ(output.Close(), 0);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

// A longer file at the target is replaced whole: nothing of its tail stays.
TEST_F(QonEImageOutputTest, ReplacesALongerTargetWhole) {
  const std::string target = Path("out.tif");
  WriteFile(target, std::vector<uint8_t>(1 << 20, 0xAA));
  auto source = MakeSource(MakeImage(4, 64, 48, Rgba8), 32, nullptr);
  QonEImageOutputTiff output;
  output.SetSource(source.get());
  output.SetOutputFormat(kOutputFormatTiffRgb8);
  output.SetExifKind(0);
  ASSERT_EQ(output.OpenPath(target.c_str()), 0);
  ASSERT_EQ(output.Write(nullptr, nullptr), 0);
  ASSERT_EQ(output.Close(), 0);
  const std::vector<uint8_t> bytes = ReadAll(target);
  ASSERT_GT(bytes.size(), 64u * 48 * 3);
  EXPECT_LT(bytes.size(), 64u * 48 * 3 + 160 * 120 * 3 + 20000);
  EXPECT_EQ(bytes[0], 'I');
  EXPECT_EQ(FilesIn(dir_).size(), 1u);
}

// A write that fails midway (here a file-size limit in a child process)
// leaves the old target byte for byte and no temporary file, and its status
// says it failed for want of space.
TEST_F(QonEImageOutputTest, FailedWriteKeepsTheOldTarget) {
  const std::string target = Path("out.tif");
  std::vector<uint8_t> old(5000);
  for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 31);
  WriteFile(target, old);
  auto source = MakeSource(MakeImage(4, 200, 150, Rgba8), 32, nullptr);
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    QonEImageOutputTiff output;
    output.SetSource(source.get());
    output.SetOutputFormat(kOutputFormatTiffRgb8);
    output.SetExifKind(0);
    int code = 1;
    if (output.OpenPath(target.c_str()) == 0 && output.Write(nullptr, nullptr) == QON_STORAGE_ERR_DISK_FULL) code = 0;
    if (output.Close() != 0) code = 2;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail for want of space and Close succeed";
  EXPECT_EQ(ReadAll(target), old);
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"out.tif"});
}

namespace {

// Noise: the coded scan of a large one passes the scratch file.
void Noise(int32_t x, int32_t y, uint8_t* p) {
  uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = 255;
}

}  // namespace

// A stop asked once the writer has stored bytes ends the write at its next
// row (TIFF strips, JPEG MCUs, also while the coded scan comes back from
// the scratch file) with the cancel status and less than the whole file.
TEST_F(QonEImageOutputTest, AStopWhileTheWriterStoresEndsItCancelled) {
  struct Case {
    const char* name;
    bool tiff, bands;
    int32_t w, h;
  } cases[] = {
      {"TIFF", true, true, 400, 300},
      {"JPEG by rows", false, true, 400, 300},
      {"JPEG of the whole image", false, false, 400, 300},
      {"JPEG by rows, its scan through the scratch file", false, true, 2400, 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = MakeSource(MakeImage(4, c.w, c.h, Noise), 32, nullptr);
    auto write = [&](int32_t stopAt, int32_t* size) {
      const StopTakenBack takenBack;
      SetJpegEncodeBands(c.bands);
      std::unique_ptr<QonEImageOutputStorage> output;
      if (c.tiff)
        output = std::make_unique<QonEImageOutputTiff>();
      else
        output = std::make_unique<QonEImageOutputJpeg>();
      output->SetSource(source.get());
      output->SetOutputFormat(c.tiff ? kOutputFormatTiffRgb8 : kOutputFormatJpeg422);
      StopAtBytes storage(stopAt);
      int16_t st = output->Bind(&storage);
      if (st == 0) st = output->Write(nullptr, nullptr);
      output->Unbind();
      SetJpegEncodeBands(true);
      *size = storage.GetSize();
      return st;
    };
    int32_t whole = 0, stopped = 0;
    ASSERT_EQ(write(-1, &whole), 0);
    const int32_t stopAt = whole - whole / 8;
    // The first 4 MiB of a coded scan stay in memory.
    if (c.w > 1000) {
      ASSERT_GT(stopAt, 9 << 19) << "the stop comes while the scan comes from the scratch file";
    }
    EXPECT_EQ(write(stopAt, &stopped), QonEImageTypeDefine::kCancelled);
    EXPECT_GE(stopped, stopAt);
    EXPECT_LT(stopped, whole) << "the writer went on to the end";
  }
}

// A stop asked after a whole write, before Close renames the file: the
// file goes and the old target stays; without a stop the same write
// replaces it.
TEST_F(QonEImageOutputTest, AStopBeforeTheRenameKeepsTheOldTarget) {
  const std::string target = Path("out.jpg");
  const std::vector<uint8_t> old(3000, 0x5A);
  WriteFile(target, old);
  auto source = MakeSource(MakeImage(4, 64, 48, Rgba8), 32, nullptr);
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "not stopped");
    const StopTakenBack takenBack;
    QonEImageOutputJpeg output;
    output.SetSource(source.get());
    output.SetOutputFormat(kOutputFormatJpeg422);
    ASSERT_EQ(output.OpenPath(target.c_str()), 0);
    ASSERT_EQ(output.Write(nullptr, nullptr), 0);
    if (stop) QonZRequestStop();
    EXPECT_EQ(output.Close(), stop ? QonEImageTypeDefine::kCancelled : 0);
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"out.jpg"}) << "no temporary file";
    EXPECT_EQ(ReadAll(target) == old, stop);
  }
}
