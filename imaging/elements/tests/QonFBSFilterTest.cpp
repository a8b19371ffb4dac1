// Tests of QonFBSFilter: the drawing object of a layer that applies one effect
// filter to whatever the layer shows under its rectangle.
#include "imaging/elements/QonFBSFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "imaging/elements/QonFBSImage.h"
#include "imaging/elements/ImagingServices.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonXImageElement.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "imaging/elements/tests/ElementTestElement.h"
#include "imaging/elements/tests/LayerTestObjects.h"
#include "imaging/elements/tests/ElementsTestSupport.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFBaseParamClass.h"
#include "imaging/filters/QonFSharp.h"
#include "imaging/filters/RenderingResults.h"

namespace {

// A class whose filter cannot be made: every run of it fails.
class BrokenClass : public QonFBaseParamClass {
public:
  int32_t GetFilterId() const override { return 77; }
  QonFBase* CreateFilter() override { return nullptr; }
  int32_t GetParamSize() const override { return 4; }
  // SetFilterParamClass keeps a copy of the class it is given, so the clone has to be a
  // BrokenClass as well; a clone of a working class would let the filter run.
  QonFBaseParamClass* Clone() override { return new BrokenClass(); }
};

// Puts the class made for id into a unique_ptr. Tests pass Class(...).get() straight into a
// setter; the class then dies at the end of that statement, which works because the setter takes
// its own copy.
std::unique_ptr<QonFBaseParamClass> Class(int32_t id) {
  return std::unique_ptr<QonFBaseParamClass>(CreateFilterParamClass(id, nullptr));
}

// A sharpen whose radius grows with the picture (a wide area of effect).
std::unique_ptr<QonFBaseParamClass> WideSharpen() {
  // The parameters are read first and written back with one field changed, so the other fields
  // keep the values the class starts with. The checks are EXPECT and not ASSERT because ASSERT
  // can't be used in a function that returns a value.
  auto c = Class(kFilterIdSharp);
  SharpParam p{};
  EXPECT_EQ(c->GetParam(&p), 0);
  p.radiusFactor = 2000;
  EXPECT_EQ(c->SetParam(&p), 0);
  return c;
}

}  // namespace

// Holds one layer and one result list per test. Push and Filter build the layer from the bottom
// up, Render collects results from a chosen object downwards, and Composed turns the collected
// results into pixels. The layer owns the objects, so tests keep plain pointers and delete nothing
// they pushed.
class QonFBSFilterTest : public ElementFileTest {
protected:
  void TearDown() override {
    // The results go first because their records point at pictures that the layer's objects hold.
    // The objects go next, from the top down, and the base fixture is torn down only after both
    // lists are empty.
    ClearRenderingResults(&results);
    while (layer.GetCount() > 0) delete layer.RemoveAt(layer.GetCount() - 1);
    ElementFileTest::TearDown();
  }
  // Puts the object on top of the layer.
  template <class T>
  T* Push(T* object) {
    // The tail of the list is the top of the layer. Render is given no layer, so the owning list
    // set here is what lets an object reach the ones beneath it.
    layer.AddTail(object);
    object->SetOwningList(&layer);
    return object;
  }
  // Pushes a filter with its rectangle in place and then its class. c may be null, which leaves
  // the filter without an effect, and it may be a temporary, since the object copies it.
  QonFBSFilter* Filter(const QonZRect& rect, QonFBaseParamClass* c) {
    auto* f = Push(new QonFBSFilter(New()));
    f->SetFilterRect(rect);
    f->SetFilterParamClass(c);
    return f;
  }
  // Adds to results without clearing them, so several calls can build up one pass; the test that
  // renders in pieces depends on this. The cast is needed because Render takes a non-const pointer
  // while the fixture's scale is const.
  int16_t Render(QonZBSBase* top, const QonZRect& rect) {
    return top->Render(&results, rect, const_cast<QonZScaleOffset*>(&one), 1);
  }
  // The results composed into a new picture, read over rect; the results
  // are cleared.
  std::vector<uint8_t> Composed(const QonZRect& rect) {
    // Call this before EndRender: the results refer to the filter's own picture, and EndRender
    // gives that picture up. Clearing the results here lets the next Render start from an empty
    // list.
    QonZTccb* t = New();
    EXPECT_EQ(RenderResultList(t, &results, false, 1), 0);
    ClearRenderingResults(&results);
    std::vector<uint8_t> px = Pixels(t, rect);
    Drop(t);
    return px;
  }

