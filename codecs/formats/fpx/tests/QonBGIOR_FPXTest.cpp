// The FlashPix reader, writer and decoder over the shipped (absent) library
// and over a scripted back end that checks the library lock at each call.
#include "codecs/formats/fpx/QonBGIOR_FPX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/fpx/QonBGDfpx.h"
#include "codecs/formats/fpx/QonBGIOW_FPX.h"
#include "platform/tests/TempFolder.h"

namespace {

// A FlashPix file of width x height whose pixel (x, y) is blue x, green y,
// red level; every call checks that the wrapper holds the lock and that no
// other call is under way.
class ScriptedFpx : public QonBFpxBackEnd {
public:
  // With three levels these defaults give 300 x 200, 150 x 100 and 75 x 50, the sizes the tests
  // below expect.
  int32_t width = 300, height = 200;
  int16_t levels = 3;
  bool resolutionInfo = true;
  QonBFpxThumbnail thumb{};
  // The counters are atomic because the last test calls one back end from two threads.
  std::atomic<int32_t> inCall{0};
  std::atomic<int32_t> violations{0};
  std::atomic<int32_t> calls{0};
  int32_t initCount = 0, unit = -1, lines = 0;
  uint32_t limit = 0;
  int32_t renderedWidth = 0, renderedHeight = 0;

  // Lives for the length of one back-end call. The constructor checks the lock and that inCall was
  // 0, and the destructor counts the call out again on return.
  struct Call {
    explicit Call(ScriptedFpx* f) : f_(f) {
      f_->calls++;
      if (!FpxLockIsHeld() || f_->inCall.fetch_add(1) != 0) f_->violations++;
    }
    ~Call() { f_->inCall.fetch_sub(1); }
    ScriptedFpx* f_;
  };

  int32_t InitSystem() override { Call c(this); ++initCount; return 0; }
  void ClearSystem() override { Call c(this); }
  int32_t SetToolkitMemoryLimit(const uint32_t* l) override { Call c(this); limit = *l; return 0; }
  int32_t SetUnit(int32_t u) override { Call c(this); unit = u; return 0; }
  int32_t SetToolkitValue(int32_t) override { Call c(this); return 0; }
  int32_t CreateImageByFilename(const char*, int32_t, int32_t, int32_t, int32_t, QonBFpxColourSpace, QonBFpxBackground,
                                int32_t, QonBFpxImage* image) override {
    Call c(this);
    *image = this;
    // One back end serves several writers in turn, so the line count restarts with each new image.
    lines = 0;
    return 0;
  }
  int32_t OpenImageByFilename(const char*, const char*, int32_t* w, int32_t* h, int32_t* tw, int32_t* th,
                              QonBFpxColourSpace*, QonBFpxImage* image) override {
    Call c(this);
    *w = width;
    *h = height;
    *tw = *th = 64;
    *image = this;
    return 0;
  }
  int32_t CloseImage(QonBFpxImage) override { Call c(this); return 0; }
  int32_t SetJPEGCompression(QonBFpxImage, int32_t) override { Call c(this); return 0; }
  int32_t WriteImageLine(QonBFpxImage, const QonBFpxDescriptor*) override { Call c(this); ++lines; return 0; }
  // Fills a single row, y0, and ignores the lower edge. x1 is inclusive. Values wrap at 256, so x
  // = 260 gives blue 4.
  int32_t ReadImageRectangle(QonBFpxImage, int32_t x0, int32_t y0, int32_t x1, int32_t, int32_t,
                             const QonBFpxDescriptor* d) override {
    Call c(this);
    for (int32_t x = x0; x <= x1; ++x) {
      uint8_t* p = d->data + 4 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y0);
      p[2] = 0;
      // A marker in the fourth byte: it would show up in the reader's 24-bit rows if the alpha
      // were not dropped.
      p[3] = 0xEE;
    }
    return 0;
  }
  int32_t GetResolutionInfo(QonBFpxImage, int16_t* n) override {
    Call c(this);
    *n = levels;
    // The count is filled in even on failure, so a caller that ignored the status would be caught
    // using it.
    return resolutionInfo ? 0 : 1;
  }
  int32_t SetImageFlag(QonBFpxImage, int32_t) override { Call c(this); return 0; }
  int32_t GetImageRegion(QonBFpxImage, QonBFpxRegion* r) override {
    Call c(this);
    *r = {0, 0, 1, 1};
    return 0;
  }
  int32_t IsFlashPixFile(const char*) override { Call c(this); return 0; }
  int32_t GetThumbnail(QonBFpxImage, QonBFpxThumbnail* t, int32_t) override {
    Call c(this);
    *t = thumb;
    return 0;
  }
  int32_t CreateWorld(QonBFpxWorld* w, float, float, QonBFpxColourSpace, QonBFpxBackground) override {
    Call c(this);
    *w = this;
    return 0;
  }
  void DeleteWorld(QonBFpxWorld) override { Call c(this); }
  int32_t AddImage(QonBFpxWorld, void**, QonBFpxImage) override { Call c(this); return 0; }
  QonBFpxWindow CreateWindow(QonBFpxWorld, QonBFpxWindow*, float, float, float, float, int32_t w, int32_t h) override {
    Call c(this);
    // Kept so that a test can tell which size the image was rendered at.
    renderedWidth = w;
    renderedHeight = h;
    return this;
  }
  void SetViewBackgroundColor(QonBFpxColourSpace, QonBFpxBackground) override { Call c(this); }
  // Blue 0x11 and red 0x33 are fixed and green is the row, which sets rendered pixels apart from
  // those of ReadImageRectangle, where blue follows x and red is 0.
  void RefreshWindow(QonBFpxWindow, const QonBFpxDescriptor* d) override {
    Call c(this);
    for (int32_t y = 0; y < d->height; ++y)
      for (int32_t x = 0; x < d->width; ++x) {
        uint8_t* p = d->data + static_cast<size_t>(d->lineStride) * static_cast<size_t>(y) + 4 * x;
        p[0] = 0x11;
        p[1] = static_cast<uint8_t>(y);
        p[2] = 0x33;
      }
  }
  void DeleteWindow(QonBFpxWindow) override { Call c(this); }
};

