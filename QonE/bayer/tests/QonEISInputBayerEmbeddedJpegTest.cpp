// NEF and ERF files show the first JPEG that a directory names as their
// preview when the storage input's own search finds nothing, against
// exiftool's extract of it decoded by djpeg.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerERF.h"
#include "QonE/bayer/QonEISInputBayerNEF.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"
#include "QonE/inputs/tests/InputTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;

struct Case {
  const char* name;
  const char* exiftoolTag;  // exiftool's name of the appended JPEG
  std::vector<uint8_t> (*write)();
  QonEISInputBayerBase* (*make)();
};

// The raw image is a SubIFD: the JPEG comes as IFD1.
std::vector<uint8_t> Nef() {
  NefLayout f;
  f.width = 64;
  f.height = 24;
  f.values = Ramp(64, 24, 1);
  f.rawInSubIfd = true;
  return WriteNefLayout(f);
}
// The raw image is IFD1 here: the JPEG comes as IFD2.
std::vector<uint8_t> Erf() {
  ErfFile f;
  f.width = 64;
  f.height = 24;
  f.values = Ramp(64, 24, 5);
  return WriteErf(f);
}

class QonEISInputBayerBaseEmbeddedJpeg : public qontest::InputTest, public ::testing::WithParamInterface<Case> {};

TEST_P(QonEISInputBayerBaseEmbeddedJpeg, FirstNamedJpegIsThePreview) {
  if (!HaveTools({"cjpeg", "djpeg", "exiftool"}))
    QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg or djpeg", "libimage-exiftool-perl libjpeg-turbo-progs");
  const std::string ppm = dir_ + "/p.ppm", jpg = dir_ + "/p.jpg", raw = dir_ + "/a.raw", out = dir_ + "/x.jpg";
  qontest::WritePpm(ppm, 40, 24);
  ASSERT_TRUE(qontest::RunTool({"cjpeg", "-quality", "90", "-outfile", jpg, ppm}));
  std::vector<uint8_t> file = GetParam().write();
  AppendJpegIfd(file, qontest::ReadAll(jpg));
  WriteAllBytes(raw, file);
  ASSERT_TRUE(qontest::RunTool({"exiftool", "-b", std::string("-") + GetParam().exiftoolTag, raw}, out));
  ASSERT_TRUE(qontest::RunTool({"djpeg", "-nosmooth", "-dct", "int", "-pnm", out}, out + ".pnm"));
  const qontest::Rgb ref = qontest::ReadPnm(out + ".pnm");
  ASSERT_EQ(ref.width, 40);

  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  std::unique_ptr<QonEISInputBayerBase> input(GetParam().make());
  ASSERT_EQ(input->Attach(&storage, -2), 0);
  // The maker's small-preview kinds find nothing of the storage input's own
  // on these makers: the named JPEG answers them, as it does the thumbnail.
  for (uint32_t flags : {0x0001u, 0x0010u, 0x00010000u}) {
    SCOPED_TRACE(flags);
    QonZObjRef preview;
    ASSERT_EQ(input->OpenEmbeddedFromStorage(&preview, &storage, flags, 100000), 0);
    auto* node = static_cast<QonEImageServer*>(preview.object);
    ASSERT_NE(node, nullptr);
    QonZRect r;
    node->GetRect(&r);
    EXPECT_EQ(r, QonZRect(0, 0, 40, 24));
    int16_t st = -2;
    const std::vector<uint8_t> px = qontest::PullRows(node, nullptr, &st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(qontest::CloseToDecode(px, size_t(node->GetBytesPerPixel()), ref));
  }
  // The maker-preview kind lies outside the preview flags: nothing.
  QonZObjRef none;
  ASSERT_EQ(input->OpenEmbeddedFromStorage(&none, &storage, 0x0100, 0), 0);
  EXPECT_EQ(none.object, nullptr);
}

TEST_P(QonEISInputBayerBaseEmbeddedJpeg, NamedJpegOutsideTheFileIsPassedOver) {
  std::vector<uint8_t> file = GetParam().write();
  AppendJpegIfd(file, std::vector<uint8_t>(300, 0xD8));
  file.resize(file.size() - 100);  // the named length now runs past the end
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  std::unique_ptr<QonEISInputBayerBase> input(GetParam().make());
  ASSERT_EQ(input->Attach(&storage, -2), 0);
  QonZObjRef preview;
  ASSERT_EQ(input->OpenEmbeddedFromStorage(&preview, &storage, 0x0010, 0), 0);
  EXPECT_EQ(preview.object, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Makers, QonEISInputBayerBaseEmbeddedJpeg,
    ::testing::Values(Case{"NEF", "ThumbnailImage", Nef, [] { return static_cast<QonEISInputBayerBase*>(new QonEISInputBayerNEF()); }},
                      Case{"ERF", "JpgFromRaw", Erf, [] { return static_cast<QonEISInputBayerBase*>(new QonEISInputBayerERF()); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