  // Index 0 is the bottom object and the last index is the top one.
  QonZList layer;
  QonZList results;
  // Default-constructed, which stands for scale 1 without an offset, so layer and destination
  // coordinates are the same.
  const QonZScaleOffset one;
};

// Covers two ways of having no effect: no class on a visible object, then a class on a hidden one.
// Either way the filter must pass the request on and add nothing of its own.
TEST_F(QonFBSFilterTest, WithoutAClassOrHiddenItIsTransparent) {
  auto* below = Push(new Recorder());
  QonFBSFilter* f = Filter(QonZRect(10, 10, 50, 50), nullptr);
  EXPECT_EQ(f->GetObjectType(), 3);
  auto sharpen = Class(kFilterIdSharp);
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    // The first pass has a null class with display flag 1, the second has the sharpen with display
    // flag 0, so each pass has exactly one reason to be transparent.
    f->SetFilterParamClass(hidden ? sharpen.get() : nullptr);
    f->SetDisplayFlag(hidden ? 0 : 1);
    below->requests.clear();
    ASSERT_EQ(Render(f, QonZRect(0, 0, 60, 60)), 0);
    ASSERT_EQ(below->requests.size(), 1u);
    // The request arrives uncut although the filter's rectangle is only 10..50. Had the filter
    // taken part, it would have split 0..60 into its own rectangle and bands around it.
    EXPECT_TRUE(Same(below->requests[0], QonZRect(0, 0, 60, 60)));
    ASSERT_EQ(results.GetCount(), 1);
    // Type 0 shows that the record comes from the object below; a record of the filter itself
    // carries type 3.
    EXPECT_EQ(static_cast<QonZBSRenderingResultElement*>(results.GetAt(0))->types[0], 0);
    ClearRenderingResults(&results);
    EXPECT_EQ(f->GetFilteredTccb(), nullptr);
  }
}

// Changing the class of a clone must leave the original alone. The mono class passed in is a
// temporary and is gone by the next line, so the later read also shows that the filter kept a
// copy.
TEST_F(QonFBSFilterTest, AClonesClassIsItsOwn) {
  QonFBSFilter* f = Filter(QonZRect(1, 2, 3, 4), Class(kFilterIdMono).get());
  // The clone isn't pushed on the layer, so this pointer is its only owner.
  std::unique_ptr<QonZBSBase> c(f->Clone());
  auto* copy = dynamic_cast<QonFBSFilter*>(c.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Same(copy->GetFilterRect(), QonZRect(1, 2, 3, 4)));
  copy->SetFilterParamClass(Class(kFilterIdSepia2).get());
  // GetFilterParamClass hands out a new class that the caller must delete, hence the unique_ptr
  // around each call in these tests.
  std::unique_ptr<QonFBaseParamClass> mine(f->GetFilterParamClass());
  std::unique_ptr<QonFBaseParamClass> theirs(copy->GetFilterParamClass());
  EXPECT_EQ(mine->GetFilterId(), kFilterIdMono);
  EXPECT_EQ(theirs->GetFilterId(), kFilterIdSepia2);
}

// The offset moves the 128 x 128 rectangle to 30..158, and the request cuts it to X = 30..100 on
// both axes. X and its two bands cover the request exactly once: 70 * 70 + 100 * 30 + 30 * 70 =
// 10000 = 100 * 100. There is no right or bottom band because the rectangle runs past the request
// there.
TEST_F(QonFBSFilterTest, AHalfInsideRequestGivesOneFilteredElementAndBands) {
  auto* below = Push(new Recorder());
  QonFBSFilter* f = Filter(QonZRect(0, 0, 128, 128), Class(kFilterIdMono).get());
  QonZScaleOffset at;
  at.SetXY(1.0, 30, 30);
  f->SetPlacement(at, nullptr);
  ASSERT_EQ(Render(f, QonZRect(0, 0, 100, 100)), 0);
  // A point filter needs no widening: X itself, then the top and left bands.
  const QonZRect want[] = {{30, 30, 100, 100}, {0, 0, 100, 30}, {0, 30, 30, 100}};
  ASSERT_EQ(below->requests.size(), 3u);
  // The order counts too: X is asked for first, since the filter needs those pixels as its source,
  // and the bands follow.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(below->requests[size_t(i)], want[i])) << i;
  ASSERT_EQ(results.GetCount(), 3);
  auto* own = static_cast<QonZBSRenderingResultElement*>(results.GetAt(0));
  EXPECT_TRUE(Same(own->rect, QonZRect(30, 30, 100, 100)));
  EXPECT_EQ(own->count, 1);
  EXPECT_EQ(own->types[0], 3);
  ASSERT_NE(f->GetFilteredTccb(), nullptr);
  // The result refers to the filter's picture instead of a copy, so that picture has to live until
  // the results have been used. That's why the results are cleared before EndRender below.
  EXPECT_EQ(own->images[0], f->GetFilteredTccb());
  ClearRenderingResults(&results);
  f->EndRender();
  EXPECT_EQ(f->GetFilteredTccb(), nullptr);
}

