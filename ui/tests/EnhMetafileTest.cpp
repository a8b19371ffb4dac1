// Tests of EnhMetafile: enhanced metafiles of the drawing layer.
#include "ui/EnhMetafile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <sstream>

#include "ui/DeviceContext.h"
#include "ui/MetafileBytes.h"
#include "ui/tests/MetafileTestUtil.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace plat;
using qon_test::Canvas;
using qon_test::WhiteCanvas;

// Records one fixed scene as an enhanced metafile and checks that playing it gives the same pixels
// as drawing it directly, also when nested, scaled or mixed with odd records. The scene's corner
// pixels make its bounds exactly 0, 0, kW - 1, kH - 1, so playing into that rectangle maps pixels
// one to one. Other tests patch the raw bytes to see what loading refuses, or send them through
// copies and files. Metafiles are raw pointers here, and each test deletes those it gets.
constexpr int32_t kW = 120, kH = 90;

// Everything the program records: objects and their deletion, modes,
// saves, lines, rectangles, polygons, a path with curves, a clip, a bitmap
// and text; four pixels under R2_NOP at the corners bound it. The corner
// pixels are white, so a context that draws them looks the same.
void Scene(DeviceContext* dc, const std::shared_ptr<Font>& font) {
  dc->SetROP2(kR2Nop);
  for (const Point& p : {Point{0, 0}, Point{kW - 1, 0}, Point{0, kH - 1}, Point{kW - 1, kH - 1}})
    dc->SetPixel(p.x, p.y, 0xFFFFFF);
  dc->SetROP2(kR2CopyPen);
  dc->SelectPen(SolidPen(Rgb(200, 0, 0), 3));
  dc->SelectBrush(SolidBrush(Rgb(0, 160, 0)));
  dc->Rectangle(10, 10, 50, 40);
  dc->MoveTo(5, 80);
  dc->LineTo(110, 60);
  // Keeps the red pen, the green brush and the fill mode, so that RestoreDC(-1) brings them back
  // for the triangle after the path.
  dc->SaveDC();
  dc->SelectPen(SolidPen(Rgb(0, 0, 220)));
  dc->SelectBrush(SolidBrush(Rgb(250, 220, 0)));
  dc->SetPolyFillMode(kWinding);
  dc->BeginPath();
  dc->MoveTo(60, 10);
  const Point curve[] = {{80, 0}, {115, 30}, {100, 50}};
  // Three points make one curve from the current point (60, 10): two control points and the end
  // (100, 50). The line then goes on to (70, 45), and closing the figure leads back to (60, 10).
  dc->PolyBezierTo(curve, 3);
  dc->LineTo(70, 45);
  dc->CloseFigure();
  dc->EndPath();
  dc->StrokeAndFillPath();
  dc->RestoreDC(-1);
  const Point tri[] = {{60, 55}, {90, 85}, {55, 85}};
  dc->Polygon(tri, 3);
  dc->SelectPen(BlackPen());
  const Point zig[] = {{2, 45}, {20, 60}, {2, 75}};
  dc->Polyline(zig, 3);
  dc->SelectBrush(NullBrush());
  dc->Rectangle(95, 5, 118, 25);
  dc->SaveDC();
  // Cuts the next rectangle, which reaches to x = 118, at x = 100. The save before it and the
  // restore after it keep the clip off the bitmap and the text.
  dc->IntersectClipRect(Rect{0, 0, 100, 90});
  dc->SelectBrush(SolidBrush(Rgb(0, 200, 200)));
  dc->SelectPen(NullPen());
  dc->Rectangle(85, 65, 118, 88);
  dc->RestoreDC(-1);
  // A 4 x 4 bitmap, stretched to 16 x 16.
  std::vector<uint8_t> info = {40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0};
  // The bytes above are little-endian fields: header size 40, width 4, height 4, one plane, 24
  // bits per pixel. The other fields of the 40-byte header stay zero.
  info.resize(40, 0);
  // A row is 4 pixels of 3 bytes, 12 in all. That is already a multiple of 4, so the rows need no
  // padding.
  std::vector<uint8_t> bits(4 * 12);
  // The product wraps at 256, which spreads the values: byte 6 is 222 and byte 7 is 259 - 256 = 3.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37);
  dc->StretchDIBits(20, 45, 16, 16, 0, 0, 4, 4, bits.data(), bits.size(), reinterpret_cast<BitmapInfo*>(info.data()),
                    info.size(), 0, kSrcCopy);
  // Without a font the text is left out. The direct drawing and the recording both get theirs from
  // SceneFont, so the two still match.
  if (font) {
    dc->SelectFont(font);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(Rgb(90, 0, 120));
    dc->TextOut(40, 62, "Ag");
    dc->SelectFont(nullptr);
  }
}

