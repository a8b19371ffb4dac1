// Files into layers: Photoshop blend records, ".trp" layer records (order,
// alpha sources, colour masks, hidden images), passed-over images, the
// single-object kinds, layer streams, calendar files, text conversion and
// small-image requests.
#include "QonBasicLibs/drawing/LayerImageFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/tests/DrawingFakeServices.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"
#include "QonBasicLibs/drawing/tests/FakeLayeredReader.h"

namespace {

// One in-memory reader serves as the prototype for each load. Clones count their open files and
// layer informations on the prototype they were made from, so the totals can still be checked
// after the loader has given the clones back.
class LayerImageFile : public DrawingStoreTest {
protected:
  void TearDown() override {
    // Every clone, layer information and file went back.
    EXPECT_EQ(reader.live, 0);
    EXPECT_EQ(reader.liveInfos, 0);
    EXPECT_EQ(reader.openFiles, 0);
    DrawingStoreTest::TearDown();
  }
  // Loads through the fake reader with fixed arguments; only the name and the blend flag vary. Set
  // reader.images first, since a clone copies them when it is made. The caller owns the layer. On
  // a null result the section must hold as many tile images as before, which catches images made
  // for earlier layers of a file that failed later.
  std::unique_ptr<QonZLayer> Load(const std::string& name, bool blend = true) {
    QonXTccbHost::SetReaderPrototype(&reader);
    const int32_t before = sec->GetCount();
    QonZLayer* l = LoadLayerImageFile(name.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, false, blend,
                                      false, false, false, nullptr);
    if (!l) {
      EXPECT_EQ(sec->GetCount(), before);  // nothing left behind
    }
    return std::unique_ptr<QonZLayer>(l);
  }
  // Gives null for an element that is not a bitmap, so it suits layers whose elements all came
  // from images.
  QonZBSBitmap* At(QonZLayer* l, int32_t i) { return dynamic_cast<QonZBSBitmap*>(l->GetElement(i)); }
  // An object without a table set answers 0, so an expected 0 below means that loading attached no
  // set.
  static uint32_t SetCode(QonZBSBase* o) {
    LookUpTableSet* s = o->GetLookUpTableHolder()->GetSet();
    return s ? s->GetType() : 0;
  }
  // A null name and an empty one both come out as "", so comparisons with this list do not tell
  // them apart.
  static std::vector<std::string> Names(QonZLayer* l) {
    std::vector<std::string> v;
    for (int32_t i = 0; i < l->GetCount(); ++i) v.push_back(l->GetElement(i)->GetName() ? l->GetElement(i)->GetName() : "");
    return v;
  }

  FakeLayeredReader reader;
};

// Image 0 becomes a named element that is not displayed, the later images are shown with the
// opacity and code of their blend records, and the last element is the current one.
TEST_F(LayerImageFile, PhotoshopOfThreeImages) {
  FakeImage base = FakeImage::Flat(8, 6, 0, 0, 0xFF102030u);
  FakeImage one = FakeImage::Flat(3, 2, 5, 4, 0xFF0000FFu);
  // Pixel positions here are relative to the image. With the origin at (5, 4), pixel (2, 1) is
  // found at (7, 5) of the tile image below.
  one.SetPixel(2, 1, 0x80112233u);
  one.SetBlendRecord("mul ", 128);
  FakeImage two = FakeImage::Flat(2, 2, -1, -1, 0xFFFFFFFFu);
  two.SetBlendRecord("scrn", 200);
  reader.images = {base, one, two};
  auto l = Load("a.psd");
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->GetCount(), 3);
  EXPECT_EQ(l->GetCurrentIndex(), 2);
  EXPECT_EQ(Names(l.get()), (std::vector<std::string>{"代表画像", "", ""}));
  EXPECT_EQ(At(l.get(), 0)->GetDisplayFlag(), 0);
  EXPECT_EQ(At(l.get(), 1)->GetDisplayFlag(), 1);
  EXPECT_EQ(At(l.get(), 1)->GetLookUpTableHolder()->GetOpacity(), 128);
  EXPECT_EQ(SetCode(At(l.get(), 1)), 0x1003u);
  EXPECT_EQ(At(l.get(), 2)->GetLookUpTableHolder()->GetOpacity(), 200);
  EXPECT_EQ(SetCode(At(l.get(), 2)), 0x1004u);
  // Render mode and transparency are the same for all three, including the hidden image 0 that has
  // no blend record.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(At(l.get(), i)->GetRenderMode(), 3);
    EXPECT_EQ(At(l.get(), i)->IsTransparent(), 1);
  }
  QonZTccb* t = At(l.get(), 1)->GetTccb(0);
  QonZRect r;
  t->GetRect(&r);
  // The valid rectangle is the origin plus the size: 5 + 3 = 8 and 4 + 2 = 6.
  EXPECT_EQ(r, QonZRect(5, 4, 8, 6));
  EXPECT_EQ(TccbPixel(t, 5, 4), 0xFF0000FFu);
  EXPECT_EQ(TccbPixel(t, 7, 5), 0x80112233u);
}