// Checks the filter's arithmetic and its edges against an independent calculation. For the pixel
// (8, 4) the pattern gives 8 * 7919 + 4 * 104729 + 13 = 482281, so B = 233, G = 91, R = 7, and the
// grey value is (233 + 546 + 21 + 9) / 10 = 80.
TEST_F(QonFBSFilterTest, InsideThePixelsAreTheFilterOfWhatLiesBelow) {
  // A picture below, monochrome above; python computes the grey values of
  // the pattern ((B + 6 G + 3 R + 9) / 10 on 8-bit samples).
  Push(new QonFBSBitmap(Pattern(40, 24)));
  QonFBSFilter* f = Filter(QonZRect(8, 4, 32, 20), Class(kFilterIdMono).get());
  ASSERT_EQ(Render(f, QonZRect(0, 0, 40, 24)), 0);
  const std::vector<uint8_t> got = Composed(QonZRect(0, 0, 40, 24));
  f->EndRender();
  // The mask uses >= on the left and top and < on the right and bottom, as the rectangles do:
  // column 8 is grey and column 32 isn't. The loop runs over three channels, so the fourth stays
  // 255.
  const std::string script =
      "import numpy as np\n"
      "y,x=np.mgrid[0:24,0:40].astype(np.int64)\n"
      "v=(x*7919+y*104729+13)&0xFFFFFF\n"
      "b,g,r=v&255,(v>>8)&255,(v>>16)&255\n"
      "px=np.stack([b,g,r,np.full_like(b,255)],-1)\n"
      "grey=(b+6*g+3*r+9)//10\n"
      "m=(x>=8)&(x<32)&(y>=4)&(y<20)\n"
      "for c in range(3): px[...,c]=np.where(m,grey,px[...,c])\n"
      "print(px.astype(np.uint8).tobytes().hex())\n";
  // Python's print ends with a newline, which has to be stripped before the text can equal the hex
  // string.
  std::string out;
  ASSERT_TRUE(elementstest::RunCommand(elementstest::Python() + " -c " + elementstest::Quote(script), &out))
      << QON_TEST_PYTHON " with numpy";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  EXPECT_EQ(elementstest::Hex(got), out);
}

