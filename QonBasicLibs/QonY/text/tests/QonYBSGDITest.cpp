// Tests of QonYBSGDI: the GDI layer object.
#include "QonBasicLibs/QonY/text/QonYBSGDI.h"

#include <gtest/gtest.h>

#include <cstring>

#include "QonBasicLibs/QonY/text/tests/QonYGDITestSupport.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_gdi_test::Box;
using qon_gdi_test::Record;

// Fixture for the GDI layer tests. WithPicture deletes the metafile right after SetEnhMetafile, so
// a picture can serve only one call and the layer has to draw without the caller's handle. That is
// why the tests keep a lambda which records a new picture for each object they build.
class QonYBSGDI : public qon_gdi_test::GdiTest {
protected:
  using Object = ::QonYBSGDI;
  std::unique_ptr<Object> WithPicture(plat::EnhMetafile* mf) {
    std::unique_ptr<Object> o(NewObject());
    EXPECT_TRUE(o->SetEnhMetafile(mf));
    plat::DeleteEnhMetaFile(mf);
    return o;
  }
};

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
// Packs a pixel as Painted returns it: blue in the lowest byte, then green, red and alpha on top.
// Bgra(0, 0, 255, 255) is 0xFF0000FF. The arguments must stay within 0 to 255, since nothing masks
// them before the shifts.
constexpr uint32_t Bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

TEST_F(QonYBSGDI, BackgroundModes) {
  // White, magenta and blue boxes on nothing.
  const auto picture = [] {
    return Record(30, 10, [](plat::DeviceContext* dc) {
      Box(dc, plat::Rgb(255, 255, 255), 0, 0, 10, 10);
      Box(dc, plat::Rgb(255, 0, 255), 10, 0, 20, 10);
      Box(dc, plat::Rgb(0, 0, 255), 20, 0, 25, 10);
    });
  };
  const uint32_t magenta = Bgra(255, 0, 255, 255), blue = Bgra(0, 0, 255, 255);
  // Expected pixel for each box under each mode. The boxes cover x 0 to 24 of the 30 columns, so
  // the last five columns show what the mode does where the picture drew nothing: mode 0 leaves
  // them at 0, modes 1 and 2 fill them with opaque white.
  const struct {
    int32_t mode;
    uint32_t white, magentaBox, blueBox, untouched;
  } cases[] = {
      {0, kOpaqueWhite, magenta, blue, 0},             // white kept, untouched transparent
      {1, kOpaqueWhite, 0, blue, kOpaqueWhite},        // the key colour transparent
      {2, kOpaqueWhite, magenta, blue, kOpaqueWhite},  // all opaque
      {7, 0, 0, 0, 0},                                 // others draw nothing
  };
  for (const auto& c : cases) {
    std::unique_ptr<Object> o = WithPicture(picture());
    o->SetKeyMode(c.mode);
    o->SetKeyColor(0x00FF00FF);  // bytes 255, 0, 255: blue, green, red
    // The key colour is set for all modes, yet only mode 1 may act on it; the magenta box has to
    // survive in modes 0 and 2.
    const std::vector<uint32_t> px = Painted(o.get(), QonZRect(0, 0, 30, 10), QonZScaleOffset());
    ASSERT_EQ(px.size(), 300u);
    // Samples lie on row 5 at 30 pixels a row, so 5 * 30 + 15 is x 15, inside the magenta box that
    // spans 10 to 19. x 27 is past the last box.
    EXPECT_EQ(px[5 * 30 + 5], c.white) << c.mode;
    EXPECT_EQ(px[5 * 30 + 15], c.magentaBox) << c.mode;
    EXPECT_EQ(px[5 * 30 + 22], c.blueBox) << c.mode;
    EXPECT_EQ(px[5 * 30 + 27], c.untouched) << c.mode;
  }
}