// One blend record and what the loaded element must show. With a null key no record is stored and
// opacity goes unused.
struct BlendCase {
  const char* key;  // null: no blend record
  uint8_t opacity;
  uint8_t wantOpacity;
  uint32_t wantCode;
};

TEST_F(LayerImageFile, BlendRecordsGiveOpacityAndCode) {
  // Opacity and key are judged apart: an unknown key falls back to the code of "norm" but keeps
  // its opacity, as 77 shows. A missing record gives 255, while a stored 0 stays 0, so zero must
  // not be taken for "not given".
  const BlendCase cases[] = {
      {"norm", 255, 255, 0x1002}, {nullptr, 0, 255, 0x1002}, {"lite", 0, 0, 0x100B}, {"div ", 9, 9, 0x2008},
      {"dark", 10, 10, 0x100A},   {"diff", 11, 11, 0x200C}, {"hLit", 1, 1, 0x1007}, {"idiv", 2, 2, 0x4009},
      {"sLit", 3, 3, 0x1006},     {"over", 4, 4, 0x1005},   {"smud", 5, 5, 0x100D},
      // Keys are compared in file order: reversed ones are unknown.
      {" lum", 77, 77, 0x1002},   {"nrcs", 78, 78, 0x1002},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(none)");
    FakeImage top = FakeImage::Flat(2, 2, 0, 0, 0xFF000000u);
    if (c.key) top.SetBlendRecord(c.key, c.opacity);
    // The record under test sits on the second image, because the first one of such a file is
    // treated as the hidden picture.
    reader.images = {FakeImage::Flat(2, 2, 0, 0, 0xFF000000u), top};
    // The upper-case ending checks that the file kind is found whatever the case of the name.
    auto l = Load("b.PSD");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(At(l.get(), 1)->GetLookUpTableHolder()->GetOpacity(), c.wantOpacity);
    EXPECT_EQ(SetCode(At(l.get(), 1)), c.wantCode);
  }
}

// With the flag off the record's 50 and "mul " are both ignored and no set is made. With it on,
// even an image without a record gets a set of code 0x1002.
TEST_F(LayerImageFile, WithoutBlendFlagLayersStayAsMade) {
  FakeImage top = FakeImage::Flat(2, 2, 0, 0, 0xFF000000u);
  top.SetBlendRecord("mul ", 50);
  reader.images = {FakeImage::Flat(2, 2, 0, 0, 0xFF000000u), top};
  auto l = Load("c.pdd", false);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(At(l.get(), 1)->GetLookUpTableHolder()->GetOpacity(), 255);
  EXPECT_EQ(SetCode(At(l.get(), 1)), 0u);
}

// An image whose layer information cannot be read is skipped and the load goes on. Count and
// current index refer to the elements that were made, so two good images give 2 and 1 wherever the
// gap lies.
TEST_F(LayerImageFile, PassedOverImagesDoNotDecide) {
  FakeImage lost = FakeImage::Flat(2, 2, 0, 0, 0xFF000000u);
  lost.hasInfo = false;
  FakeImage good = FakeImage::Flat(2, 2, 0, 0, 0xFF00FF00u);
  // The gap is tried in the middle and at the end; at the end, the status of the last image read
  // must not decide the result of the whole load.
  for (const auto& images : {std::vector<FakeImage>{good, lost, good}, std::vector<FakeImage>{good, good, lost}}) {
    reader.images = images;
    for (const char* name : {"d.psd", "d.trp"}) {
      SCOPED_TRACE(name);
      auto l = Load(name);
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->GetCount(), 2);
      EXPECT_EQ(l->GetCurrentIndex(), 1);
    }
  }
  // When no image is left, or the file has none, the answer is null and not an empty layer.
  reader.images = {lost, lost};
  EXPECT_EQ(Load("e.psd"), nullptr);
  EXPECT_EQ(Load("e.trp"), nullptr);
  reader.images = {};
  EXPECT_EQ(Load("f.psd"), nullptr);
}