std::shared_ptr<Font> SceneFont() {
  FontDescription d;
  d.height = -14;
  d.faceName = "Sans";
  // Without antialiasing a glyph's pixels take the text colour or stay as they were, so no blended
  // shades enter the pixel comparisons.
  d.quality = kNonAntialiasedQuality;
  return Font::Create(d);
}

EnhMetafile* RecordScene() {
  std::unique_ptr<DeviceContext> rec = DeviceContext::CreateEnhMetafile();
  Scene(rec.get(), SceneFont());
  // The metafile outlives the recording context, which is destroyed on return; the caller must
  // pass it to DeleteEnhMetaFile.
  return rec->CloseEnhMetafile();
}

std::vector<uint8_t> Bits(const EnhMetafile* mf) { return mf->Bits(); }

TEST(EnhMetafile, PlayedRecordingEqualsDirectDrawing) {
  Canvas direct = WhiteCanvas(kW, kH);
  Scene(direct.dc.get(), SceneFont());
  EnhMetafile* mf = RecordScene();
  ASSERT_NE(mf, nullptr);
  // Bounds include their last pixel: a width of 120 gives a right edge of 119.
  EXPECT_EQ(mf->Header().bounds, (Rect{0, 0, kW - 1, kH - 1}));
  Canvas played = WhiteCanvas(kW, kH);
  // Read before playing, because the recording selects pens of its own and the destination must
  // have this one again afterwards.
  const Pen pen = played.dc->CurrentPen();
  ASSERT_TRUE(PlayEnhMetaFile(played.dc.get(), mf, Rect{0, 0, kW - 1, kH - 1}));
  EXPECT_EQ(qon_test::CountDiffering(*direct.bitmap, *played.bitmap), 0);
  // The destination's state is as before.
  EXPECT_EQ(played.dc->CurrentPen(), pen);
  EXPECT_EQ(played.dc->GetMapMode(), kMmText);
  Region clip;
  EXPECT_FALSE(played.dc->GetClipRegion(&clip));
  DeleteEnhMetaFile(mf);
}