// Installs the scripted back end for one scope. Tests declare it before their readers and writers,
// so these are destroyed while it is still in place, and the destructor also runs when an ASSERT
// leaves the test early.
struct Installed {
  ScriptedFpx fake;
  Installed() { FpxSetBackEndForTesting(&fake); }
  ~Installed() { FpxSetBackEndForTesting(nullptr); }
};

class CountingProgress : public QonBProgress {
public:
  int32_t steps = 0;
  // Returning 0 lets the work go on; a nonzero answer makes the writer stop with -4.
  int16_t Step(int32_t) override {
    ++steps;
    return 0;
  }
};

TEST(QonBFpxLibrary, ShippedBackEndLeavesFlashPixUnavailable) {
  FpxSetBackEndForTesting(nullptr);
  EXPECT_EQ(FpxLibraryInit(8000000), 1012);

  QonBGIORAccessAllNoExifDLL readers;
  // The reader is found by file name even though the library is absent; the failure appears only
  // at Open.
  QonBGIOR* r = readers.FindByFileName("/p/a.fpx");
  ASSERT_NE(r, nullptr);
  QonBSplitPath path("/p/a.fpx");
  EXPECT_EQ(r->Open(&path, nullptr, 0), -1);
  EXPECT_EQ(r->GetLastStep(), 4001u);
  EXPECT_FALSE(r->IsOpen());
  EXPECT_EQ(r->Open(&path, nullptr, 0), -1);  // not "already open"
  EXPECT_EQ(r->GetLastStep(), 4001u);
  EXPECT_EQ(readers.ReleaseObject(r), 0);

  QonBGIOW_FPX w;
  // Create succeeds without the library because it makes no file yet. BeginWrite is the first step
  // that needs an image, so it is the one that fails.
  ASSERT_EQ(w.Create(&path, nullptr, 0), 0);
  plat::BitmapInfo info{};
  info.header = {40, 8, -4, 1, 24, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(w.SetBitmapInfo(&info, 40), 0);
  EXPECT_EQ(w.BeginWrite(), -1);

  QonBGDecodeBase* d = CreateDecoder(10, "/p/a.fpx", nullptr, nullptr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->CheckSignature());
  EXPECT_NE(d->Open(), 0);
  delete d;

  // Probing by content passes over the three library-backed decoders.
  qon_test::TempFolder tmp;
  const std::string file = tmp.File("a.fpx");
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the probe reads them.
  std::ofstream(file) << "\xD0\xCF\x11\xE0 not a picture";
  BuildDecoderRegistry();
  for (uint32_t id : {10u, 15u, 27u}) EXPECT_GE(FindFormatIndex(id), 0) << id;
  EXPECT_EQ(FindFormatIndexByContent(file.c_str()), -1);
}

TEST(QonBFpxLibrary, InitialisesOnceWithTheLimitAndMillimetres) {
  Installed in;
  EXPECT_EQ(FpxLibraryInit(8000000), 0);
  EXPECT_EQ(FpxLibraryInit(8000000), 0);
  // The second call succeeds without starting the library again.
  EXPECT_EQ(in.fake.initCount, 1);
  EXPECT_EQ(in.fake.limit, 8000000u);
  EXPECT_EQ(in.fake.unit, 3);
  EXPECT_EQ(FpxLibraryTerm(), 0);
  EXPECT_EQ(in.fake.violations.load(), 0);
  int32_t n = 0;
  struct Case {
    // The counts agree with halving until both sides fit in 64: 300 x 200 goes through 150 and 75
    // to 38, which makes 4 levels, while 65 x 1 needs one halving and has 2.
    int32_t w, h, count, status;
  } cases[] = {{64, 64, 1, 0}, {65, 1, 2, 0}, {300, 200, 4, 0}, {0, 5, 0, 13}};
  for (const Case& c : cases) {
    n = 0;
    EXPECT_EQ(FpxGetLevelCount(c.w, c.h, &n), c.status);
    // On failure only the status is checked, not the count.
    if (c.status == 0) {
      EXPECT_EQ(n, c.count) << c.w << "x" << c.h;
    }
  }
}

TEST(QonBGIOR_FPX, LevelsHalveAndOutputSizesComeFromThem) {
  Installed in;
  struct Case {
    int16_t levels;
    bool info;
    int32_t expected;
  } cases[] = {{3, true, 3}, {0, true, 1}, {5, false, 1}};
  // No levels and a failed query both fall back to the full size as the single level, even where
  // the query reported 5.
  for (const Case& c : cases) {
    in.fake.levels = c.levels;
    in.fake.resolutionInfo = c.info;
    QonBGIOR_FPX r;
    QonBSplitPath path("/p/a.fpx");
    ASSERT_EQ(r.Open(&path, nullptr, 0), 0);
    EXPECT_EQ(r.GetSizeCount(), c.expected);
    int32_t w = 0, h = 0;
    // Mode -2 gives the smallest level: 300 x 200 halved twice is 75 x 50, or the full size when
    // there is only one level.
    ASSERT_EQ(r.GetOutputSize(&w, &h, -2), 0);
    EXPECT_EQ(w, c.expected == 3 ? 75 : 300);
    EXPECT_EQ(h, c.expected == 3 ? 50 : 200);
    if (c.expected == 3) {
      ASSERT_EQ(r.GetOutputSize(&w, &h, 1), 0);
      EXPECT_EQ(w, 150);
      EXPECT_EQ(h, 100);
    }
    // Levels count from 0, so the level count itself is the first index out of range.
    EXPECT_EQ(r.GetOutputSize(&w, &h, c.expected), -3);
    EXPECT_EQ(r.GetLastStep(), 1004u);
    EXPECT_EQ(r.Close(), 0);
  }
  EXPECT_EQ(in.fake.violations.load(), 0);
}

TEST(QonBGIOR_FPX, DirectRowsStepProgressAndRenderedRowsDoNot) {
  Installed in;
  for (bool rendered : {false, true}) {
    QonBGIOR_FPX r;
    CountingProgress progress;
    r.SetProgress(&progress);
    QonBSplitPath path("/p/a.fpx");
    ASSERT_EQ(r.Open(&path, nullptr, 0), 0);
    ASSERT_EQ(r.LoadImage(0), 0);
    if (rendered) {
      // An output size other than the file's own makes BeginRead render the whole image at that
      // size. The direct round sets no size and reads straight from the file.
      ASSERT_EQ(r.SetOutputSize(150, 100), 0);
      ASSERT_EQ(r.BeginRead(), 0);
      EXPECT_EQ(in.fake.renderedWidth, 150);
    }
    plat::BitmapInfo info{};
    ASSERT_EQ(r.FillBitmapInfo(&info), 0);
    EXPECT_EQ(info.header.height, rendered ? -100 : -200);
    const int32_t rows = rendered ? 100 : 200, rowBytes = r.GetBytesPerLine();
    // Cleared here so that steps made while opening or rendering are not counted as row steps.
    progress.steps = 0;
    int32_t got = 0;
    // Asks for five rows too many to show that the count is cut to what is left. With a null
    // buffer the rows come back in memory of the reader's own.
    uint8_t* lines = r.ReadLines(rows + 5, &got, nullptr);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(got, rows);
    EXPECT_EQ(progress.steps, rendered ? 0 : rows);
    // Row 7, pixel 9: the scripted file's bytes, alpha dropped.
    const uint8_t* px = lines + static_cast<size_t>(rowBytes) * 7 + 27;
    if (rendered) {
      EXPECT_EQ(px[0], 0x11);
      EXPECT_EQ(px[1], 7);
      EXPECT_EQ(px[2], 0x33);
    } else {
      EXPECT_EQ(px[0], 9);
      EXPECT_EQ(px[1], 7);
      EXPECT_EQ(px[2], 0);
    }
    // All rows have been handed out, so a further read gives null and sets its own step code.
    EXPECT_EQ(r.ReadLines(1, &got, nullptr), nullptr);
    EXPECT_EQ(r.GetLastStep(), 4008u);
    EXPECT_EQ(r.Close(), 0);
  }
  EXPECT_EQ(in.fake.violations.load(), 0);
}

TEST(QonBGIOR_FPX, ThumbnailBecomesATopDown24BitDib) {
  Installed in;
  struct Case {
    int32_t width, height, bits, stride;
    bool accepted;
  } cases[] = {
      {5, 3, 32, 20, true},
      {5, 3, 24, 16, true},
      {96, 96, 32, 384, true},
      {200, 200, 24, 600, false},  // more than the record holds
      {5, 3, 24, 40, false},       // rows wider than the DIB's
      {0, 3, 32, 20, false},
  };
  for (const Case& c : cases) {
    // Starts from an empty record, so nothing of the previous case is left in it.
    in.fake.thumb = QonBFpxThumbnail{};
    in.fake.thumb.width = c.width;
    in.fake.thumb.height = c.height;
    in.fake.thumb.bitsPerPixel = c.bits;
    in.fake.thumb.rowStride = c.stride;
    // Each byte holds its own offset modulo 256, so an output byte tells which source byte it came
    // from.
    for (int32_t i = 0; i < QON_FPX_THUMBNAIL_CAPACITY; ++i) in.fake.thumb.pixels[i] = static_cast<uint8_t>(i);
    QonBGIOR_FPX r;
    QonBSplitPath path("/p/a.fpx");
    ASSERT_EQ(r.Open(&path, nullptr, 0), 0);
    const int32_t size = r.GetThumbnailSize();
    if (!c.accepted) {
      EXPECT_EQ(size, 0) << c.width << "x" << c.height;
      EXPECT_EQ(r.GetLastStep(), 4011u);
      continue;
    }
    // Rows are padded to a multiple of 4: 5 pixels take 15 bytes, rounded up to 16, and three rows
    // with the header make 40 + 48 = 88.
    const int32_t rowBytes = (c.width * 3 + 3) / 4 * 4;
    ASSERT_EQ(size, 40 + rowBytes * c.height);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    ASSERT_EQ(r.GetThumbnail(out.data()), 0);
    plat::BitmapInfoHeader h;
    // Copied out rather than cast, because a byte buffer promises no alignment for the header.
    std::memcpy(&h, out.data(), 40);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, -c.height);
    EXPECT_EQ(h.bitCount, 24);
    EXPECT_EQ(h.xPelsPerMeter, 1000);
    EXPECT_EQ(h.yPelsPerMeter, 1000);
    if (c.bits == 32) {
      // Row 1, pixel 2: source bytes stride + 8 .. + 10.
      const uint8_t* px = out.data() + 40 + rowBytes + 6;
      // For 5 x 3 at 32 bits the stride is 20, so the pixel starts with bytes 28 and 30 at its
      // ends. For 96 x 96 it is 384 + 8 = 392, which wraps to 136.
      EXPECT_EQ(px[0], static_cast<uint8_t>(c.stride + 8));
      EXPECT_EQ(px[2], static_cast<uint8_t>(c.stride + 10));
    }
  }
}