// Missing rows are treated more strictly than missing layer information: here the reader stops
// after 3 of 4 rows and the whole load gives null. The good first image was listed before it, so
// Load's count check also covers its removal.
TEST_F(LayerImageFile, ShortImageFailsTheFile) {
  FakeImage shortOne = FakeImage::Flat(4, 4, 0, 0, 0xFF000000u);
  shortOne.rowsServed = 3;
  reader.images = {FakeImage::Flat(2, 2, 0, 0, 0xFF000000u), shortOne};
  EXPECT_EQ(Load("g.psd"), nullptr);
  EXPECT_EQ(Load("g.trp"), nullptr);
  // A failed Open does not count as an open file, so a Close after it would leave openFiles at -1
  // and fail in TearDown.
  reader.openStatus = -10004;
  EXPECT_EQ(Load("h.psd"), nullptr);
}

// An image of 0 x 0 has no rows to serve, which must not be mistaken for the short image above: it
// still becomes an element.
TEST_F(LayerImageFile, EmptyImageIsKept) {
  reader.images = {FakeImage::Flat(2, 2, 0, 0, 0xFF000000u), FakeImage::Flat(0, 0, 3, 3, 0)};
  auto l = Load("i.psd");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->GetCount(), 2);
}

TEST_F(LayerImageFile, TrpSortsByOrderKey) {
  // The copies are taken before any record is set, so none stays without one.
  FakeImage a = FakeImage::Flat(2, 2, 0, 0, 0xFF000001u), b = a, c = a, none = a;
  a.SetLayerRecord(3, 1, "three", -1, -1, -1, 0);
  b.SetLayerRecord(1, 1, "one", -1, -1, -1, 0);
  c.SetLayerRecord(2, 1, "two", -1, -1, -1, 0);
  reader.images = {a, b, c};
  auto l = Load("j.trp");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(Names(l.get()), (std::vector<std::string>{"one", "two", "three"}));
  // Current index and transparency follow the sorted order, not the file order: the last element
  // is current, the bottom one is opaque and the one above it transparent.
  EXPECT_EQ(l->GetCurrentIndex(), 2);
  EXPECT_EQ(At(l.get(), 0)->IsTransparent(), 0);
  EXPECT_EQ(At(l.get(), 1)->IsTransparent(), 1);
  // An image without record sorts with key 0.
  a.SetLayerRecord(-1, 1, "minus", -1, -1, -1, 0);
  // The keys are 1, 0 for the missing record, and -1, so the sort must be signed to bring "minus"
  // to the bottom.
  reader.images = {b, none, a};
  l = Load("k.trp");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(Names(l.get()), (std::vector<std::string>{"minus", "", "one"}));
}

// Here the kind in the layer record decides display and code, without a blend record. Kinds 0xFF00
// and 0xFF03 have bits set above the low byte and still give a hidden element and code 0x100B;
// kind 7 gives a shown element without a set.
TEST_F(LayerImageFile, TrpKindsShowAndBlend) {
  FakeImage hidden = FakeImage::Flat(2, 2, 0, 0, 0xFF000001u), mul = hidden, lite = hidden, plain = hidden;
  hidden.SetLayerRecord(0, 0xFF00, "h", -1, -1, -1, 0);
  mul.SetLayerRecord(1, 2, "m", -1, -1, -1, 0);
  lite.SetLayerRecord(2, 0xFF03, "l", -1, -1, -1, 0);
  plain.SetLayerRecord(3, 7, "p", -1, -1, -1, 0);
  reader.images = {hidden, mul, lite, plain};
  auto l = Load("kinds.trp");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(At(l.get(), 0)->GetDisplayFlag(), 0);
  EXPECT_EQ(SetCode(At(l.get(), 1)), 0x1003u);
  EXPECT_EQ(SetCode(At(l.get(), 2)), 0x100Bu);
  EXPECT_EQ(At(l.get(), 3)->GetDisplayFlag(), 1);
  EXPECT_EQ(SetCode(At(l.get(), 3)), 0u);
}