// Compares three ways to the same pixels: one filter run over the finished picture, one rendering
// through the layer, and one pass of four renderings. The sharpen reads neighbouring pixels, so a
// piece filtered without its surroundings would differ along its edges.
TEST_F(QonFBSFilterTest, ASharpenRenderedInPiecesEqualsOneRenderingAndTheFilterOfThePictureBelow) {
  const QonZRect d(0, 0, 64, 48);
  Push(new QonFBSBitmap(Pattern(64, 48)));
  auto sharpen = WideSharpen();
  QonFBSFilter* f = Filter(d, sharpen.get());
  // What lies below, composed over the filter's rectangle and filtered once.
  QonZTccb* below = New();
  {
    QonZList under;
    // Rendering starts at object 0, under the filter, so the reference picture holds only the
    // bitmap.
    ASSERT_EQ(static_cast<QonZBSBase*>(layer.GetAt(0))->Render(&under, d, nullptr, 1), 0);
    ASSERT_EQ(RenderResultList(below, &under, false, 1), 0);
    ClearRenderingResults(&under);
  }
  // Kept from before the filter runs. If the sharpen changed nothing, the comparisons further down
  // would hold even for a filter that did no work.
  const std::vector<uint8_t> unfiltered = Pixels(below, d);
  ASSERT_EQ(ApplyFilterParamClass(below, sharpen.get(), nullptr, nullptr, nullptr, 1, nullptr, 0), 0);
  const std::vector<uint8_t> want = Pixels(below, d);
  Drop(below);
  ASSERT_NE(want, unfiltered) << "the sharpen changes the picture";

  ASSERT_EQ(Render(f, d), 0);
  const std::vector<uint8_t> whole = Composed(d);
  // Ends the first pass, so the pieces below are worked out anew and not taken from the picture
  // already filtered.
  f->EndRender();
  EXPECT_EQ(whole, want);

  // Four pieces in one pass: each piece's widened work overlaps the pieces
  // drawn before it.
  for (const QonZRect& piece : {QonZRect(0, 0, 29, 21), QonZRect(29, 0, 64, 21), QonZRect(0, 21, 29, 48),
                                QonZRect(29, 21, 64, 48)})
    ASSERT_EQ(Render(f, piece), 0);
  // The four pieces tile the 64 x 48 rectangle without gap or overlap: 609 + 735 + 783 + 945 =
  // 3072 pixels. EndRender isn't called between them, so they share one pass and all their results
  // are composed together here.
  const std::vector<uint8_t> pieces = Composed(d);
  f->EndRender();
  EXPECT_EQ(pieces, whole);

  // Filtering each piece on its own over the picture (no widening) would
  // have shown seams: the check above sees them.
  QonZTccb* naive = New();
  {
    QonZList under;
    static_cast<QonZBSBase*>(layer.GetAt(0))->Render(&under, d, nullptr, 1);
    ASSERT_EQ(RenderResultList(naive, &under, false, 1), 0);
    ClearRenderingResults(&under);
  }
  for (const QonZRect& piece : {QonZRect(0, 0, 29, 48), QonZRect(29, 0, 64, 48)})
    ASSERT_EQ(ApplyFilterParamClass(naive, sharpen.get(), &piece, nullptr, nullptr, 1, nullptr, 0), 0);
  // The two strips are filtered in place and meet at x = 29. This inequality proves that the
  // chosen radius and pattern do make a seam visible.
  EXPECT_NE(Pixels(naive, d), want);
  Drop(naive);
}

