// The PhotoCD reader and decoder over the shipped (absent) library and over
// a scripted function table.
#include "codecs/formats/pcd/QonBGIOR_PCD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/pcd/QonBGDpcd.h"

namespace {

// The scripted library: one file whose level mask, rotation and answers a
// test sets; pixel rows carry their row number (bottom-up position).
struct Script {
  uint32_t mask = 0x3E;  // levels 1 to 5
  int16_t count = 7;
  uint32_t rotation = 0;
  int32_t level = -1, transform = -1;
  int32_t extraRowBytes = 0;  // added to the row byte count the library asks for
  int32_t cancelAtBlock = -1;  // the block whose abort question answers "cancel"
  std::vector<QonBPcdRect16> blocks;
  QonBPcdProgressFn progress = nullptr;
  void* progressData = nullptr;
  QonBPcdAbortFn abort = nullptr;
  void* abortData = nullptr;
} g;

int16_t Open(const char*, uint32_t* h) {
  *h = 7;
  return 0;
}
int16_t Close(uint32_t) { return 0; }
int16_t Rotation(uint32_t, uint32_t* code) {
  *code = g.rotation;
  return 0;
}
int16_t SetResolution(uint32_t, int32_t level) {
  g.level = level;
  return 0;
}
int16_t SetTransform(uint32_t, int32_t code) {
  g.transform = code;
  return 0;
}
int16_t BytesPerRow(uint32_t, int32_t width, int32_t* rowBytes) {
  *rowBytes = (width * 3 + 3) / 4 * 4 + g.extraRowBytes;
  return 0;
}
int16_t GetBlock(uint32_t, const QonBPcdRect16* r, uint8_t* to, int32_t rowBytes) {
  g.blocks.push_back(*r);
  for (int32_t y = r->top; y < r->bottom; ++y) {
    uint8_t* row = to + static_cast<size_t>(rowBytes) * static_cast<size_t>(y - r->top);
    std::memset(row, 0, static_cast<size_t>(rowBytes));
    row[0] = static_cast<uint8_t>(y & 0xFF);
    row[1] = static_cast<uint8_t>(y >> 8);
  }
  if (g.progress) g.progress(1, 2, g.progressData);
  const int32_t block = static_cast<int32_t>(g.blocks.size()) - 1;
  if (block == g.cancelAtBlock && g.abort && g.abort(g.abortData) != 0) return 3003;
  return 0;
}
int16_t SetProgress(uint32_t, QonBPcdProgressFn fn, void* data) {
  g.progress = fn;
  g.progressData = data;
  return 0;
}
int16_t SetAbort(uint32_t, QonBPcdAbortFn fn, void* data) {
  g.abort = fn;
  g.abortData = data;
  return 0;
}
int16_t ReadInfo(uint32_t, uint8_t*) { return 0; }
int16_t GetCount(uint32_t, uint32_t* mask, int16_t* count) {
  *mask = g.mask;
  *count = g.count;
  return 0;
}
int g_unused;

QonBPcdFunctions Table() {
  QonBPcdFunctions f;
  f.open = Open;
  f.close = Close;
  f.getRotation = Rotation;
  f.setResolution = SetResolution;
  f.setTransform = SetTransform;
  f.getBytesPerRow = BytesPerRow;
  f.getBlock = GetBlock;
  f.loadImage = f.getSize = f.setFormat = f.readInfoFile = &g_unused;
  f.setProgress = SetProgress;
  f.setAbort = SetAbort;
  f.readImageInfo = ReadInfo;
  f.getCount = GetCount;
  return f;
}

struct Installed {
  QonBPcdFunctions table = Table();
  Installed() {
    g = Script{};
    QonBPcdSetFunctionsForTesting(&table);
  }
  ~Installed() { QonBPcdSetFunctionsForTesting(nullptr); }
};

// Cancels at the given step position (0: never).
class CancelAt : public QonBProgress {
public:
  int32_t at = -1;
  int16_t Step(int32_t position) override { return position == at ? 1 : 0; }
};

TEST(QonBGIOR_PCD, ShippedLibraryLeavesPhotoCdUnavailable) {
  QonBGIORAccessAllNoExifDLL readers;
  QonBGIOR* r = readers.FindByFileName("/p/a.pcd");
  ASSERT_NE(r, nullptr);
  QonBSplitPath path("/p/a.pcd");
  EXPECT_EQ(r->Open(&path, nullptr, 0), -1);
  EXPECT_EQ(r->GetLastStep(), 8006u);
  EXPECT_EQ(readers.ReleaseObject(r), 0);
  QonBGDecodeBase* d = CreateDecoder(15, "/p/a.pcd", nullptr, nullptr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->CheckSignature());
  EXPECT_EQ(d->Open(), 1003);
  delete d;
}

TEST(QonBGIOR_PCD, DefaultLevelsAndRotation) {
  Installed in;
  struct Case {
    uint32_t mask, rotation;
    int32_t readerW, readerH;
  } cases[] = {{0x3E, 0, 3072, 2048}, {0x3E, 4, 2048, 3072}, {0x1E, 0, 1536, 1024}};
  for (const Case& c : cases) {
    g.mask = c.mask;
    g.rotation = c.rotation;
    QonBGIOR_PCD r;
    QonBSplitPath path("/p/a.pcd");
    ASSERT_EQ(r.Open(&path, nullptr, 0), 0);
    ASSERT_EQ(r.LoadImage(0), 0);
    int32_t w = 0, h = 0;
    ASSERT_EQ(r.GetOutputSize(&w, &h, -1), 0);
    EXPECT_EQ(w, c.readerW);
    EXPECT_EQ(h, c.readerH);
    EXPECT_EQ(r.GetWidth(), c.readerW);
    EXPECT_EQ(r.Close(), 0);

    QonBGDpcd d("/p/a.pcd");
    EXPECT_TRUE(d.CheckSignature());
    ASSERT_EQ(d.Open(), 0);
    int32_t dw = 0, dh = 0;
    ASSERT_EQ(d.GetImageInfo(&dw, &dh, nullptr, nullptr, nullptr, 0, -1), 0);
    EXPECT_EQ(dw, 768);  // rotation never swaps the decoder's sizes
    EXPECT_EQ(dh, 512);
    EXPECT_EQ(d.GetDefaultLevel(), 2);
    // The library is asked for the PhotoCD level, not its place in the list.
    ASSERT_EQ(d.BeginDecode(0, -1), 0);
    EXPECT_EQ(g.level, 3);
    EXPECT_EQ(g.transform, static_cast<int32_t>(((c.rotation ^ 1u) & ~4u) & 7u));
    std::vector<uint8_t> row(768 * 3);
    ASSERT_EQ(d.ReadLine(row.data()), 0);
    EXPECT_EQ(row[0] | row[1] << 8, 511);  // the top row comes first
    // Ending the decoding lets it begin again.
    EXPECT_EQ(d.EndDecode(), 0);
    EXPECT_EQ(d.BeginDecode(0, -2), 0);
    EXPECT_EQ(d.Close(), 0);
  }
}

TEST(QonBGIOR_PCD, BlocksOf512RowsFromTheBottomUp) {
  Installed in;
  struct Case {
    int32_t width, height;  // a level, 768 x 512 turned by bit 2 for the odd split
    uint32_t rotation;
    std::vector<int32_t> tops;
  } cases[] = {{1536, 1024, 0, {512, 0}}, {768, 512, 4, {256, 0}}};
  for (const Case& c : cases) {
    g = Script{};
    g.rotation = c.rotation;
    QonBGIOR_PCD r;
    QonBSplitPath path("/p/a.pcd");
    ASSERT_EQ(r.Open(&path, nullptr, 0), 0);
    ASSERT_EQ(r.LoadImage(0), 0);
    ASSERT_EQ(r.SetOutputSize(c.width, c.height), 0);
    ASSERT_EQ(r.BeginRead(), 0);
    const int32_t rows = r.GetHeight();
    int32_t got = 0;
    uint8_t* lines = r.ReadLines(rows, &got, nullptr);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(got, rows);
    ASSERT_EQ(g.blocks.size(), c.tops.size());
    for (size_t i = 0; i < c.tops.size(); ++i) EXPECT_EQ(g.blocks[i].top, c.tops[i]);
    EXPECT_EQ(g.blocks.back().bottom - g.blocks.back().top, rows - 512);
    EXPECT_EQ(r.EndRead(), 0);
    EXPECT_EQ(r.Close(), 0);
  }
}

TEST(QonBGIOR_PCD, CancelInsideAndAfterABlockAndOversizedRows) {
  Installed in;
  struct Case {
    int32_t cancelAtBlock, progressAt, extraRowBytes, got;
    uint32_t step;
  } cases[] = {
      {0, 0, 0, 0, 8008},       // inside the block: the library's relay asks the progress object
      {-1, 100, 0, -4, 8008},   // after the block's rows were copied
      {-1, -1, 4, 99, 8008},    // the library asks for wider rows than the buffer holds
  };
  for (const Case& c : cases) {
    g = Script{};
    g.cancelAtBlock = c.cancelAtBlock;
    g.extraRowBytes = c.extraRowBytes;
    QonBGIOR_PCD r;
    CancelAt progress;
    r.SetProgress(&progress);
    QonBSplitPath path("/p/a.pcd");
    ASSERT_EQ(r.Open(&path, nullptr, 0), 0);
    ASSERT_EQ(r.LoadImage(0), 0);
    ASSERT_EQ(r.SetOutputSize(768, 512), 0);
    ASSERT_EQ(r.BeginRead(), 0);
    r.SetLastStep(0);
    // Inside a block the relay reports position ((512 * 1) / 2 + 0) * 100.
    progress.at = c.cancelAtBlock == 0 ? 25600 : c.progressAt;
    int32_t got = 99;
    EXPECT_EQ(r.ReadLines(1, &got, nullptr), nullptr);
    EXPECT_EQ(got, c.got);
    if (c.got != -4) {
      EXPECT_EQ(r.GetLastStep(), c.step);
    }
    EXPECT_EQ(r.Close(), 0);
  }
}

}  // namespace