// A quarter turn keeps the left top corner and swaps the sides: the 100 x 50 rectangle at 10, 20
// becomes 50 x 100, ending at 60, 120. A half turn gives the rectangle back.
TEST_F(QonYBSGDI, ExtentTurnsWithTheAngle) {
  std::unique_ptr<Object> o(NewObject());
  const QonZRect r(10, 20, 110, 70);
  o->SetPrimaryRect(&r);
  const struct {
    double angle;
    QonZRect extent;
  } cases[] = {{0, r}, {90, QonZRect(10, 20, 60, 120)}, {180, r}, {270, QonZRect(10, 20, 60, 120)}};
  for (const auto& c : cases) {
    // One object goes through all four angles, so SetAngle has to replace the angle, not add to
    // it. Added up, 90 and then 180 would make 270, and the extent expected for 180 would fail.
    ASSERT_EQ(o->SetAngle(c.angle), 0);
    EXPECT_EQ(o->GetExtent(), c.extent) << c.angle;
  }
  // The display rectangle is not turned.
  const QonZRect d(0, 0, 300, 200);
  // The angle is still 270 from the last pass of the loop. A turned extent would come out as 200 x
  // 300 here, so getting 300 x 200 back proves the point.
  o->SetOverrideRect(&d, 100, 50, 1);
  EXPECT_EQ(o->GetExtent(), d);
}

// Every turn and mirror equals ImageMagick's rotation and reflections of
// the unturned render, byte for byte (the mirrors apply to the picture
// before it is turned).
TEST_F(QonYBSGDI, TurnsAndMirrorsEqualAnIndependentTransform) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  // The boxes differ in colour, size and place and the line is slanted, so no turn or mirror maps
  // the picture onto itself. A symmetric picture would let a wrong transform pass.
  const auto picture = [] {
    return Record(36, 20, [](plat::DeviceContext* dc) {
      Box(dc, plat::Rgb(200, 0, 0), 0, 0, 12, 6);
      Box(dc, plat::Rgb(0, 150, 0), 20, 2, 36, 8);
      Box(dc, plat::Rgb(0, 0, 220), 3, 12, 9, 20);
      dc->SelectPen(plat::SolidPen(plat::Rgb(40, 40, 40)));
      dc->MoveTo(0, 19);
      dc->LineTo(35, 10);
    });
  };
  std::unique_ptr<Object> flat = WithPicture(picture());
  // Mode 2 paints all pixels opaque, so the raw bytes handed to convert and the bytes compared
  // later differ in colour only, not in how transparent pixels are stored.
  flat->SetKeyMode(2);
  const std::vector<uint32_t> base = Painted(flat.get(), QonZRect(0, 0, 36, 20), QonZScaleOffset());
  std::vector<uint8_t> bytes(base.size() * 4);
  std::memcpy(bytes.data(), base.data(), bytes.size());
  ASSERT_TRUE(qon_gdi_test::WriteBytes(dir + "/flat.bgra", bytes));
  // Sixteen combinations. Bit 0 of mirrors is the left-right mirror (SetOptionA, -flop) and bit 1
  // the top-bottom one (SetOptionB, -flip), so 3 sets both.
  for (double angle : {0.0, 90.0, 180.0, 270.0})
    for (int mirrors = 0; mirrors < 4; ++mirrors) {
      std::unique_ptr<Object> o = WithPicture(picture());
      o->SetKeyMode(2);
      ASSERT_EQ(o->SetAngle(angle), 0);
      o->SetOptionA(mirrors & 1);
      o->SetOptionB(mirrors & 2 ? 1 : 0);
      const bool turned = angle == 90 || angle == 270;
      const QonZRect e(0, 0, turned ? 20 : 36, turned ? 36 : 20);
      ASSERT_EQ(o->GetExtent(), e);
      const std::vector<uint32_t> ours = Painted(o.get(), e, QonZScaleOffset(), 16);
      // ImageMagick applies its operators from left to right, so the mirrors must stand before
      // -rotate. With the order reversed, a single mirror at 90 or 270 degrees would give a
      // different image.
      std::string ops = std::string(mirrors & 1 ? " -flop" : "") + (mirrors & 2 ? " -flip" : "");
      if (angle != 0) ops += " -rotate " + std::to_string(int(angle));
      const std::string theirs = qon_gdi_test::RunCommand("convert -size 36x20 -depth 8 'bgra:" + dir + "/flat.bgra'" +
                                                          ops + " -depth 8 bgra:-");
      // The size is asserted first because memcmp reads theirs.size() bytes from both buffers. It
      // also catches a convert run that failed and printed nothing; a good one gives 36 * 20 * 4 =
      // 2880 bytes.
      ASSERT_EQ(theirs.size(), ours.size() * 4);
      EXPECT_EQ(std::memcmp(theirs.data(), ours.data(), theirs.size()), 0) << angle << " " << mirrors;
    }
}