TEST_F(LayerImageFile, TrpAlphaSources) {
  // Image 0 of role 2 gives its blue as alpha to the image that names it.
  FakeImage source = FakeImage::Flat(3, 1, 10, 20, 0xFF000000u);
  source.SetPixel(0, 0, 0xFF000011u);
  source.SetPixel(1, 0, 0xFF000022u);
  source.SetLayerRecord(0, 1, "src", -1, -1, -1, 2);
  // Each picture has the same three pixels, white, black and 0x123456, so the alpha bytes of one
  // row show which pixels a source made transparent.
  auto picture = [](int32_t alphaSource, const char* name, int32_t order) {
    FakeImage f = FakeImage::Flat(3, 1, 10, 20, 0xFFFFFFFFu);
    f.SetPixel(1, 0, 0xFF000000u);
    f.SetPixel(2, 0, 0xFF123456u);
    f.SetLayerRecord(order, 1, name, -1, -1, alphaSource, 0);
    return f;
  };
  // The order keys equal the positions in the file, so sorting changes nothing and row(i) belongs
  // to image i. Negative sources are special values, 0 and up name an image by index, and 9 is out
  // of range with seven images.
  reader.images = {source, picture(-3, "white", 1), picture(-1, "none", 2), picture(-2, "black", 3),
                   picture(-4, "corner", 4), picture(0, "blue", 5), picture(9, "outside", 6)};
  auto l = Load("alpha.trp");
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->GetCount(), 7);
  auto row = [&](int32_t i) {
    QonZTccb* t = At(l.get(), i)->GetTccb(0);
    return std::vector<uint32_t>{TccbPixel(t, 10, 20), TccbPixel(t, 11, 20), TccbPixel(t, 12, 20)};
  };
  // Source -3 clears the alpha of white pixels and leaves the others opaque; -1 in the next row
  // changes nothing.
  EXPECT_EQ(row(1), (std::vector<uint32_t>{0x00FFFFFFu, 0xFF000000u, 0xFF123456u}));
  EXPECT_EQ(row(2), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u, 0xFF123456u}));
  EXPECT_EQ(row(3), (std::vector<uint32_t>{0xFFFFFFFFu, 0x00000000u, 0xFF123456u}));
  // The top-left pixel of the image, away from the plane's origin.
  EXPECT_EQ(row(4), (std::vector<uint32_t>{0x00FFFFFFu, 0xFF000000u, 0xFF123456u}));
  // The blues 0x11, 0x22 and 0x00 of image 0 become the alphas, and the colours stay. The third
  // pixel of the source was not set, so its blue is 0.
  EXPECT_EQ(row(5), (std::vector<uint32_t>{0x11FFFFFFu, 0x22000000u, 0x00123456u}));
  // A reference outside the file acts like -1: the picture loads with its own alpha.
  EXPECT_EQ(row(6), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u, 0xFF123456u}));
  EXPECT_EQ(At(l.get(), 0)->GetRenderMode(), 2);
}

// A shown image with a colour reference gains a mask above it; its hide
// reference hides the mask image.
std::vector<FakeImage> MaskedPicture(bool passOverMiddle) {
  // The picture comes first in the file but has order key 1, so "mid" with key 0 sorts below it.
  // This makes file indexes and element indexes differ, which the references have to survive.
  FakeImage picture = FakeImage::Flat(2, 1, 0, 0, 0xFF0000FFu);
  // An alpha of 0x40 on one pixel shows later whether the mask takes its alpha from the picture.
  picture.SetPixel(1, 0, 0x400000FFu);
  // Hide and colour both name image 2. The alpha source names image 1 just when that image is
  // passed over, to give a reference with no element behind it.
  picture.SetLayerRecord(1, 1, "pic", 2, 2, passOverMiddle ? 1 : -1, 0);
  FakeImage middle = FakeImage::Flat(2, 1, 0, 0, 0xFFABCDEFu);
  middle.hasInfo = !passOverMiddle;
  middle.SetLayerRecord(0, 1, "mid", -1, -1, -1, 2);
  FakeImage colour = FakeImage::Flat(2, 1, 0, 0, 0xFF00FF00u);
  colour.SetLayerRecord(2, 1, "col", -1, -1, -1, 2);
  return {picture, middle, colour};
}