TEST(EnhMetafile, NestedPlayUnderTransformEqualsPlayingTheInnerPicture) {
  EnhMetafile* inner = RecordScene();
  ASSERT_NE(inner, nullptr);
  // The inner bounds span 119 by 89, so twice that from (30, 20) gives a rectangle ending at (268,
  // 198).
  const Rect dest{30, 20, 30 + 2 * (kW - 1), 20 + 2 * (kH - 1)};
  // The outer picture plays the inner one doubled and moved, under a
  // mapping of its own, with its own corner pixels.
  std::unique_ptr<DeviceContext> rec = DeviceContext::CreateEnhMetafile();
  rec->SetROP2(kR2Nop);
  rec->SetPixel(0, 0, 0xFFFFFF);
  // Together with the pixel at (0, 0) this fixes the outer bounds at 300 x 220. Both are set
  // before the window origin moves, so they land where they are written.
  rec->SetPixel(299, 219, 0xFFFFFF);
  rec->SetROP2(kR2CopyPen);
  rec->SetWindowOrg(-5, -5);
  // The origin of -5 adds 5 to each coordinate, and taking 5 off the rectangle cancels it: 30 - 5
  // = 25 is drawn at 25 + 5 = 30. The outer picture must therefore match the inner one played
  // straight into dest.
  ASSERT_TRUE(PlayEnhMetaFile(rec.get(), inner, Rect{dest.left - 5, dest.top - 5, dest.right - 5, dest.bottom - 5}));
  EnhMetafile* outer = rec->CloseEnhMetafile();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->Header().bounds, (Rect{0, 0, 299, 219}));

  // Each canvas is as large as the outer bounds, so playing the outer picture into 0, 0, 299, 219
  // adds no scaling of its own.
  Canvas a = WhiteCanvas(300, 220), b = WhiteCanvas(300, 220);
  ASSERT_TRUE(PlayEnhMetaFile(a.dc.get(), inner, dest));
  ASSERT_TRUE(PlayEnhMetaFile(b.dc.get(), outer, Rect{0, 0, 299, 219}));
  EXPECT_EQ(qon_test::CountDiffering(*a.bitmap, *b.bitmap), 0);
  // Something was drawn at all: the doubled rectangle's red edge.
  EXPECT_EQ(a.bitmap->GetPixel(dest.left + 20, dest.top + 20), Rgb(200, 0, 0));
  DeleteEnhMetaFile(inner);
  DeleteEnhMetaFile(outer);
}