// The 50 x 25 display takes copies every 20 x 10: two whole ones across and two down reach 40 x
// 20, and a strip of 10 columns and 5 rows is left. The partial flag decides whether that strip is
// drawn.
TEST_F(QonYBSGDI, RepetitionWithAndWithoutPartialCopies) {
  const auto picture = [] {
    return Record(20, 10, [](plat::DeviceContext* dc) {
      Box(dc, plat::Rgb(255, 0, 0), 0, 0, 4, 4);
      Box(dc, plat::Rgb(0, 0, 255), 0, 4, 20, 10);
    });
  };
  const QonZRect shape(0, 0, 20, 10), display(0, 0, 50, 25);
  for (uint8_t partial : {0, 1}) {
    std::unique_ptr<Object> o = WithPicture(picture());
    o->SetKeyMode(0);
    o->SetPrimaryRect(&shape);
    o->SetOverrideRect(&display, 20, 10, partial);
    const std::vector<uint32_t> px = Painted(o.get(), display, QonZScaleOffset(), 32);
    const auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 50 + size_t(x)]; };
    const uint32_t red = Bgra(255, 0, 0, 255), blue = Bgra(0, 0, 255, 255);
    // Whole copies every 20 x 10.
    for (const auto& p : {std::pair{1, 1}, {21, 1}, {1, 11}, {21, 11}}) EXPECT_EQ(at(p.first, p.second), red);
    // 25, 15 is point 5, 5 of the copy that starts at 20, 10, which lies in the blue box. The red
    // corners alone would not show that the rest of a copy is in place.
    EXPECT_EQ(at(25, 15), blue);
    EXPECT_EQ(at(10, 2), 0u);  // the picture's own transparent part
    // The third column and row are cut by the display rectangle.
    EXPECT_EQ(at(41, 1), partial ? red : 0u);
    EXPECT_EQ(at(41, 21), partial ? red : 0u);
    EXPECT_EQ(at(1, 21), partial ? red : 0u);
  }
}

// A repeated display turns and mirrors as one picture: every turn and
// mirror of a display of copies with gaps, with and without partial copies,
// equals ImageMagick's rotation and reflections of the unturned display,
// byte for byte (copies and whole periods counted from the far end of a
// reversed axis).
TEST_F(QonYBSGDI, RepeatedDisplayTurnsAndMirrorsAsOnePicture) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const auto picture = [] {
    return Record(16, 8, [](plat::DeviceContext* dc) {
      Box(dc, plat::Rgb(90, 90, 90), 0, 0, 16, 8);
      Box(dc, plat::Rgb(200, 0, 0), 0, 0, 5, 3);
      Box(dc, plat::Rgb(0, 0, 220), 10, 5, 16, 8);
    });
  };
  const QonZRect shape(0, 0, 16, 8);
  constexpr int32_t kW = 50, kH = 25;  // 2.5 periods of 20 x 10 across, 2.5 down
  for (uint8_t partial : {0, 1}) {
    SCOPED_TRACE(int(partial));
    // Draws the display for one angle and mirror set. A display rectangle does not turn with the
    // angle, so the caller has to give it already swapped, 25 x 50 for a quarter turn. The shape
    // and the 20 x 10 period are given unturned in all cases.
    const auto make = [&](double angle, int mirrors) {
      std::unique_ptr<Object> o = WithPicture(picture());
      o->SetKeyMode(2);
      o->SetPrimaryRect(&shape);
      const bool turned = angle == 90 || angle == 270;
      const QonZRect display(0, 0, turned ? kH : kW, turned ? kW : kH);
      o->SetOverrideRect(&display, 20, 10, partial);
      EXPECT_EQ(o->SetAngle(angle), 0);
      o->SetOptionA(mirrors & 1);
      o->SetOptionB(mirrors & 2 ? 1 : 0);
      return Painted(o.get(), display, QonZScaleOffset(), 16);
    };
    const std::vector<uint32_t> base = make(0, 0);
    std::vector<uint8_t> bytes(base.size() * 4);
    std::memcpy(bytes.data(), base.data(), bytes.size());
    const std::string flat = dir + "/display" + std::to_string(partial) + ".bgra";
    ASSERT_TRUE(qon_gdi_test::WriteBytes(flat, bytes));
    // Every transform of the unturned display in one run of ImageMagick.
    std::string cmd = "convert -size " + std::to_string(kW) + "x" + std::to_string(kH) + " -depth 8 'bgra:" + flat + "'";
    const auto out = [&](double angle, int mirrors) {
      return dir + "/t" + std::to_string(partial) + "_" + std::to_string(int(angle)) + "_" + std::to_string(mirrors) +
             ".bgra";
    };
    for (double angle : {0.0, 90.0, 180.0, 270.0})
      for (int mirrors = 0; mirrors < 4; ++mirrors) {
        // Each group clones the unturned display, so the transforms do not build on one another.
        // It writes its own file and +delete drops the result, which leaves only the source image
        // for the final null: output to discard.
        cmd += " \\( +clone";
        if (mirrors & 1) cmd += " -flop";
        if (mirrors & 2) cmd += " -flip";
        if (angle != 0) cmd += " -rotate " + std::to_string(int(angle));
        cmd += " -depth 8 -write 'bgra:" + out(angle, mirrors) + "' +delete \\)";
      }
    // The files must exist before the second loop reads them, so a failing run ends the test here.
    ASSERT_EQ(std::system((cmd + " null:").c_str()), 0);
    for (double angle : {0.0, 90.0, 180.0, 270.0})
      for (int mirrors = 0; mirrors < 4; ++mirrors) {
        const std::vector<uint32_t> ours = make(angle, mirrors);
        const std::vector<uint8_t> theirs = qon_gdi_test::ReadBytes(out(angle, mirrors));
        ASSERT_EQ(theirs.size(), ours.size() * 4) << angle << " " << mirrors;
        EXPECT_EQ(std::memcmp(theirs.data(), ours.data(), theirs.size()), 0) << angle << " " << mirrors;
      }
  }
}