// The mask is an element of its own, placed directly above its picture, named after it and joined
// to it by group number 0. It carries code 0x1003, the one that "mul " gives in a blend record.
TEST_F(LayerImageFile, TrpColourReferenceMakesAGroupedMask) {
  reader.images = MaskedPicture(false);
  auto l = Load("mask.trp");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(Names(l.get()), (std::vector<std::string>{"mid", "pic", "picのWマスク", "col"}));
  QonZBSBitmap* pic = At(l.get(), 1);
  QonZBSBitmap* mask = At(l.get(), 2);
  // The mask must not also be stored as the picture's appendix image.
  EXPECT_EQ(pic->GetAppendixTccb(), nullptr);
  EXPECT_EQ(mask->GetRenderMode(), 2);
  EXPECT_EQ(mask->IsTransparent(), 1);
  EXPECT_EQ(SetCode(mask), 0x1003u);
  EXPECT_EQ(pic->GetGroupNo(), 0);
  EXPECT_EQ(mask->GetGroupNo(), 0);
  EXPECT_EQ(TccbPixel(mask->GetTccb(0), 0, 0), 0xFF00FF00u);
  // Colour comes from the referenced image and alpha from the picture: 0x00FF00 with 0x40 gives
  // 0x4000FF00.
  EXPECT_EQ(TccbPixel(mask->GetTccb(0), 1, 0), 0x4000FF00u);
  // The colour image stays in the layer as the top element, but the picture's hide reference turns
  // its display off.
  QonZBSBitmap* col = At(l.get(), 3);
  EXPECT_EQ(col->GetDisplayFlag(), 0);
  EXPECT_EQ(col->GetRenderMode(), 2);
}

TEST_F(LayerImageFile, PassedOverMiddleImageKeepsNamesAndMasksInPlace) {
  reader.images = MaskedPicture(true);
  auto l = Load("gap.trp");
  ASSERT_NE(l, nullptr);
  // The references name image 2, which is element 1 now; the reference to
  // the passed-over image 1 is invalid.
  EXPECT_EQ(Names(l.get()), (std::vector<std::string>{"pic", "picのWマスク", "col"}));
  EXPECT_EQ(TccbPixel(At(l.get(), 1)->GetTccb(0), 1, 0), 0x4000FF00u);
  // The alpha reference to the lost image has no effect, so the picture keeps its own 0x40.
  EXPECT_EQ(TccbPixel(At(l.get(), 0)->GetTccb(0), 1, 0), 0x400000FFu);
  EXPECT_EQ(At(l.get(), 2)->GetDisplayFlag(), 0);
}

// The ending of the name chooses the kind of object. Text, metafile and calendar go through the
// installed services, while a name without an ending goes to the image reader.
TEST_F(LayerImageFile, SingleObjectKinds) {
  InstallFakes();
  WriteFileBytes(P("t.txt"), {'h', 'i'});
  QonXTccbHost::SetReaderPrototype(&reader);
  auto load = [&](const std::string& name, bool convert = false) {
    return std::unique_ptr<QonZLayer>(LoadLayerImageFile(P(name).c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0,
                                                         nullptr, false, true, false, false, convert, nullptr));
  };
  auto text = load("t.txt");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->GetCount(), 1);
  EXPECT_EQ(text->GetElement(0)->GetObjectType(), 2);
  EXPECT_EQ(text->GetCurrentIndex(), 0);
  auto converted = load("t.txt", true);
  ASSERT_NE(converted, nullptr);
  // Conversion replaces the text object of type 2 by one of type 9, named after the file without
  // its folder.
  EXPECT_EQ(converted->GetElement(0)->GetObjectType(), 9);
  EXPECT_STREQ(converted->GetElement(0)->GetName(), "t.txt");
  auto wmf = load("m.wmf");
  ASSERT_NE(wmf, nullptr);
  EXPECT_EQ(static_cast<FakeDrawn*>(wmf->GetElement(0))->option, 10);
  auto calendar = load("c.BCI");
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->GetCount(), 2);
  EXPECT_EQ(calendar->GetCurrentIndex(), 1);
  // The loader hands its own two creation functions to the calendar service; their addresses are
  // compared to make sure that these very functions arrive.
  EXPECT_EQ(g_fakeLog.calendarFactory, &CreateLayerObjectByType);
  EXPECT_EQ(g_fakeLog.calendarTccb, &CreateTccbInDefaultSection);
  // A name without '.' through the reader: one bitmap named after the file.
  reader.images = {FakeImage::Flat(2, 2, 0, 0, 0xFF000000u)};
  auto plain = load("picture");
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->GetCount(), 1);
  EXPECT_STREQ(plain->GetElement(0)->GetName(), "picture");
  EXPECT_EQ(plain->GetElement(0)->GetRenderMode(), 3);
  EXPECT_EQ(plain->GetElement(0)->IsTransparent(), 1);
  EXPECT_EQ(plain->GetCurrentIndex(), 0);
  // The file t.txt is still there, so its null result comes from the missing services alone. These
  // kinds do not fall back to the image reader.
  SetDrawingObjectServices(nullptr);
  EXPECT_EQ(load("t.txt"), nullptr);
  EXPECT_EQ(load("m.emf"), nullptr);
  EXPECT_EQ(load("c.bci"), nullptr);
}