TEST(EnhMetafile, PythonReaderAgreesWithTheHeader) {
  if (!qon_test::HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  qon_test::TempFolder tmp;
  EnhMetafile* mf = RecordScene();
  ASSERT_NE(mf, nullptr);
  ASSERT_TRUE(qon_test::WriteBytes(tmp.File("scene.emf"), Bits(mf)));
  // A separate reader, written in Python, parses the file, so a mistake shared by the recorder and
  // the player would still show.
  const auto m = qon_test::KeyLines(qon_test::RunCommand(
      QON_TEST_PYTHON " -I -S '" QON_UI_TEST_DIR "/emf_check.py' '" + tmp.File("scene.emf") + "'"));
  EXPECT_EQ(m.at("problems"), "0");
  // The frame checked below follows from these numbers: 119 * 2540 / 96 = 3148.5 gives 3149, and
  // 89 * 2540 / 96 = 2354.8 gives 2355.
  EXPECT_EQ(m.at("bounds"), "0 0 119 89");
  // The frame is the bounds at 96 dpi in 0.01 mm.
  EXPECT_EQ(m.at("frame"), "0 0 3149 2355");
  // Every kind of record the scene asks for is there.
  std::istringstream types(m.at("types"));
  std::set<uint32_t> seen;
  for (uint32_t t; types >> t;) seen.insert(t);
  // The types are only looked up, not counted or put in order, so the recorder may write further
  // records without failing this check.
  for (uint32_t t : {kEmrHeader, kEmrEof, kEmrSetPixelV, kEmrSetRop2, kEmrCreatePen, kEmrCreateBrushIndirect,
                     kEmrSelectObject, kEmrDeleteObject, kEmrRectangle, kEmrMoveToEx, kEmrLineTo, kEmrSaveDc,
                     kEmrRestoreDc, kEmrSetPolyFillMode, kEmrBeginPath, kEmrPolyBezierTo, kEmrCloseFigure,
                     kEmrEndPath, kEmrStrokeAndFillPath, kEmrPolygon, kEmrPolyline, kEmrIntersectClipRect,
                     kEmrStretchDiBits})
    EXPECT_TRUE(seen.count(t)) << t;
  DeleteEnhMetaFile(mf);
}

// A record (type, payload) inserted after the header, counts adjusted.
std::vector<uint8_t> WithRecord(std::vector<uint8_t> bits, uint32_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> r;
  PutLe32(r, type);
  // A record's size includes its own type and size fields, 8 bytes. It must be a multiple of 4, so
  // payloads have to be as well.
  PutLe32(r, uint32_t(8 + payload.size()));
  r.insert(r.end(), payload.begin(), payload.end());
  // The header's own size, at offset 4, is where the second record begins. Inserting there keeps
  // the header first and the end record last.
  uint32_t head = 0;
  std::memcpy(&head, bits.data() + 4, 4);
  bits.insert(bits.begin() + head, r.begin(), r.end());
  uint32_t n = 0;
  // Offset 48 of the header holds the byte count of the whole metafile and offset 52 the number of
  // records. Both must grow with the insertion to keep the header true.
  std::memcpy(&n, bits.data() + 48, 4);
  SetLe32(bits, 48, n + uint32_t(r.size()));
  std::memcpy(&n, bits.data() + 52, 4);
  SetLe32(bits, 52, n + 1);
  return bits;
}

TEST(EnhMetafile, UnknownRecordsCommentsAndBadIndicesChangeNothing) {
  EnhMetafile* mf = RecordScene();
  ASSERT_NE(mf, nullptr);
  Canvas ref = WhiteCanvas(kW, kH);
  ASSERT_TRUE(PlayEnhMetaFile(ref.dc.get(), mf, Rect{0, 0, kW - 1, kH - 1}));
  // The bytes are 0x3E8 in little-endian order, which is 1000, far more objects than the scene
  // creates.
  const std::vector<uint8_t> sel1000 = {0xE8, 0x03, 0, 0};
  // The value is 0x80000005. The high bit marks a stock object instead of an entry in the
  // metafile's table, so there is nothing to delete.
  const std::vector<uint8_t> deleteStock = {5, 0, 0, 0x80};
  // These records are well formed from the outside, with sizes that fit, so loading accepts them
  // and it is playing that must pass over their content. The polyline, for instance, claims
  // 0x7FFFFFFF points after its 16 bytes of bounds and brings none.
  const struct {
    uint32_t type;
    std::vector<uint8_t> payload;
  } cases[] = {
      {0x7001, {1, 2, 3, 4, 5, 6, 7, 8}},      // unknown
      {70, {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},  // comment
      {kEmrSelectObject, sel1000},             // beyond the table
      {kEmrDeleteObject, deleteStock},
      {kEmrRestoreDc, {0xF6, 0xFF, 0xFF, 0xFF}},  // -10: more than was saved
      {kEmrPolyline, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},  // count too big
  };
  for (const auto& c : cases) {
    // No bytes at all give no metafile.
    EnhMetafile* m2 = SetEnhMetaFileBits(0, nullptr);
    EXPECT_EQ(m2, nullptr);
    const std::vector<uint8_t> bits = WithRecord(Bits(mf), c.type, c.payload);
    m2 = SetEnhMetaFileBits(bits.size(), bits.data());
    ASSERT_NE(m2, nullptr) << c.type;
    Canvas out = WhiteCanvas(kW, kH);
    EXPECT_TRUE(PlayEnhMetaFile(out.dc.get(), m2, Rect{0, 0, kW - 1, kH - 1}));
    // The odd record runs before the whole scene, so any state it disturbed would show in the
    // drawing that follows.
    EXPECT_EQ(qon_test::CountDiffering(*ref.bitmap, *out.bitmap), 0) << c.type;
    DeleteEnhMetaFile(m2);
  }
  DeleteEnhMetaFile(mf);
}

TEST(EnhMetafile, MalformedBitsAreRefused) {
  EnhMetafile* mf = RecordScene();
  ASSERT_NE(mf, nullptr);
  const std::vector<uint8_t> good = Bits(mf);
  uint32_t head = 0;
  std::memcpy(&head, good.data() + 4, 4);
  // Each case overwrites one 32-bit field of an otherwise good file. The first three hit the size
  // field of the record right after the header, at head + 4; the rest hit the header itself.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"record shorter than 8", head + 4, 4},
      {"record size not a multiple of 4", head + 4, 10},
      {"record beyond the data", head + 4, 0x10000000},
      {"signature", 40, 0x12345678},
      {"byte count beyond the data", 48, uint32_t(good.size() + 4)},
      {"header type", 0, 2},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one damaged field at a time is the reason for the
    // refusal.
    std::vector<uint8_t> bad = good;
    SetLe32(bad, c.at, c.value);
    EXPECT_EQ(SetEnhMetaFileBits(bad.size(), bad.data()), nullptr) << c.what;
  }
  // Cut anywhere before the end record's end: refused.
  for (size_t n = 0; n < good.size(); n += 4) EXPECT_EQ(SetEnhMetaFileBits(n, good.data()), nullptr) << n;
  DeleteEnhMetaFile(mf);
}

TEST(EnhMetafile, BitsCopyHeaderAndFiles) {
  EnhMetafile* mf = RecordScene();
  ASSERT_NE(mf, nullptr);
  // Without a buffer the call answers the size needed, so a caller asks once for the size and once
  // for the bytes.
  const uint32_t n = GetEnhMetaFileBits(mf, 0, nullptr);
  EXPECT_EQ(n, mf->Bits().size());
  std::vector<uint8_t> buf(n);
  // A buffer one byte too small gets the answer 0 and not a shortened copy.
  EXPECT_EQ(GetEnhMetaFileBits(mf, n - 1, buf.data()), 0u);
  EXPECT_EQ(GetEnhMetaFileBits(mf, n, buf.data()), n);
  // The copy is a metafile of its own: deleting it below leaves mf usable, and mf needs its own
  // deletion at the end.
  EnhMetafile* copy = CopyEnhMetaFile(mf);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Bits(), buf);
  EnhMetaHeader h;
  ASSERT_TRUE(GetEnhMetaFileHeader(copy, &h));
  EXPECT_EQ(h.bytes, n);
  EXPECT_EQ(h.device, (Size{1920, 1080}));
  EXPECT_TRUE(DeleteEnhMetaFile(copy));
  EXPECT_FALSE(DeleteEnhMetaFile(nullptr));

  qon_test::TempFolder tmp;
  ASSERT_TRUE(qon_test::WriteBytes(tmp.File("a.emf"), buf));
  EnhMetafile* fromFile = GetEnhMetaFile(tmp.File("a.emf"));
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->Bits(), buf);
  DeleteEnhMetaFile(fromFile);
  // Only regular files.
  ASSERT_EQ(mkfifo(tmp.File("fifo").c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, and none comes here, so the refusal
  // must not depend on such an open.
  EXPECT_EQ(GetEnhMetaFile(tmp.File("fifo")), nullptr);
  EXPECT_EQ(GetEnhMetaFile(tmp.Path()), nullptr);
  EXPECT_EQ(GetEnhMetaFile(tmp.File("missing.emf")), nullptr);
  // This device never reaches an end, so reading it as a whole would not finish.
  EXPECT_EQ(GetEnhMetaFile("/dev/zero"), nullptr);
  DeleteEnhMetaFile(mf);
}

TEST(EnhMetafile, EmptyRecordingHasNoBoundsAndDoesNotPlay) {
  std::unique_ptr<DeviceContext> rec = DeviceContext::CreateEnhMetafile();
  // Selecting a pen is recorded but draws nothing, so the recording has content and still no
  // bounds.
  rec->SelectPen(SolidPen(Rgb(1, 2, 3)));
  EnhMetafile* mf = rec->CloseEnhMetafile();
  ASSERT_NE(mf, nullptr);
  // As the edges are inclusive, 0, 0, 0, 0 would mean one pixel; a right and bottom of -1 say that
  // there is none.
  EXPECT_EQ(mf->Header().bounds, (Rect{0, 0, -1, -1}));
  // The first close handed the picture over, so the context has nothing left to give.
  EXPECT_EQ(rec->CloseEnhMetafile(), nullptr);
  Canvas c = WhiteCanvas(8, 8);
  // The destination is a valid rectangle, so it is the empty bounds that make playing fail: they
  // give no size to scale from.
  EXPECT_FALSE(PlayEnhMetaFile(c.dc.get(), mf, Rect{0, 0, 8, 8}));
  DeleteEnhMetaFile(mf);
}

}  // namespace