// Helpers for the stored form: little-endian words of a record.
uint32_t U32(const std::vector<uint8_t>& r, size_t at) {
  // The bytes are widened to uint32_t before shifting; a byte of 0x80 or more shifted by 24 as an
  // int would reach the sign bit. There is no bounds check, so at + 4 must not exceed the record's
  // size.
  return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}
// Overwrites four bytes in place, lowest byte first, and never grows the record. 0xFFFFFFF0 is
// stored as F0 FF FF FF.
void Put32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(QonYBSGDI, RecordVersions) {
  // Without a picture: offset 0, size 0, read back empty.
  std::unique_ptr<Object> empty(NewObject());
  empty->SetKeyMode(1);
  const std::vector<uint8_t> r0 = Written(empty.get());
  // The head has four words: version, head size, picture offset and picture size. The size is
  // asserted before U32 indexes into it.
  ASSERT_GE(r0.size(), 16u);
  EXPECT_EQ(U32(r0, 0), 2u);
  EXPECT_EQ(U32(r0, 4), 16u);
  EXPECT_EQ(U32(r0, 8), 0u);
  EXPECT_EQ(U32(r0, 12), 0u);
  std::unique_ptr<Object> back(NewObject());
  ASSERT_EQ(ReadInto(back.get(), r0), 0);
  EXPECT_EQ(back->GetKeyMode(), 1);
  EXPECT_EQ(back->GetPicture()->GetBits(0, nullptr), 0u);

  // With a picture: the bits right after the head, read back the same.
  std::unique_ptr<Object> full = WithPicture(Record(20, 10, [](plat::DeviceContext* dc) { Box(dc, 255, 1, 1, 9, 9); }));
  const QonZRect shape(0, 0, 40, 20);
  full->SetPrimaryRect(&shape);
  const std::vector<uint8_t> r1 = Written(full.get());
  const uint32_t n = full->GetPicture()->GetBits(0, nullptr);
  EXPECT_EQ(U32(r1, 8), 16u);
  EXPECT_EQ(U32(r1, 12), n);
  std::unique_ptr<Object> back1(NewObject());
  ASSERT_EQ(ReadInto(back1.get(), r1), 0);
  EXPECT_EQ(back1->GetPicture()->GetRect(), QonZRect(0, 0, 20, 10));
  // The extent comes from the stored 40 x 20 primary rectangle, not from the 20 x 10 picture, so
  // both have to survive the round trip.
  EXPECT_EQ(back1->GetExtent(), shape);

  // Version 1: head, the base records at the head size, the bits after
  // them.
  std::vector<uint8_t> base = Written(empty.get());
  // The base records of this writer follow its own head and body.
  const std::vector<uint8_t> baseRecords(base.begin() + 16 + 16 + 136, base.end());
  std::vector<uint8_t> v1(16, 0);
  Put32(v1, 0, 1);
  Put32(v1, 4, 16);
  v1.insert(v1.end(), baseRecords.begin(), baseRecords.end());
  // The offset word has to be set between the two inserts: at this moment the vector's size is the
  // head plus the base records, which is just where the bits will start.
  Put32(v1, 8, uint32_t(v1.size()));
  Put32(v1, 12, n);
  std::vector<uint8_t> bits(n);
  full->GetPicture()->GetBits(n, bits.data());
  v1.insert(v1.end(), bits.begin(), bits.end());
  std::unique_ptr<Object> old(NewObject());
  ASSERT_EQ(ReadInto(old.get(), v1), 0);
  qon_gdi_test::Seed("empty", r0);
  qon_gdi_test::Seed("picture", r1);
  qon_gdi_test::Seed("version1", v1);
  EXPECT_EQ(old->GetPicture()->GetRect(), QonZRect(0, 0, 20, 10));

  // Version 3 is refused and changes nothing; bits beyond the record are
  // refused before anything is allocated.
  std::vector<uint8_t> v3 = r1;
  Put32(v3, 0, 3);
  // 0xD62C as a signed 16-bit value is -10708, the status for a version that is not known.
  EXPECT_EQ(ReadInto(old.get(), v3), int16_t(0xD62C));
  EXPECT_EQ(old->GetPicture()->GetRect(), QonZRect(0, 0, 20, 10));
  std::vector<uint8_t> huge = r1;
  // The offset 16 plus 0xFFFFFFF0 is exactly 2 to the 32nd, so an end computed in 32 bits would
  // wrap to 0 and look as if it fitted.
  Put32(huge, 12, 0xFFFFFFF0u);
  EXPECT_NE(ReadInto(old.get(), huge), 0);
  std::vector<uint8_t> cut = r1;
  Put32(cut, 12, n + 64);
  EXPECT_NE(ReadInto(old.get(), cut), 0);
}

