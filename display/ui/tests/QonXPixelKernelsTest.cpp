// The kernels against a model written in python from their description: the
// model draws random blocks and arguments for every task, depth and class,
// and gives the output each kernel must write and the value it must return.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/QonXPixelKernels.h"
#include "display/ui/QonXTccbDisp.h"
#include "platform/Random15.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

const char* const kModel = QON_DISPLAY_TEST_DIR "/pixel_kernel_model.py";

// The values are the task numbers stored in the case file and also index kTaskNames, so the order
// must match both the model and that array.
enum Task : uint32_t { kCopy, kScale, kBlend, kPart, kBlendPart, kWork, kLookUp };

// A cursor over the case file. Reading past the end yields 0 or an empty vector but still
// advances, so once a read falls short Ok stays false and a single check after a whole record is
// enough.
struct Reader {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  bool Ok(size_t n) const { return at + n <= bytes.size(); }
  uint32_t U32() {
    uint32_t v = 0;
    if (Ok(4)) std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  std::vector<uint8_t> Take(size_t n) {
    std::vector<uint8_t> v;
    if (Ok(n)) v.assign(bytes.begin() + long(at), bytes.begin() + long(at + n));
    at += n;
    return v;
  }
};

// The output path is quoted for the shell, but the word choosing what the model writes is passed
// bare.
bool RunModel(const std::string& what, const std::string& out) {
  const std::string cmd = QON_TEST_PYTHON " '" + std::string(kModel) + "' " + what + " '" + out + "'";
  return std::system(cmd.c_str()) == 0;
}

bool HavePython() { return std::system(QON_TEST_PYTHON " -c 'pass' >/dev/null 2>&1") == 0; }

void PrepareTables() {
  QonXTccbDisp::BuildDisplayPalette(1.8, 1.8, 1.8);
  QonXTccbDisp::InitDitherTables();
}

const char* const kTaskNames[] = {"CopyBlock", "ScaleBlock", "BlendScaleBlock", "ScaleBlockPart",
                                  "BlendScaleBlockPart", "WorkToDisplay", "lookup"};

}  // namespace

TEST(QonXPixelKernels, PaletteAndIndexTablesEqualTheModel) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  ASSERT_TRUE(RunModel("tables", tmp.File("tables.bin")));
  std::ifstream in(tmp.File("tables.bin"), std::ios::binary);
  std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The layout is 256 palette entries of 4 bytes, then the blue, green and red index tables of 256
  // bytes each, at offsets 1024, 1280 and 1536.
  ASSERT_EQ(want.size(), 256u * 4 + 3 * 256);
  PrepareTables();
  const QonXDispTables& t = QonXGetDispTables();
  EXPECT_EQ(0, std::memcmp(t.palette, want.data(), 1024));
  EXPECT_EQ(0, std::memcmp(t.blueIndex, want.data() + 1024, 256));
  EXPECT_EQ(0, std::memcmp(t.greenIndex, want.data() + 1280, 256));
  EXPECT_EQ(0, std::memcmp(t.redIndex, want.data() + 1536, 256));
  for (int i = 240; i < 256; ++i) EXPECT_EQ(t.palette[i][0] | t.palette[i][1] | t.palette[i][2], 0) << i;
  // A palette index is the sum of one entry from each table. Full white gives 239, the last entry
  // before the black ones checked above.
  EXPECT_EQ(t.blueIndex[255] + t.greenIndex[255] + t.redIndex[255], 239);
}

