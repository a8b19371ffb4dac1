// The RAF Bayer input: no sensor data, the container's JPEG as the
// preview, against exiftool's JpgFromRaw decoded by djpeg.
#include "QonE/bayer/QonEISInputBayerRAF.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/tests/QonEISInputBayerMakerTestFiles.h"
#include "QonE/inputs/tests/InputTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace qontest {

// A RAF around a cjpeg JPEG with Fuji Exif data; the djpeg decode of the
// JPEG that exiftool extracts from it (empty without the tools).
inline std::vector<uint8_t> MakeRafFile(const std::string& dir, Rgb* extracted) {
  const std::string ppm = dir + "/raf.ppm", jpg = dir + "/raf.jpg", raf = dir + "/a.raf", out = dir + "/x.jpg";
  WritePpm(ppm, 48, 32);
  if (!RunTool({"cjpeg", "-quality", "90", "-outfile", jpg, ppm})) return {};
  const std::vector<uint8_t> file = qon_makertest::WriteRaf(qon_makertest::WithFujiExif(ReadAll(jpg), 1));
  qon_makertest::WriteAllBytes(raf, file);
  // exiftool names the container's JPEG JpgFromRaw or, for this header
  // version, PreviewImage.
  if (extracted && ((RunTool({"exiftool", "-b", "-JpgFromRaw", raf}, out) && ReadAll(out).size() > 2) ||
                    RunTool({"exiftool", "-b", "-PreviewImage", raf}, out))) {
    if (RunTool({"djpeg", "-nosmooth", "-dct", "int", "-pnm", out}, out + ".pnm")) *extracted = ReadPnm(out + ".pnm");
  }
  return file;
}

}  // namespace qontest

namespace {

class QonEISInputBayerRAFTest : public qontest::InputTest {};

TEST_F(QonEISInputBayerRAFTest, NoSensorDataAndTheContainerJpeg) {
  if (!HaveTools({"cjpeg", "djpeg", "exiftool"}))
    QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg or djpeg", "libimage-exiftool-perl libjpeg-turbo-progs");
  qontest::Rgb ref;
  const std::vector<uint8_t> file = qontest::MakeRafFile(dir_, &ref);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(ref.width, 48);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerRAF input;
  for (int32_t format : {-2, 16, 17, 48, 32}) EXPECT_EQ(input.Attach(&storage, format), -1) << format;
  EXPECT_FALSE(input.IsOpen());
  // Flag 0x100 finds the container's JPEG; flag 0x1 alone nothing of ours.
  QonZObjRef preview;
  ASSERT_EQ(input.OpenEmbeddedFromStorage(&preview, &storage, 0x100, 100000), 0);
  auto* node = static_cast<QonEImageServer*>(preview.object);
  ASSERT_NE(node, nullptr);
  QonZRect r;
  node->GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 48, 32));
  int16_t st = -2;
  const std::vector<uint8_t> px = qontest::PullRows(node, nullptr, &st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(qontest::CloseToDecode(px, size_t(node->GetBytesPerPixel()), ref));
  QonZObjRef none;
  ASSERT_EQ(input.OpenEmbeddedFromStorage(&none, &storage, 0x1, 0), 0);
  EXPECT_EQ(none.object, nullptr);
}

}  // namespace