TEST_F(QonYBSGDI, MetafileFilesLoadThroughTheLayerLoaderAndDraw) {
  ASSERT_TRUE(MakeWmfFixtures()) << QON_TEST_PYTHON " missing";
  plat::EnhMetafile* mf = Record(30, 20, [](plat::DeviceContext* dc) { Box(dc, plat::Rgb(0, 0, 255), 2, 2, 12, 12); });
  ASSERT_TRUE(qon_gdi_test::WriteBytes(dir + "/pic.emf", mf->Bits()));
  plat::DeleteEnhMetaFile(mf);
  const std::vector<uint8_t> raw = qon_gdi_test::ReadBytes(dir + "/rectangle.raw.wmf");
  ASSERT_TRUE(qon_gdi_test::WriteBytes(dir + "/pic.wmf", qon_gdi_test::Placeable(raw, 0, 0, 640, 480)));
  const struct {
    const char* file;
    QonZRect rect;
    int32_t x, y;
    uint32_t colour;
  } cases[] = {
      // The loader divides the placeable box by 10.
      {"/pic.wmf", QonZRect(0, 0, 64, 48), 30, 20, Bgra(255, 255, 0, 255)},
      {"/pic.emf", QonZRect(0, 0, 30, 20), 5, 5, Bgra(0, 0, 255, 255)},
  };
  for (const auto& c : cases) {
    QonZLayer* layer = LoadLayerImageFile((dir + c.file).c_str(), 1, 255, 4, nullptr, 0, 0, nullptr, 4096, 4096,
                                          nullptr, true, false, false, false, false, nullptr);
    ASSERT_NE(layer, nullptr) << c.file;
    ASSERT_EQ(layer->GetCount(), 1) << c.file;
    // The cast yields null for any other kind of layer object, so this also checks that the loader
    // chose the GDI class for both file types. The object belongs to the layer and must not be
    // used after the layer is deleted.
    Object* o = dynamic_cast<Object*>(layer->GetElement(0));
    ASSERT_NE(o, nullptr) << c.file;
    EXPECT_EQ(o->GetExtent(), c.rect) << c.file;
    const std::vector<uint32_t> px = Painted(o, c.rect, QonZScaleOffset());
    // Row times width plus column: for the WMF that is 20 * 64 + 30 = 1310. The EMF's point 5, 5
    // lies in its blue box, which covers 2 to 11 both ways.
    EXPECT_EQ(px[size_t(c.y) * size_t(c.rect.Width()) + size_t(c.x)], c.colour) << c.file;
    delete layer;
  }
}

}  // namespace