TEST(QonBGIOW_FPX, PadsMissingLinesOnlyAbove4096Columns) {
  Installed in;
  struct Case {
    int32_t width, bits, written, expected;
  } cases[] = {{4096, 24, 3, 3}, {4097, 24, 3, 10}, {4097, 32, 10, 10}, {5000, 32, 0, 10}};
  for (const Case& c : cases) {
    QonBGIOW_FPX w;
    QonBSplitPath path("/p/out.fpx");
    ASSERT_EQ(w.Create(&path, nullptr, 0), 0);
    plat::BitmapInfo info{};
    info.header = {40, c.width, -10, 1, static_cast<uint16_t>(c.bits), 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(w.SetBitmapInfo(&info, 40), 0);
    ASSERT_EQ(w.BeginWrite(), 0);
    // Sized at 4 bytes a pixel for 10 rows, which is enough for both depths.
    std::vector<uint8_t> rows(static_cast<size_t>(c.width) * 4 * 10);
    int32_t written = -1;
    ASSERT_EQ(w.WriteLines(c.written, &written, rows.data()), 0);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(w.Close(), 0);
    // Read after Close, because the padding lines are written there.
    EXPECT_EQ(in.fake.lines, c.expected) << c.width;
  }
  // Bottom-up and 16-bit headers are refused; a one-byte quality is not taken.
  QonBGIOW_FPX w;
  plat::BitmapInfo info{};
  info.header = {40, 8, 4, 1, 24, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(w.SetBitmapInfo(&info, 40), -1);
  // The height is now acceptable, so the next refusal comes from the depth alone.
  info.header.height = -4;
  info.header.bitCount = 16;
  EXPECT_EQ(w.SetBitmapInfo(&info, 40), -1);
  QonBTypedValue q;
  q.SetTypedValueByte(30, QON_PROP_FPX_QUALITY);
  EXPECT_EQ(w.SetOption(QON_PROP_FPX_QUALITY, &q), -1);
  EXPECT_EQ(w.GetQuality(), 75);
  q.SetTypedValueLong(30, QON_PROP_FPX_QUALITY);
  EXPECT_EQ(w.SetOption(QON_PROP_FPX_QUALITY, &q), 0);
  EXPECT_EQ(w.GetQuality(), 30);
  EXPECT_EQ(in.fake.violations.load(), 0);
}

TEST(QonBGDfpx, LevelsDirectAndRendered) {
  Installed in;
  QonBGDfpx d("/p/a.fpx");
  EXPECT_TRUE(d.CheckSignature());
  ASSERT_EQ(d.Open(), 0);
  EXPECT_EQ(d.GetResolutionCount(0), 3);
  struct Case {
    int32_t resolution, status, width;
    // Of the three levels, -1, 0 and -3 all select the full size and are read directly, -2 selects
    // the smallest, and 3 is one past the last.
    bool direct;
  } cases[] = {{-1, 0, 300, true}, {0, 0, 300, true}, {-3, 0, 300, true}, {-2, 0, 75, false},
               {1, 0, 150, false}, {3, QON_BG_BAD_ARGUMENT, 0, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(d.BeginDecode(0, c.resolution), c.status) << c.resolution;
    // A refused BeginDecode started nothing, so there is no EndDecode to match it.
    if (c.status != 0) continue;
    EXPECT_EQ(d.IsDirect(), c.direct);
    int32_t w = 0, h = 0, rowBytes = 0, bits = 0, compression = 0;
    ASSERT_EQ(d.GetImageInfo(&w, &h, &rowBytes, &bits, &compression, 0, c.resolution), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(rowBytes, w * 4);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(compression, 3);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int32_t y = 0; y < h; ++y) ASSERT_EQ(d.ReadLine(row.data()), 0);
    // Both paths put the row number in green, so the last row reads 199, 99 or 49, depending on
    // the level.
    EXPECT_EQ(row[1], static_cast<uint8_t>(h - 1));
    EXPECT_EQ(d.ReadLine(row.data()), QON_BG_PAST_END);
    // Checked only after a rendering; a direct read creates no window, so the value would be left
    // from an earlier case.
    if (!c.direct) {
      EXPECT_EQ(in.fake.renderedWidth, c.width);
    }
    EXPECT_EQ(d.EndDecode(), 0);
  }
  EXPECT_EQ(d.Close(), 0);
  EXPECT_EQ(in.fake.violations.load(), 0);
}

TEST(QonBGIOR_FPX, TwoReadersOnTwoThreadsTakeTheLockCallByCall) {
  Installed in;
  // Each thread has its own reader, and the back end is all they share. A failed Open returns
  // early and shows up below as too few calls.
  auto read = [] {
    QonBGIOR_FPX r;
    QonBSplitPath path("/p/a.fpx");
    if (r.Open(&path, nullptr, 0) != 0) return;
    r.LoadImage(0);
    int32_t got = 0;
    // Reads the 200 rows one by one, so that the two threads have many chances to interleave.
    for (int32_t i = 0; i < 200; ++i) r.ReadLines(1, &got, nullptr);
    r.Close();
  };
  std::thread a(read), b(read);
  a.join();
  b.join();
  // Two readers times 200 rows make 400 calls, and opening and closing add more, so the count
  // passes 400 only if both threads did their reading.
  EXPECT_GT(in.fake.calls.load(), 400);
  EXPECT_EQ(in.fake.violations.load(), 0);
  EXPECT_FALSE(FpxLockIsHeld());
}

}  // namespace