TEST_F(LayerImageFile, LayerStreamAndItsImage) {
  // A header chunk only: a layer without elements.
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(P("a.qlf").c_str()), 0);
  ASSERT_EQ(f.BeginChunk(QonZLayer::kChunkHeader, 0), 0);
  // The header is zeroed and its first seven 32-bit fields are filled. The fifth, 5, is the one
  // that GetLayerValue gives back.
  uint8_t header[QonZLayer::kHeaderSize] = {};
  const int32_t fields[7] = {1, 0, 0, -2, 5, 1000, 0};
  std::memcpy(header, fields, sizeof fields);
  ASSERT_EQ(f.WriteData(header, sizeof header), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.CloseFile(), 0);
  const int32_t before = sec->GetCount();
  // Reading with and without the image must end the same way for a stream that holds none.
  for (bool readImage : {false, true}) {
    std::unique_ptr<QonZLayer> l(LoadLayerImageFile(P("a.qlf").c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0,
                                                    nullptr, readImage, false, false, false, false, nullptr));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetCount(), 0);
    EXPECT_EQ(l->GetLayerValue(), 5);
    // The stream has no image: an empty layer image is dropped.
    EXPECT_EQ(l->GetLayerImage(), nullptr);
    // The count is taken while the layer is still alive, so a tile image kept anywhere in it would
    // show here.
    EXPECT_EQ(sec->GetCount(), before);
  }
  // A file that does not exist gives null even when the image is asked for, and again leaves no
  // tile image in the section.
  EXPECT_EQ(LoadLayerImageFile(P("none.baf").c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, true, false,
                               false, false, false, nullptr),
            nullptr);
  EXPECT_EQ(sec->GetCount(), before);
}

TEST_F(LayerImageFile, SmallImagesOfFoundFilesFirst) {
  InstallFakes();
  QonZLayer layer;
  auto add = [&](const char* name, const char* link, bool available = true) {
    QonZBSBase* o = CreateBSImageLayer(nullptr);
    o->SetName(name);
    static_cast<FakeImageObject*>(o)->primary->link = link;
    static_cast<FakeImageObject*>(o)->primary->available = available;
    layer.InsertElement(o, -2, nullptr, nullptr, false, 0);
  };
  // Elements a and c share a link, d has an empty one and the image of e is not available, so only
  // two links are left to look up for five elements.
  add("a", "/x/one.jpg");
  add("b", "/x/two.jpg");
  add("c", "/x/one.jpg");
  add("d", "");
  add("e", "/x/three.jpg", false);
  g_fakeLog.existing = {"/x/two.jpg"};
  RequestSmallImages(&layer);
  // The list reads in three runs: b alone, whose link exists; then link by link, a and c for
  // one.jpg and b for two.jpg; then all five in layer order. An element can therefore be asked for
  // several times, and d and e appear in the last run only.
  EXPECT_EQ(g_fakeLog.smallImages,
            (std::vector<std::string>{"b/160/11", "a/160/11", "c/160/11", "b/160/11", "a/160/11", "b/160/11",
                                      "c/160/11", "d/160/11", "e/160/11"}));
  // Each distinct link looked up once, for reading only.
  EXPECT_EQ(g_fakeLog.located, (std::vector<std::pair<std::string, int32_t>>{{"/x/one.jpg", 0}, {"/x/two.jpg", 0}}));
  // Each descriptor taken during the requests must have been given back.
  EXPECT_EQ(g_fakeLog.liveDescriptors, 0);
}

}  // namespace