TEST(QonXPixelKernels, EveryTaskDepthAndClassEqualsTheModel) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  ASSERT_TRUE(RunModel("cases", tmp.File("cases.bin")));
  std::ifstream in(tmp.File("cases.bin"), std::ios::binary);
  Reader r;
  r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 4), "QXK1");
  // After the four-byte tag come three 65536-byte lookup tables, 256 weights and the case count,
  // followed by the records.
  r.at = 4;
  const std::vector<uint8_t> t0 = r.Take(65536), t1 = r.Take(65536), t2 = r.Take(65536);
  std::vector<uint32_t> weights(256);
  for (auto& w : weights) w = r.U32();
  const uint32_t count = r.U32();
  ASSERT_GT(count, 0u);
  PrepareTables();
  QonXDispTables& tables = QonXGetDispTables();
  int failures = 0;
  // Stops after 20 mismatches, so one broken kernel does not flood the log.
  for (uint32_t n = 0; n < count && failures < 20; ++n) {
    // The order of these reads is the record format; declarators in one statement are initialised
    // left to right, so it is well defined.
    const uint32_t task = r.U32(), cls = r.U32(), mode = r.U32(), work = r.U32(), kind = r.U32();
    // Eleven arguments are stored for every task, whatever number it uses; their meaning depends
    // on the task, as the switch shows.
    int32_t a[11];
    for (auto& v : a) v = int32_t(r.U32());
    const int32_t ox = int32_t(r.U32()), oy = int32_t(r.U32());
    std::vector<uint8_t> srcBytes = r.Take(r.U32());
    const uint32_t dstLen = r.U32();
    std::vector<uint8_t> dst = r.Take(dstLen);
    // The expected block is as long as the destination, so bytes the kernel should leave alone,
    // such as padding between rows, are compared as well.
    const std::vector<uint8_t> want = r.Take(dstLen);
    const uint32_t wantRet = r.U32();
    ASSERT_TRUE(r.Ok(0)) << "case file short at case " << n;

    std::vector<uint32_t> src(srcBytes.size() / 4);
    std::memcpy(src.data(), srcBytes.data(), srcBytes.size());
    const QonXKernelTable k = QonXKernelsFor(QonXKernelClass(cls), mode, work != 0);
    // The dither origin, lookup tables and random seed are shared state outside the kernel's
    // arguments. All are set again for each case, so no result depends on the cases before it.
    tables.ditherOriginX = ox;
    tables.ditherOriginY = oy;
    // The kind sits in bits 12 and up: kind 5 is passed as 0x5000 and its kernel is lookUp[4].
    QonXTccbDisp::SetLookUpTables(kind << 12, t0.data(), t1.data(), t2.data(), weights.data());
    plat::SeedRandom15(0);
    uint32_t ret = 0;
    switch (task) {
      case kCopy:
        ret = k.copyBlock(a[0], a[1], src.data(), dst.data(), a[2]);
        break;
      case kScale:
        ret = k.scaleBlock(a[0], a[1], src.data(), a[2], a[3], dst.data(), a[4]);
        break;
      case kBlend:
        ret = k.blendScaleBlock(a[0], a[1], src.data(), a[2], a[3], dst.data(), a[4]);
        break;
      case kPart:
      case kBlendPart:
      case kLookUp: {
        // Only the chosen branch is evaluated, so lookUp[kind - 1] is read for lookup tasks alone
        // and the kind does not matter to the other two.
        const QonXScalePartFn f = task == kPart ? k.scaleBlockPart : task == kBlendPart ? k.blendScaleBlockPart
                                                                                          : k.lookUp[kind - 1];
        ret = f(a[0], a[1], a[2], a[3], a[4], a[5], src.data(), a[6], a[7], dst.data(), a[8]);
        break;
      }
      // The destination bytes are also the input here, so the source read from the record is not
      // used.
      case kWork:
        // In place, as the painter converts its work surface.
        ret = k.workToDisplay(a[0], a[1], dst.data(), dst.data(), a[2], a[3]);
        break;
      default:
        FAIL() << "unknown task " << task;
    }
    const bool same = dst == want && ret == wantRet;
    if (!same) {
      ++failures;
      size_t at = 0;
      while (at < dst.size() && dst[at] == want[at]) ++at;
      // If only the return value differs, the search ends at dst.size() and no byte values are
      // printed.
      ADD_FAILURE() << kTaskNames[task] << " class " << cls << " mode 0x" << std::hex << mode << std::dec
                    << " work " << work << " kind " << kind << " args " << a[0] << "," << a[1] << "," << a[2]
                    << "," << a[3] << "," << a[4] << "," << a[5] << "," << a[6] << "," << a[7]
                    << " returned " << ret << " (model " << wantRet << "), first differing byte " << at
                    << (at < dst.size() ? " got " + std::to_string(dst[at]) + " want " + std::to_string(want[at])
                                        : std::string());
    }
  }
  EXPECT_EQ(failures, 0);
}
