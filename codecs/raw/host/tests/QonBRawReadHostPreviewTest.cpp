// The dispatcher showing a PEF file's embedded JPEG preview in place of its
// sensor data when the block's read mode asks for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/readers/QonBRawReadScreenNail.h"
#include "codecs/raw/readers/tests/PefTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_peftest;

namespace {

bool RunShell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

class QonBRawReadHostPreview : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveTool("cjpeg")) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  }
  // A 64 x 48 PEF whose IFD1 preview is a w x h JPEG made by cjpeg.
  std::vector<uint8_t> Pef(int w, int h, bool grey) {
    std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> pnm(head.begin(), head.end());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < (grey ? 1 : 3); ++c) pnm.push_back(uint8_t((x * 7 + y * 3 + c * 60) & 0xFF));
    const std::string src = dir.File("p.pnm"), jpg = dir.File("p.jpg");
    WriteAllBytes(src, pnm);
    EXPECT_TRUE(RunShell("cjpeg -quality 90 -outfile '" + jpg + "' '" + src + "'"));
    PefFile f;
    f.values = Ramp(f.width, f.height, 3);
    f.note = Note(NoteValues());
    const std::string bytes = ReadAllText(jpg);
    f.preview.assign(bytes.begin(), bytes.end());
    return WritePef(f);
  }
  int16_t Read(QonBRawReadHost& host, QonZStorage* storage, int32_t kind, int32_t readMode, int32_t shrink) {
    QonBRawReadParam param;
    param.readMode = readMode;
    param.SetShrinkFactor(shrink);
    return host.ReadRaw(storage, false, &param, kind, &width, &height, nullptr, 0, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
  }
  qon_test::TempFolder dir;
  int32_t width = -1, height = -1;
};

}  // namespace

TEST_F(QonBRawReadHostPreview, PreviewRowsReplaceTheDevelopedLines) {
  const int w = 75, h = 50;
  const std::vector<uint8_t> file = Pef(w, h, false);
  // The preview reader on its own gives the expected rows.
  std::vector<std::vector<uint8_t>> expected;
  {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonBRawReadScreenNail nail;
    ASSERT_EQ(nail.Open(&storage, nullptr, nullptr), 0);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = nail.ReadNextLine();
      ASSERT_NE(row, nullptr);
      expected.emplace_back(row, row + 4 * w);
    }
  }
  for (int32_t shrink : {1, 2}) {
    SCOPED_TRACE(shrink);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonBRawReadHost host;
    ASSERT_EQ(Read(host, &storage, 42, QonBRawReadHost::kPreviewReadMode, shrink), 0);
    EXPECT_TRUE(host.IsShowingPreview());
    // The preview's own size, whatever the shrink factor.
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    int32_t gw = 0, gh = 0;
    EXPECT_EQ(host.GetSize(&gw, &gh), 0);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
    EXPECT_EQ(host.ReadLine64(), nullptr);  // no 16-bit lines from a preview
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = host.ReadLine32();
      ASSERT_NE(row, nullptr) << y;
      ASSERT_EQ(std::memcmp(row, expected[size_t(y)].data(), size_t(4 * w)), 0) << y;
    }
    EXPECT_EQ(host.ReadLine32(), nullptr);
    EXPECT_EQ(host.GetLineCounter(), h);
    host.Release();
    EXPECT_FALSE(host.IsShowingPreview());
    EXPECT_EQ(host.GetSize(&gw, &gh), -1);
  }
}

TEST_F(QonBRawReadHostPreview, OtherReadModesAndKindsReadTheSensor) {
  const std::vector<uint8_t> file = Pef(75, 50, false);
  struct Case {
    int32_t kind, readMode;
  };
  // Read mode 0 of a PEF, and the preview mode on a kind that has none.
  for (const Case c : {Case{42, 0}, Case{42, 3}, Case{40, QonBRawReadHost::kPreviewReadMode}}) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.readMode);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonBRawReadHost host;
    // The sensor path reports the sensor's size before it builds the
    // develop pipeline (which this library's tests do not install).
    Read(host, &storage, c.kind, c.readMode, 1);
    EXPECT_FALSE(host.IsShowingPreview());
    if (c.kind == 42) {
      EXPECT_EQ(width, 64);
      EXPECT_EQ(height, 48);
    }
  }
}

TEST_F(QonBRawReadHostPreview, GreyPreviewFailsAndLeavesTheHostIdle) {
  const std::vector<uint8_t> file = Pef(40, 30, true);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadHost host;
  EXPECT_EQ(Read(host, &storage, 42, QonBRawReadHost::kPreviewReadMode, 1), -1);
  EXPECT_FALSE(host.IsShowingPreview());
  int32_t gw = 0, gh = 0;
  EXPECT_EQ(host.GetSize(&gw, &gh), -1);
  EXPECT_EQ(host.ReadLine32(), nullptr);
}