// When the filter can't produce a picture, rendering still succeeds and the area appears
// unfiltered instead of staying empty. One row gives the object no picture to work with, the other
// a class that creates no filter.
TEST_F(QonFBSFilterTest, WithoutAPictureOrAFilterRunXShowsWhatLiesBelowUnfiltered) {
  struct Case {
    const char* what;
    bool template_;
    bool broken;
  } cases[] = {{"no template picture", false, false}, {"the filter cannot be made", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* below = Push(new Recorder());
    auto* f = Push(new QonFBSFilter(c.template_ ? New() : nullptr));
    f->SetFilterRect(QonZRect(10, 0, 30, 20));
    BrokenClass broken;
    // The cast gives both arms of the conditional one pointer type. The mono temporary lives until
    // the end of this statement, long enough to be copied.
    f->SetFilterParamClass(c.broken ? static_cast<QonFBaseParamClass*>(&broken) : Class(kFilterIdMono).get());
    EXPECT_EQ(Render(f, QonZRect(0, 0, 40, 20)), 0);
    // X is handed to the objects below as it stands; the bands as always.
    const QonZRect x(10, 0, 30, 20);
    ASSERT_FALSE(below->requests.empty());
    // X spans the full height of the request, so only side bands remain: 0..10 on the left and
    // 30..40 on the right, the right one asked for last.
    EXPECT_TRUE(Same(below->requests.back(), QonZRect(30, 0, 40, 20)));
    bool xWentDown = false;
    for (const QonZRect& r : below->requests) {
      // A request for the whole rectangle would mean that the filter had treated itself as
      // transparent, which is a different path from falling back on X alone.
      EXPECT_FALSE(Same(r, QonZRect(0, 0, 40, 20)));
      xWentDown = xWentDown || Same(r, x);
    }
    EXPECT_TRUE(xWentDown);
    // A result over X that carries a picture could only come from the filter, because the recorder
    // below supplies none.
    bool filteredResult = false;
    for (int i = 0; i < results.GetCount(); ++i) {
      auto* e = static_cast<QonZBSRenderingResultElement*>(results.GetAt(i));
      filteredResult = filteredResult || (Same(e->rect, x) && e->images[0] != nullptr);
    }
    EXPECT_FALSE(filteredResult) << "no filtered picture stands for X";
    f->EndRender();
    ClearRenderingResults(&results);
    while (layer.GetCount() > 0) delete layer.RemoveAt(layer.GetCount() - 1);
  }
}

// ---- records ----

namespace {

// Words of the chunk data at a byte offset, read by python's struct module.
std::vector<long> PythonWords(const std::vector<uint8_t>& data, const std::string& bin, long at, int words) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Python opens it.
  std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
  std::string out;
  const std::string script = "import struct,sys; d=open(sys.argv[1],'rb').read(); "
                             "print(len(d), *struct.unpack_from('<" + std::to_string(words) + "I', d, " +
                             std::to_string(at) + "))";
  std::vector<long> v;
  if (!elementstest::RunCommand(
          elementstest::Python() + " -c " + elementstest::Quote(script) + " " + elementstest::Quote(bin), &out))
    return v;
  std::istringstream in(out);
  long x;
  while (in >> x) v.push_back(x);
  return v;
}

void Seed(const char* name, const std::vector<uint8_t>& bytes) {
  // QON_SEED_FOLDER=<folder>: the record becomes a seed of the fuzz target.
  if (const char* seeds = std::getenv("QON_SEED_FOLDER"))
    std::ofstream(std::string(seeds) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

}  // namespace

// Adds the way to a record and back: Written gives the bare chunk bytes, which a test can inspect
// or damage, and ReadInto wraps such bytes in a container again and reads them.
class QonFBSFilterRecord : public QonFBSFilterTest {
protected:
  std::vector<uint8_t> Written(QonFBSFilter* f) {
    const std::string path = P("filter.rec");
    EXPECT_EQ(elementstest::WriteRecord(path, [&](QonZFileFormat* s) { return f->WriteFilterTo(s, 0, 0, 0, 0); }),
              0);
    return elementstest::ChunkData(path);
  }
  // Returns the status unchecked, because the damage tests expect it to be an error.
  int16_t ReadInto(QonFBSFilter* f, const std::vector<uint8_t>& data) {
    const std::string path = P("read.rec");
    elementstest::WriteRawContainer(path, data);
    return elementstest::ReadRecord(path, [&](QonZFileFormat* s) { return f->ReadFilterFrom(s, 0, 0); });
  }
  // The chunk sequence of a layer stream: header, the image (type 11) and
  // the filter (type 8).
  static void WriteLayerFile(const std::string& path, QonFBSImage* image, QonFBSFilter* filter) {
    // The ASSERT macros return from this function only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(QonZLayer::kChunkHeader, 0), 0);
    uint8_t header[QonZLayer::kHeaderSize] = {};
    // Seven words fill the first 28 bytes of the header; the remaining bytes stay zero.
    const int32_t fields[7] = {1, 0, 0, -2, 0, 1000, 2};
    for (int i = 0; i < 7; ++i) QonZFileFormat::PutUInt32(header + 4 * i, uint32_t(fields[i]));
    ASSERT_EQ(f.WriteData(header, sizeof header), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    // Chunk types are not object types: an image is stored as 11 but reports 10 from
    // GetObjectType, and a filter is stored as 8 but reports 3. The order of the chunks decides
    // the index after loading, image 0 and filter 1.
    ASSERT_EQ(f.BeginChunk(11, 0), 0);
    ASSERT_EQ(image->WriteTo(&f, 0, 0, 0, 0, false), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.BeginChunk(8, 0), 0);
    ASSERT_EQ(filter->WriteTo(&f, 0, 0, 0, 0, false), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
  }
};

// The head is seven words, 28 bytes: version, head size, offset of the class record, and four
// zeros. The bitmap part lies between the head and the class, so the class offset must exceed 28
// plus the size of the base record.
TEST_F(QonFBSFilterRecord, TheHeadTheBitmapPartAndTheClassReadBack) {
  auto sharpen = WideSharpen();
  QonFBSFilter a(Pattern(8, 4));
  a.SetFilterRect(QonZRect(1, 2, 30, 40));
  a.SetFilterParamClass(sharpen.get());
  const std::vector<uint8_t> data = Written(&a);
  Seed("filter-sharpen", data);
  const std::vector<long> w = PythonWords(data, P("filter.bin"), 0, 7);
  ASSERT_EQ(w.size(), 8u) << QON_TEST_PYTHON " reads the head";
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[2], 28);
  EXPECT_GT(w[3], 28 + QonZBSBase::kRecordSize);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(w[size_t(i)], 0);
  // Follows the offset from the head to the class record, which opens with a version and a 28-byte
  // header of its own, followed by the filter id.
  const std::vector<long> outer = PythonWords(data, P("filter.bin"), w[3], 3);
  ASSERT_EQ(outer.size(), 4u);
  EXPECT_EQ(outer[1], 1);
  EXPECT_EQ(outer[2], 28);
  EXPECT_EQ(outer[3], kFilterIdSharp);

  QonFBSFilter b(New());
  ASSERT_EQ(ReadInto(&b, data), 0);
  std::unique_ptr<QonFBaseParamClass> c(b.GetFilterParamClass());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsEqual(sharpen.get()));
  QonZRect r;
  // The object was built on another picture, so the 8 x 4 rectangle shows that reading replaced
  // it.
  b.GetTccb(-1)->GetRect(&r);
  EXPECT_TRUE(Same(r, QonZRect(0, 0, 8, 4))) << "the bitmap part";

  // Without a class: offset 0, and a class held before is dropped.
  QonFBSFilter none(Pattern(8, 4));
  const std::vector<uint8_t> bare = Written(&none);
  Seed("filter-no-class", bare);
  EXPECT_EQ(PythonWords(bare, P("bare.bin"), 0, 3).back(), 0);
  // Reads into the object that still holds the sharpen from before; a fresh object would have no
  // class either way and prove nothing.
  ASSERT_EQ(ReadInto(&b, bare), 0);
  EXPECT_EQ(std::unique_ptr<QonFBaseParamClass>(b.GetFilterParamClass()), nullptr);
}

TEST_F(QonFBSFilterRecord, CorruptedAndTruncatedRecordsAnswerAStatus) {
  QonFBSFilter a(Pattern(8, 4));
  a.SetFilterParamClass(Class(kFilterIdMono).get());
  const std::vector<uint8_t> good = Written(&a);
  // Puts the class offset together from bytes 8 to 11, lowest byte first, so that the rows below
  // can aim at the class wherever it starts.
  const uint32_t classAt = uint32_t(good[8]) | uint32_t(good[9]) << 8 | uint32_t(good[10]) << 16 | uint32_t(good[11]) << 24;
  ASSERT_GT(classAt, 28u);
  // A row overwrites one word at a byte offset, or cuts the record to a length. The cut rows write
  // 1 over the version, which is 1 already, so the cut is their only damage. The filter id is the
  // third word of the class record, hence classAt + 8.
  const elementstest::RecordDamage cases[] = {
      {"version 2", 0, 2, 0, -10708},
      {"header size inside the head", 4, 12, 0, -10707},
      {"header size past the end", 4, 0x7FFFFFF0u, 0, -10707},
      {"class inside the head", 8, 16, 0, -10707},
      {"class past the end", 8, uint32_t(good.size() + 4), 0, -10707},
      {"a filter id no class has", classAt + 8, 4321, 0, static_cast<int16_t>(0xFFFF)},
      {"cut inside the head", 0, 1, 20, 1},
      {"cut inside the bitmap part", 0, 1, 200, 1},
      {"cut inside the class", 0, 1, classAt + 40, static_cast<int16_t>(0xFFFF)},
  };
  for (const elementstest::RecordDamage& c : cases) {
    SCOPED_TRACE(c.what);
    QonFBSFilter b(New());
    // The object starts with a class, so a null class afterwards means that the failed read
    // dropped it.
    b.SetFilterParamClass(Class(kFilterIdSepia2).get());
    elementstest::ExpectDamageStatus(ReadInto(&b, elementstest::Damaged(good, c)), c);
    if (c.want == static_cast<int16_t>(0xFFFF)) {
      EXPECT_EQ(std::unique_ptr<QonFBaseParamClass>(b.GetFilterParamClass()), nullptr) << "no class is kept";
    }
  }
}

namespace {

// A link body over a ".qif" file.
QonFImageBody* LinkTo(const std::string& path, bool main) {
  auto* b = new QonXImageBodyLink();
  QonFImageLinkDescriptor d;
  d.SetPath(path.c_str(), false);
  b->SetLink(&d, true, true);
  b->m_MainFlag = main ? 1 : 0;
  return b;
}

// Answers an empty string if there is no element, no link body, no descriptor or no path, so a
// failed load shows up as an unequal path and not as a crash.
std::string LinkPath(QonFImageElement* e) {
  auto* link = e ? dynamic_cast<QonFImageBodyLink*>(e->GetBodyAt(0)) : nullptr;
  QonFImageLinkDescriptor d;
  if (!link || link->GetSourceDescriptor(&d) != 0) return "";
  const char* p = d.GetPath(0);
  return p ? p : "";
}

}  // namespace

TEST_F(QonFBSFilterRecord, ALayerFileKeepsItsImageAndFilterObjects) {
  // The services are global. They are saved here and put back right after loading, ahead of the
  // assertions, so a failing check can't leave them changed for later tests.
  const DrawingObjectServices saved = GetDrawingObjectServices();
  QonFInstallLayerImageServices([]() -> QonFImageElement* { return new TestElement(); });
  WriteQif(P("a.qif"), 16, 8);
  WriteQif(P("b.qif"), 8, 4);
  QonFBSImage image;
  auto* main = new TestElement();
  ASSERT_EQ(main->InsertBody(LinkTo(P("a.qif"), true), -1), 0);
  ASSERT_EQ(image.SetImageElement(main, 1), 0);
  auto* trim = new TestElement();
  ASSERT_EQ(trim->InsertBody(LinkTo(P("b.qif"), true), -1), 0);
  ASSERT_EQ(image.SetTrimmingElement(trim, 1), 0);
  ASSERT_EQ(image.SetImageAngle(90.0), 0);
  QonZScaleOffset place;
  place.SetXY(1.0, 2, 1);
  image.SetTrimmingPlacement(&place);
  QonZArea area;
  area.SetRect(QonZRectD(1, 1, 7, 12));
  image.SetTrimmingArea(&area, 0);
  auto sharpen = WideSharpen();
  QonFBSFilter filter(New());
  filter.SetFilterParamClass(sharpen.get());
  QonZScaleOffset at;
  at.SetXY(0.5, 5, 6);
  filter.SetPlacement(at, nullptr);

  const std::string path = P("layer.qlf");
  ASSERT_NO_FATAL_FAILURE(WriteLayerFile(path, &image, &filter));
  std::unique_ptr<QonZLayer> l(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                                                  false, false, false, false, false, nullptr));
  SetDrawingObjectServices(&saved);
  QonZInstallCallHook(nullptr);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->GetCount(), 2);
  auto* im = dynamic_cast<QonFBSImage*>(l->GetElement(0));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(LinkPath(im->GetImageElement()), P("a.qif"));
  EXPECT_EQ(LinkPath(im->GetTrimmingElement()), P("b.qif"));
  EXPECT_EQ(im->GetImageAngle(), 90.0);
  // Placements are compared through operator!=, so equality is written as a false inequality here
  // and further down.
  EXPECT_FALSE(im->GetTrimmingPlacement() != place);
  ASSERT_NE(im->GetTrimmingArea(), nullptr);
  const QonZRectD r = im->GetTrimmingArea()->GetBounds();
  EXPECT_EQ(r.x1, 1);
  EXPECT_EQ(r.y2, 12);
  auto* fi = dynamic_cast<QonFBSFilter*>(l->GetElement(1));
  ASSERT_NE(fi, nullptr);
  // The record holds no rectangle: the placement of the base part places it.
  QonZScaleOffset back;
  fi->GetPlacement(&back, nullptr);
  EXPECT_FALSE(back != at);
  std::unique_ptr<QonFBaseParamClass> c(fi->GetFilterParamClass());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsEqual(sharpen.get()));
}

