// The whole-file input: a PNG made by ImageMagick and a ".qif" saved by the
// tile store, loaded through the whole-file loader and served as a tile
// node; the refusals of the tile-image input base.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"
#include "QonE/inputs/QonEImageServerInputX.h"
#include "QonE/inputs/QonELoadImageFileToTccb.h"
#include "QonE/server/QonEConvertLine.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::RunTool;

// The preview of a ".qif" file is JPEG data: made here by the engine's own
// encoder, in a new[] buffer as the tile stream expects.
int16_t EncodePreview(QonZTccb* t, uint8_t** data, int64_t* length, int32_t quality) {
  QonZRect r;
  t->GetRect(&r);
  const QonZPoint box(r.Width(), r.Height());
  QonZBuffer<uint8_t> jpeg;
  if (EncodeTccbToJpegBuffer(t, &jpeg, &box, 0, quality > 0 ? quality : 90) != 0 || jpeg.GetCount() <= 0) return -1;
  *data = new uint8_t[size_t(jpeg.GetCount())];
  std::memcpy(*data, jpeg.GetData(), size_t(jpeg.GetCount()));
  *length = jpeg.GetCount();
  return 0;
}

class QonEImageServerInputXTest : public qontest::InputTest {
protected:
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // The test picture as blue, green, red, alpha.
  static std::vector<uint8_t> Expected(const qontest::Rgb& rgb) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 2 < rgb.px.size(); i += 3) out.insert(out.end(), {rgb.px[i + 2], rgb.px[i + 1], rgb.px[i], 255});
    return out;
  }
};

TEST_F(QonEImageServerInputXTest, ServesPngAndQifThroughTheLoaders) {
  if (!HaveTools({"convert"})) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string ppm = Path("pic.ppm");
  qontest::WritePpm(ppm, 70, 41);
  const std::vector<uint8_t> want = Expected(qontest::ReadPnm(ppm));
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const Case cases[] = {{"plain.png", {}}, {"interlaced.png", {"-interlace", "PNG"}}, {"deep.png", {"-depth", "16"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"convert", ppm};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Path(c.name));
    ASSERT_TRUE(RunTool(args));
    std::unique_ptr<QonEImageServerInputX> in(new QonEImageServerInputX());
    ASSERT_EQ(in->Open(Path(c.name).c_str(), -2, 0), 0);
    EXPECT_EQ(in->GetClassId(), 241);
    QonZRect b;
    in->GetBounds(&b);
    EXPECT_EQ(b, QonZRect(0, 0, 70, 41));
    EXPECT_EQ(in->GetPixelFormat(), 32);
    EXPECT_EQ(qontest::PullRows(in.get()), want);
  }

  // A ".qif" that the tile store saved from the PNG's pixels.
  QonZTccb* png = LoadImageFileToTccb(Path("plain.png").c_str(), 0);
  ASSERT_NE(png, nullptr);
  const std::string qif = Path("pic.qif");
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  const QonZTccbJpegEncodeHook previous = section->GetEncodeHook();
  section->SetCodecHooks(section->GetDecodeHook(), EncodePreview);
  const int16_t saved = section->SaveTccbFile(png, qif.c_str(), kTccbStreamBlocks, nullptr, 0);
  section->SetCodecHooks(section->GetDecodeHook(), previous);
  ASSERT_EQ(saved, 0);
  png->DeleteSelf();
  std::unique_ptr<QonEImageServerInputX> in(new QonEImageServerInputX());
  ASSERT_EQ(in->Open(qif.c_str(), 32, 0), 0);
  EXPECT_EQ(qontest::PullRows(in.get()), want);
  // The loaded image went back to its section; only the node's copy stays.
  const int32_t count = TccbCount();
  in.reset();
  EXPECT_EQ(TccbCount(), count - 1);
}

TEST_F(QonEImageServerInputXTest, Refusals) {
  std::unique_ptr<QonEImageServerInputX> in(new QonEImageServerInputX());
  const std::string junk = Path("junk.png");
  { std::ofstream(junk) << "not an image"; }
  EXPECT_EQ(in->Open(junk.c_str(), -2, 0), -1);
  EXPECT_EQ(in->Open(Path("absent.qif").c_str(), -2, 0), -1);
  EXPECT_EQ(in->Open(junk.c_str(), 64, 0), -1);
  QonEImageInfo info;
  EXPECT_EQ(in->SetImageInfo(&info), -1);
  EXPECT_EQ(in->OpenEmbedded(nullptr, 1, -1), -1);
  EXPECT_EQ(in->Close(), 0);
}

}  // namespace