// Loads one file twice, before and after the imaging services are installed, to show that the
// installation is what makes image and filter objects appear.
TEST_F(QonFBSFilterRecord, TheImagingStartUpLoadsLayerFilesIntoApplicationElements) {
  WriteQif(P("a.qif"), 16, 8);
  QonFBSImage image;
  auto* main = new TestElement();
  ASSERT_EQ(main->InsertBody(LinkTo(P("a.qif"), true), -1), 0);
  ASSERT_EQ(image.SetImageElement(main, 1), 0);
  QonZScaleOffset at;
  at.SetXY(0.5, 5, 6);
  ASSERT_EQ(image.SetPlacement(at, nullptr), 0);
  // The crop is given in layer coordinates: x 5..8 is x 0..6 of the image.
  QonZArea area;
  // With scale 0.5 and offset (5, 6) the vertical range becomes (6 - 6) / 0.5 = 0 to (10 - 6) /
  // 0.5 = 8. The last argument 1 below marks the area as given in layer coordinates; 0 would take
  // it as the image's own.
  area.SetRect(QonZRectD(5, 6, 8, 10));
  image.SetTrimmingArea(&area, 1);
  QonFBSFilter filter(New());
  auto sharpen = WideSharpen();
  filter.SetFilterParamClass(sharpen.get());
  const std::string path = P("startup.qlf");
  ASSERT_NO_FATAL_FAILURE(WriteLayerFile(path, &image, &filter));
  auto load = [&] {
    return std::unique_ptr<QonZLayer>(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0,
                                                         nullptr, false, false, false, false, false, nullptr));
  };
  const DrawingObjectServices saved = GetDrawingObjectServices();
  {
    std::unique_ptr<QonZLayer> before = load();
    ASSERT_NE(before, nullptr);
    for (int32_t i = 0; i < before->GetCount(); ++i) {
      EXPECT_EQ(dynamic_cast<QonFBSImage*>(before->GetElement(i)), nullptr) << "no image objects before it";
      EXPECT_EQ(dynamic_cast<QonFBSFilter*>(before->GetElement(i)), nullptr) << "no filter objects before it";
    }
  }
  QonFInstallImagingServices();
  std::unique_ptr<QonZLayer> l = load();
  // The hook has to be called while it is still installed, two lines before it is removed. The
  // object it returns belongs to the caller and is deleted after the type check.
  QonZObject* hooked = QonZCallHook(QonZArea::kClassCode);
  SetDrawingObjectServices(&saved);
  QonZInstallCallHook(nullptr);
  EXPECT_NE(dynamic_cast<QonZArea*>(hooked), nullptr) << "the area hook is installed";
  delete hooked;
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->GetCount(), 2);
  auto* im = dynamic_cast<QonFBSImage*>(l->GetElement(0));
  ASSERT_NE(im, nullptr);
  EXPECT_NE(dynamic_cast<QonXImageElement*>(im->GetImageElement()), nullptr) << "the application's element";
  EXPECT_NE(dynamic_cast<QonXImageElement*>(im->GetTrimmingElement()), nullptr);
  EXPECT_EQ(LinkPath(im->GetImageElement()), P("a.qif"));
  ASSERT_NE(im->GetTrimmingArea(), nullptr);
  const QonZRectD want = image.GetTrimmingArea()->GetBounds();
  const QonZRectD got = im->GetTrimmingArea()->GetBounds();
  EXPECT_NEAR(want.x1, 0, 1e-9);
  EXPECT_NEAR(want.x2, 6, 1e-9);
  EXPECT_NEAR(got.x1, want.x1, 1e-9);
  EXPECT_NEAR(got.y1, want.y1, 1e-9);
  EXPECT_NEAR(got.x2, want.x2, 1e-9);
  EXPECT_NEAR(got.y2, want.y2, 1e-9);
  // The loaded object crops its picture as the saved one does.
  image.MakeUpTccb(1, nullptr);
  im->MakeUpTccb(1, nullptr);
  ASSERT_NE(image.GetMadeUpTccb(), nullptr);
  ASSERT_NE(im->GetMadeUpTccb(), nullptr);
  QonZRect r1, r2;
  // Both objects read the same linked file, one through the test's element and one through the
  // application's. The area of 0..6 by 0..8 gives a 6 x 8 picture in both, and the pixels must
  // match as well.
  const std::vector<uint8_t> p1 = All(image.GetMadeUpTccb(), &r1);
  const std::vector<uint8_t> p2 = All(im->GetMadeUpTccb(), &r2);
  EXPECT_TRUE(Same(r1, QonZRect(0, 0, 6, 8)));
  EXPECT_TRUE(Same(r2, r1));
  EXPECT_EQ(p2, p1);
  auto* fi = dynamic_cast<QonFBSFilter*>(l->GetElement(1));
  ASSERT_NE(fi, nullptr);
  std::unique_ptr<QonFBaseParamClass> c(fi->GetFilterParamClass());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsEqual(sharpen.get()));
}
