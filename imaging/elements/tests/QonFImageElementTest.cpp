// Image elements: settings, the body search with its creation of thumbnail
// and cache bodies on an injected clock, the record against the Python
// reader, and the pixels of filters, mirrors and turns against
// ApplyFilterParamList, ImageMagick and RotateTccb.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "imaging/elements/QonFImageBodyInline.h"
#include "imaging/elements/RotateTccb.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "imaging/elements/tests/ElementTestElement.h"
#include "imaging/elements/tests/ElementsTestSupport.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFBaseParamClass.h"
#include "platform/tests/RequiredTool.h"

using namespace elementstest;

namespace {

// With kAll and 0 as the two bounds the search returns the widest match, with 0 and kAll the
// narrowest. Both uses occur below.
constexpr int32_t kAll = 0x7FFFFFFF;

// The helpers in the public part are called from the case tables, whose functions get the fixture
// by reference and could not reach protected members that way.
class QonFImageElementTest : public ElementFileTest {
public:
  // A link body over a w x h ".qif" at name, with the main flag when asked.
  QonXImageBodyLink* LinkBody(const std::string& name, int32_t w, int32_t h, bool main) {
    // The file has to exist before SetLink, which measures it at once because both refresh flags
    // are set.
    WriteQif(P(name), w, h);
    auto* b = new QonXImageBodyLink();
    QonFImageLinkDescriptor d;
    d.SetPath(P(name).c_str(), false);
    b->SetLink(&d, true, true);
    b->m_MainFlag = main ? 1 : 0;
    return b;
  }
  // Type 3 gives a thumbnail body, any other type a cache body. The file need not exist, since the
  // link is set without measuring.
  QonFImageBody* Derived(int32_t type, const std::string& name) {
    QonXImageBodyLink* b = type == 3 ? static_cast<QonXImageBodyLink*>(new QonXImageBodyThumbnail())
                                     : new QonXImageBodyCache();
    QonFImageLinkDescriptor d;
    d.SetPath(P(name).c_str(), false);
    b->SetLink(&d, false, false);
    return b;
  }

protected:
  // A cache image of that size at name, and its record.
  CacheImageRecord Record(const std::string& name, int32_t w, int32_t h, int32_t kind, int32_t quality) {
    // Writes a real image, so that a body made from the record counts as ready. A test that wants
    // one that is not ready removes the file again.
    WriteQif(P(name), w, h);
    CacheImageRecord r;
    r.path = P(name).c_str();
    r.rect = QonZRect(0, 0, w, h);
    r.kindCode = kind;
    r.qualityCode = quality;
    return r;
  }
  // The element owns the body it returns. The eager flag lets the search create cache bodies even
  // when a present body would do, without it only a miss does so.
  QonFImageBody* FindBySize(TestElement& e, int32_t a, int32_t b, const int32_t* kinds, bool eager) {
    return e.FindBody(10, a, b, kinds, nullptr, nullptr, 0, true, true, 0, eager, false);
  }
  // Gives -1 for null and for a failed measurement, so a search without result fails the
  // comparison instead of crashing the test.
  static int32_t Width(QonFImageBody* b) {
    QonZRect r;
    return b && b->GetImageRect(&r, true, 0) == 0 ? r.Width() : -1;
  }
  // Makes a new object on each call, so a package and a list never share one.
  static QonFBaseParamClass* Sepia() { return CreateFilterParamClass(kFilterIdSepia2, nullptr); }
  int16_t Write(const std::string& file, QonFImageElement* e, bool relocate = false) {
    return WriteRecord(file, [&](QonZFileFormat* f) { return e->WriteTo(f, nullptr, true, 1, nullptr, nullptr, relocate); });
  }
  // The stored body types are turned into objects by the element itself, the table may stay null.
  int16_t Read(const std::string& file, QonFImageElement* e, SaveTbl* table = nullptr) {
    return ReadRecord(file, [&](QonZFileFormat* f) { return e->ReadFrom(f, nullptr, table); });
  }
  // A 4-byte-per-pixel picture made by ImageMagick (with alpha), loaded.
  QonZTccb* Picture(const std::string& name, int32_t w, int32_t h) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // The alpha formula gives neighbouring pixels different values, for example (10 * 7 + 20 * 3)
    // % 256 = 130 at column 10, row 20. A lost or misplaced alpha byte therefore shows up in a
    // comparison.
    EXPECT_TRUE(RunToolOutput({"convert", "-size", size, "plasma:fractal", "-seed", "11", "-alpha", "on", "-channel",
                               "A", "-fx", "(i*7+j*3)%256/255", "-depth", "8", P(name)}));
    return LoadBodyFileTccb(P(name), nullptr);
  }
  std::vector<uint8_t> Magick(const std::vector<std::string>& args) {
    std::vector<std::string> cmd = {"convert"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    // Raw blue, green, red, alpha bytes, the order in which All returns a picture's pixels, so the
    // two can be compared directly.
    cmd.insert(cmd.end(), {"-depth", "8", "BGRA:-"});
    std::vector<uint8_t> out;
    EXPECT_TRUE(RunToolOutput(cmd, &out));
    return out;
  }
};

}  // namespace

TEST_F(QonFImageElementTest, NewElementHasNothingToTellOrStore) {
  TestElement e;
  EXPECT_FALSE(e.IsWorthStoring());
  EXPECT_EQ(e.FindBody(0, kAll, 0, nullptr, nullptr, nullptr, 0, true, true, 0, false, false), nullptr);
  QonZRect r;
  // Questions about the picture go to the main body. Without one they return -1, and the flag
  // getter returns 0.
  EXPECT_EQ(e.GetImageRect(&r, true, 0), static_cast<int16_t>(0xFFFF));
  QonZTime t;
  // A value that is not the expected one, so that the -1 below must have been written by
  // GetTimeStamp.
  t.SetValue(5);
  e.GetTimeStamp(&t);
  EXPECT_EQ(t.GetValue(), -1);
  EXPECT_EQ(e.SetImageRect(&r), static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(e.GetLinkFlag1(), 0);
  EXPECT_EQ(e.SetLinkFlag2(1), static_cast<int16_t>(0xFFFF));
  EXPECT_FALSE(e.MainBodyIsLink());
  EXPECT_FALSE(e.MainBodyIsOnDisc());
  EXPECT_EQ(e.RemoveBody(0), static_cast<int16_t>(0xFFFF));
  QonFImageBody kept;  // refused: the caller keeps it
  // Position 1 does not exist in an empty list. The refusal must leave the body without an owner,
  // as it is a local here and an element that kept it would later hold a dead pointer.
  EXPECT_EQ(e.InsertBody(&kept, 1), -10202);
  EXPECT_EQ(kept.GetOwner(), nullptr);
}

TEST_F(QonFImageElementTest, WorthStoringOnlyWithSomethingOfItsOwn) {
  // Each case changes a fresh element that already has a link as its main body. Such an element
  // alone is not worth storing, so the result depends on the change. The two angles enclose the
  // limit below which a turn counts as none.
  struct Case {
    const char* what;
    void (*change)(TestElement&, QonFImageElementTest&);
    bool worth;
  } cases[] = {
      {"link main body only", [](TestElement&, QonFImageElementTest&) {}, false},
      {"angle 1e-11", [](TestElement& e, QonFImageElementTest&) { e.SetAngle(1e-11); }, false},
      {"angle 1e-9", [](TestElement& e, QonFImageElementTest&) { e.SetAngle(1e-9); }, true},
      {"empty name", [](TestElement& e, QonFImageElementTest&) { e.SetName(""); }, false},
      {"name", [](TestElement& e, QonFImageElementTest&) { e.SetName("n"); }, true},
      {"mirror", [](TestElement& e, QonFImageElementTest&) { e.SetMirrorVertical(true); }, true},
      {"package",
       [](TestElement& e, QonFImageElementTest&) {
         QonFPackage p;
         p.Append(Sepia());
         e.SetPackage(p);
       },
       true},
      {"another link body",
       [](TestElement& e, QonFImageElementTest& t) { e.InsertBody(t.LinkBody("b.qif", 4, 4, false), -1); }, true},
      {"a cache body", [](TestElement& e, QonFImageElementTest& t) { e.InsertBody(t.Derived(4, "c.qif"), -1); },
       false},
      {"main body inline",
       [](TestElement& e, QonFImageElementTest&) {
         // The link has to go first, so that the inline body becomes the only and main one. Its
         // picture lives in the container, so unlike a link it has something to store.
         e.RemoveBody(0);
         auto* b = new QonXImageBodyInline(QonZTime(), "z:/QonBasicLibs/ImageBodyInline", 1);
         b->m_MainFlag = 1;
         e.InsertBody(b, 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestElement e;
    ASSERT_EQ(e.InsertBody(LinkBody("a.qif", 8, 6, true), -1), 0);
    c.change(e, *this);
    EXPECT_EQ(e.IsWorthStoring(), c.worth);
  }
}

TEST_F(QonFImageElementTest, AnglesAreNormalisedAndTheSameAngleReleasesNothing) {
  TestElement e;
  auto* plain = new QonFImageBody();
  QonZTccb* t = Pattern(6, 4);
  ASSERT_EQ(plain->AttachTccb(t), 0);
  // The body holds the picture now, and the element in turn takes over the body, which is why the
  // test never deletes it.
  Drop(t);
  ASSERT_EQ(e.InsertBody(plain, -1), 0);
  EXPECT_EQ(plain->GetOwner(), &e);
  // Angles are brought into the range from 0 up to but not including 360: -90 becomes 270 and 720
  // becomes 0.
  e.SetAngle(-90);
  EXPECT_EQ(e.GetAngle(), 270.0);
  e.SetAngle(720);
  EXPECT_EQ(e.GetAngle(), 0.0);
  e.SetAngle(90);
  QonZTccb* turned = plain->MakeUpTccb(false, true, 3, true, nullptr);
  ASSERT_NE(turned, nullptr);
  Drop(turned);
  // Makes sure that there is a kept image. Without it the checks below could not tell keeping from
  // never having made one.
  ASSERT_TRUE(plain->HasTransformedTccb());
  // 450 - 360 = 90. The comparison is made after normalising, so the turned image is kept.
  e.SetAngle(450);  // the same angle
  EXPECT_TRUE(plain->HasTransformedTccb());
  e.SetMirrorHorizontal(false);  // unchanged
  EXPECT_TRUE(plain->HasTransformedTccb());
  // A really new angle makes the kept image wrong, and the element has its bodies drop it.
  e.SetAngle(180);
  EXPECT_FALSE(plain->HasTransformedTccb());
}

TEST_F(QonFImageElementTest, RotatedRectanglesKeepTheirCorner) {
  // At 90 degrees the sides swap while the corner stays: 100 x 50 at (10, 20) becomes 50 x 100 and
  // ends at (60, 120).
  struct Case {
    double angle;
    QonZRect in, want;
  } cases[] = {
      {90, {10, 20, 110, 70}, {10, 20, 60, 120}},
      {-270, {10, 20, 110, 70}, {10, 20, 60, 120}},
      {180, {10, 20, 110, 70}, {10, 20, 110, 70}},
      {0, {10, 20, 110, 70}, {10, 20, 110, 70}},
      {360, {10, 20, 110, 70}, {10, 20, 110, 70}},
      {45, {5, 5, 5, 40}, {5, 5, 5, 40}},  // empty: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    TestElement e;
    // Written straight into the field, past SetAngle, so that GetRotatedRect itself has to cope
    // with -270 and 360.
    e.m_Angle = c.angle;
    QonZRect out;
    e.GetRotatedRect(&out, c.in);
    EXPECT_EQ(out, c.want);
  }
  // Any other angle: the turned bounds, moved to the input's corner.
  TestElement e;
  e.m_Angle = 30;
  QonZRect out;
  const QonZRect in(10, 20, 110, 70);
  e.GetRotatedRect(&out, in);
  // The turn goes about the centre of the input, (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45. Only
  // the size of the bounds is used afterwards.
  const QonZRect bounds = TransformedBoundingRect(in, 60.0, 45.0, 30.0);
  EXPECT_EQ(out, QonZRect(10, 20, 10 + bounds.Width(), 20 + bounds.Height()));
}

TEST_F(QonFImageElementTest, DisablingThumbnailsDeletesOnlyTheFirst) {
  TestElement e;
  e.InsertBody(LinkBody("a.qif", 8, 6, true), -1);
  QonFImageBody* first = Derived(3, "t1.jpg");
  QonFImageBody* second = Derived(3, "t2.jpg");
  e.InsertBody(first, -1);
  e.InsertBody(second, -1);
  // Takes out one thumbnail body and leaves the main body and the second thumbnail.
  e.SetThumbnailEnabled(false);
  ASSERT_EQ(e.GetBodyCount(), 2);
  EXPECT_EQ(e.GetBodyAt(-1), second);
  // The setting is already off, so the call does nothing and the second thumbnail survives.
  e.SetThumbnailEnabled(false);
  EXPECT_EQ(e.GetBodyCount(), 2);
}

TEST_F(QonFImageElementTest, SizeSearchTakesTheBestReadyCacheBody) {
  TestElement e;
  e.InsertBody(LinkBody("main.qif", 300, 200, true), -1);
  e.cache = {Record("small.qif", 160, 120, 0x40, 0x40), Record("large.qif", 640, 480, 0x40, 0x40),
             Record("missing.qif", 1000, 800, 0x40, 0x40)};
  std::filesystem::remove(P("missing.qif"));  // listed, but not ready
  // Lists of kinds and qualities end with -1. Here only bodies of kind 0x40 are wanted, which
  // leaves out the main body.
  const int32_t kinds[] = {0x40, -1};
  // Creates a body for each of the three records, giving 4 with the main body. The one of width
  // 1000 would be the widest but its file is gone, so 640 wins.
  QonFImageBody* big = FindBySize(e, kAll, 0, kinds, true);
  EXPECT_EQ(e.GetBodyCount(), 4);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->GetBodyType(), 4);
  EXPECT_EQ(Width(big), 640);
  QonFImageBody* small = FindBySize(e, 0, kAll, kinds, false);
  EXPECT_EQ(Width(small), 160);
  // The main body takes part without a kind list.
  EXPECT_EQ(Width(FindBySize(e, 0, kAll, nullptr, false)), 160);
  // Of the widths 160, 300 and 640 only that of the main body lies between 200 and 500.
  EXPECT_EQ(Width(FindBySize(e, 200, 500, nullptr, false)), 300);
  // Equal widths: the larger quality code.
  e.cache = {Record("same.qif", 640, 400, 0x40, 0x80)};
  // Moves the clock past the ten seconds during which the element does not look for cache images
  // again.
  e.now += 100;
  QonFImageBody* better = FindBySize(e, kAll, 0, kinds, true);
  ASSERT_NE(better, nullptr);
  // The new body ties with large.qif at width 640, and its quality 0x80 beats 0x40.
  EXPECT_EQ(better->m_QualityCode, 0x80);
  // The bodies of the earlier search remain, although the list of cache images has been replaced
  // since.
  EXPECT_EQ(Width(FindBySize(e, 0, kAll, kinds, false)), 160);
}

TEST_F(QonFImageElementTest, ThumbnailsAreFoundOnlyForKindListsThatAskForThem) {
  TestElement e;
  e.InsertBody(LinkBody("main.qif", 30, 20, true), -1);
  WriteQif(P("thumb.qif"), 16, 10);
  // Thumbnails are looked up by the path of the main body's file, and the second value becomes the
  // quality code of the body.
  e.thumbnails[P("main.qif")] = {P("thumb.qif"), 0x80};
  const int32_t none[] = {64, -1};
  // Kind 64 does not ask for thumbnails, so the search for them is not even started. It also does
  // not use up the waiting time, and the next call can create one at once.
  EXPECT_EQ(e.FindBody(1, kAll, 0, none, nullptr, nullptr, 1, true, true, 0, true, false), nullptr);
  EXPECT_EQ(e.thumbnailSearches, 0);
  // No kind list means that all kinds will do, thumbnails included.
  QonFImageBody* t = e.FindBody(1, kAll, 0, nullptr, nullptr, nullptr, 1, true, true, 0, true, false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBodyType(), 3);
  EXPECT_EQ(t->m_QualityCode, 0x80);
  // Present now: the list {64} still finds none, {16} finds it.
  EXPECT_EQ(e.FindBody(1, kAll, 0, none, nullptr, nullptr, 1, true, true, 0, false, false), nullptr);
  const int32_t thumbs[] = {16, -1};
  EXPECT_EQ(e.FindBody(1, kAll, 0, thumbs, nullptr, nullptr, 1, true, true, 0, true, false), t);
  EXPECT_EQ(e.GetBodyCount(), 2);  // not added twice
  // The thumbnail's quality is 0x80, so a list that asks for 0x10 alone cannot be met.
  const int32_t quality[] = {0x10, -1};
  // The waiting time must be over and the present thumbnail gone. Otherwise the null below might
  // have another cause than the quality list.
  e.now += 100;
  e.RemoveBody(-1);
  EXPECT_EQ(e.FindBody(1, kAll, 0, nullptr, quality, nullptr, 1, true, true, 0, true, false), nullptr);
}

TEST_F(QonFImageElementTest, MissesCreateAtMostOnceInTenSeconds) {
  TestElement e;
  e.InsertBody(LinkBody("main.qif", 30, 20, true), -1);
  struct Step {
    int64_t advance;
    // The advances add up: 5 + 5 = 10 seconds after the first search is still too early, 11 is
    // enough. A clock set back by 100 also allows a search at once, so a wrong clock cannot block
    // creation for long.
    int searches;
  } steps[] = {{0, 1}, {0, 1}, {5, 1}, {5, 1}, {1, 2}, {-100, 3}, {0, 3}, {11, 4}};
  for (const Step& s : steps) {
    e.now += s.advance;
    // The main body is 30 wide, so the range from 5000 to 6000 is always a miss.
    EXPECT_EQ(FindBySize(e, 5000, 6000, nullptr, false), nullptr);
    EXPECT_EQ(e.cacheSearches, s.searches) << "at " << e.now;
  }
  // The last step did search, and the time of that search is the one remembered.
  EXPECT_EQ(e.GetLastAutoCreate(), e.now);
  // A miss that finds a cache image creates it and finds it at once.
  e.cache = {Record("big.qif", 5500, 10, 128, 128)};
  e.now += 11;
  QonFImageBody* b = FindBySize(e, 5000, 6000, nullptr, false);
  ASSERT_NE(b, nullptr);
  // The body created on the miss is returned by the same call. The height of 10 plays no part, the
  // bounds apply to the width.
  EXPECT_EQ(Width(b), 5500);
  EXPECT_EQ(e.cacheSearches, 5);
}

TEST_F(QonFImageElementTest, RecordReadsAsTheTableGivesIt) {
  TestElement e;
  e.SetName("pic");
  e.SetAngle(33.5);
  e.SetMirrorHorizontal(true);
  // Shows that this value ends up in the reserved byte of the record, while the reserved number
  // near its start stays 0.
  e.m_Reserved = 7;
  QonFPackage p;
  p.Append(Sepia());
  e.SetPackage(p);
  e.InsertBody(LinkBody("main.qif", 12, 8, true), -1);
  // An inline body made from the main link body, so it stands for the same 12 x 8 picture.
  e.InsertBody(new QonXImageBodyInline(*static_cast<QonXImageBodyLink*>(e.GetBodyAt(0))), -1);
  e.InsertBody(Derived(3, "t.jpg"), -1);
  e.InsertBody(Derived(4, "c.qif"), -1);
  const std::string file = P("e.qaf");
  ASSERT_EQ(Write(file, &e, true), 0);
  auto m = ModelRead(file, "element");
  // Without the model the map is empty, and every comparison below would fail without telling why.
  ASSERT_FALSE(m.empty()) << "python model did not run";
  EXPECT_EQ(m["version"], "1");
  EXPECT_EQ(m["reserved"], "0");
  EXPECT_EQ(m["angle"], "33.5");
  EXPECT_EQ(m["name_offset"], "56");
  // The length counts the closing zero of "pic". The name starts at 56, so the package follows at
  // 56 + 4 = 60.
  EXPECT_EQ(m["name_length"], "4");
  EXPECT_EQ(m["name"], "\"pic\"");
  EXPECT_EQ(m["package_offset"], "60");
  EXPECT_EQ(m["package.count"], "1");
  EXPECT_EQ(m["body_count"], "2");  // thumbnail and cache bodies are not stored
  EXPECT_GT(std::stoi(m["bodies_offset"]), 60 + 28);
  EXPECT_EQ(m["first_body_type"], "1");
  EXPECT_EQ(m["mirror_h"], "1");
  EXPECT_EQ(m["mirror_v"], "0");
  EXPECT_EQ(m["reserved_byte"], "7");
  EXPECT_EQ(m["zero"], "true");
  // The count covers the two stored bodies alone. It has to agree with what WriteTo writes, which
  // leaves out thumbnail and cache bodies.
  EXPECT_EQ(e.GetWriteUnitCount(), e.GetBodyAt(0)->GetWriteUnitCount() + e.GetBodyAt(1)->GetWriteUnitCount());

  // Read back into another element: equal to the first without its derived
  // bodies.
  TestElement back;
  ASSERT_EQ(Read(file, &back), 0);
  EXPECT_STREQ(back.GetName(), "pic");
  EXPECT_EQ(back.GetAngle(), 33.5);
  EXPECT_EQ(back.GetPackageCount(), 1);
  ASSERT_EQ(back.GetBodyCount(), 2);
  EXPECT_EQ(back.GetBodyAt(1)->GetOwner(), &back);
  // The first element still has four bodies against two. Removing its last two, the cache and the
  // thumbnail body, makes them equal.
  EXPECT_FALSE(back.IsEqual(e));
  e.RemoveBody(-1);
  e.RemoveBody(-1);
  EXPECT_TRUE(back.IsEqual(e));
  std::unique_ptr<QonFImageElement> copy(back.Clone());
  EXPECT_TRUE(copy->IsEqual(back));
  // The copied bodies must point to the copy. With the old owner they would take their angle and
  // filters from the wrong element.
  EXPECT_EQ(copy->GetBodyAt(0)->GetOwner(), copy.get());
  // The inline body's picture comes from the container; brought into
  // memory it makes the body dirty (the next save encodes it).
  auto* inl = dynamic_cast<QonFImageBodyInline*>(back.GetBodyAt(1));
  ASSERT_NE(inl, nullptr);
  // As long as the picture lies unchanged in the container there is nothing to encode.
  EXPECT_FALSE(inl->NeedsEncoding());
  EXPECT_GE(back.LoadInlineImages(0), 0);
  EXPECT_TRUE(inl->IsDirty());
  EXPECT_TRUE(inl->NeedsEncoding());
  EXPECT_TRUE(inl->GetSource()->IsLoaded());
  QonZTccb* pic = inl->MakeUpTccb(false, false, 0, true, nullptr);
  ASSERT_NE(pic, nullptr);
  // WriteQif draws the same pattern, so this is the picture that went through link, inline body
  // and container.
  QonZTccb* want = Pattern(12, 8);
  EXPECT_EQ(All(pic), All(want));
  Drop(pic);
  Drop(want);
}

TEST_F(QonFImageElementTest, AbsentPartsKeepWhatThePresentElementHas) {
  // Only derived bodies, no name, no package: the reader keeps its own.
  TestElement bare;
  bare.InsertBody(Derived(3, "t.jpg"), -1);
  bare.InsertBody(Derived(4, "c.qif"), -1);
  const std::string file = P("bare.qaf");
  ASSERT_EQ(Write(file, &bare), 0);
  auto m = ModelRead(file, "element");
  EXPECT_EQ(m["body_count"], "0");
  // An offset of 0 marks a part as absent. The reader then leaves its own part alone instead of
  // clearing it.
  EXPECT_EQ(m["bodies_offset"], "0");
  EXPECT_EQ(m["name_offset"], "0");
  EXPECT_EQ(m["package_offset"], "0");
  TestElement reader;
  reader.SetName("mine");
  QonFPackage p;
  p.Append(Sepia());
  reader.SetPackage(p);
  reader.InsertBody(LinkBody("main.qif", 5, 5, true), -1);
  ASSERT_EQ(Read(file, &reader), 0);
  EXPECT_STREQ(reader.GetName(), "mine");
  EXPECT_EQ(reader.GetPackageCount(), 1);
  EXPECT_EQ(reader.GetBodyCount(), 1);

  // A stored package takes the place of the present one.
  TestElement mono;
  QonFPackage q;
  q.Append(CreateFilterParamClass(kFilterIdMono, nullptr));
  mono.SetPackage(q);
  ASSERT_EQ(Write(P("mono.qaf"), &mono), 0);
  // The reader comes in with a sepia package. Afterwards it has one filter, the stored one, so the
  // package is replaced and not added to.
  ASSERT_EQ(Read(P("mono.qaf"), &reader), 0);
  ASSERT_EQ(reader.GetPackageCount(), 1);
  EXPECT_EQ(const_cast<QonFPackage&>(reader.GetPackage()).GetAt(0)->GetFilterId(), kFilterIdMono);
  ASSERT_EQ(Read(P("mono.qaf"), &reader), 0);
  EXPECT_EQ(reader.GetPackageCount(), 1);  // not doubled
}

TEST_F(QonFImageElementTest, NameAndBodyCountAreBoundByTheRecord) {
  TestElement e;
  e.SetName("picture");
  e.SetAngle(12);
  e.InsertBody(LinkBody("main.qif", 5, 5, true), -1);
  const std::string file = P("e.qaf");
  // The offset is the place of a 32-bit field within the record, and the model writes the value
  // over it.
  struct Case {
    const char* what;
    int offset;
    int64_t value;
    int16_t status;
  } cases[] = {
      {"name length beyond the data", 20, 100000, -10707},
      {"name offset beyond the data", 16, 0x7FFFFF00, -10707},
      {"body count beyond the data", 28, 1000000, -10707},
      {"body count of -1", 28, -1, -10707},
      {"bodies offset beyond the data", 32, 0x7FFFFF00, -10707},
      {"package offset beyond the data", 24, 0x7FFFFF00, -10707},
      {"another version", 0, 2, -10708},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes the file anew for each case, so that just one field is wrong at a time.
    ASSERT_EQ(Write(file, &e), 0);
    ASSERT_TRUE(ModelWrite("set-u32 " + Quote(file) + " " + std::to_string(c.offset) + " " + std::to_string(c.value)));
    TestElement reader;
    reader.SetName("kept");
    reader.InsertBody(LinkBody("other.qif", 3, 3, true), -1);
    // The record holds angle 12, another name and a body. After a refusal none of them may have
    // reached the reader, so all fields have to be checked before the first is taken over.
    EXPECT_EQ(Read(file, &reader), c.status);
    EXPECT_STREQ(reader.GetName(), "kept");
    EXPECT_EQ(reader.GetAngle(), 0.0);
    EXPECT_EQ(reader.GetBodyCount(), 1);
  }
  // A name is read up to its first zero byte.
  ASSERT_EQ(Write(file, &e), 0);
  // The name starts at 56, so byte 59 is its fourth letter. The stored length still covers the
  // whole name, and the zero ends it earlier.
  ASSERT_TRUE(ModelWrite("set-u32 " + Quote(file) + " 59 0"));  // "pic\0ure"
  TestElement reader;
  ASSERT_EQ(Read(file, &reader), 0);
  EXPECT_STREQ(reader.GetName(), "pic");
}

TEST_F(QonFImageElementTest, FiltersEqualTheChainAndMirrorsEqualImageMagick) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  QonZTccb* src = Picture("m.png", 37, 23);
  ASSERT_NE(src, nullptr);
  TestElement e;
  QonFPackage p;
  p.Append(Sepia());
  e.SetPackage(p);
  // ApplyFilters and the filter chain both work in place, so each gets its own clone and the
  // source stays as the reference.
  QonZTccb* a = src->Clone(-1, 0, nullptr);
  QonZTccb* b = src->Clone(-1, 0, nullptr);
  ASSERT_EQ(e.ApplyFilters(a), 0);
  QonZList list;
  list.AddTail(Sepia());
  ASSERT_EQ(ApplyFilterParamList(b, &list, nullptr, nullptr, nullptr, 1, nullptr, 0), 0);
  EXPECT_EQ(All(a), All(b));
  // Guards against the case that neither of them did anything, in which the two clones would be
  // equal as well.
  EXPECT_NE(All(a), All(src));
  Drop(a);
  Drop(b);

  // A horizontal mirror swaps left and right, which ImageMagick calls flop. A vertical one swaps
  // top and bottom, its flip.
  struct Case {
    bool h, v;
    std::vector<std::string> magick;
  } cases[] = {{true, false, {"-flop"}}, {false, true, {"-flip"}}, {true, true, {"-flop", "-flip"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magick[0] + std::to_string(c.magick.size()));
    TestElement m;
    m.SetMirrorHorizontal(c.h);
    m.SetMirrorVertical(c.v);
    // ApplyMirror changes the picture it is given, so every case starts from a fresh clone.
    QonZTccb* t = src->Clone(-1, 0, nullptr);
    ASSERT_EQ(m.ApplyMirror(t), 0);
    std::vector<std::string> args = {P("m.png")};
    args.insert(args.end(), c.magick.begin(), c.magick.end());
    EXPECT_EQ(All(t), Magick(args));
    Drop(t);
  }
  Drop(src);
}

TEST_F(QonFImageElementTest, TurnsGoByMinusTheAngle) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  QonZTccb* src = Picture("r.png", 41, 26);
  ASSERT_NE(src, nullptr);
  TestElement e;
  e.SetAngle(90);
  QonZTccb* dst = New();
  ASSERT_EQ(e.RenderRotated(src, dst, 1), 0);
  QonZRect r;
  const std::vector<uint8_t> got = All(dst, &r);
  // The sides of 41 x 26 are swapped and the result starts at (0, 0).
  EXPECT_EQ(r, QonZRect(0, 0, 26, 41));
  EXPECT_EQ(got, Magick({P("r.png"), "-rotate", "90"})) << "clockwise on the screen";
  Drop(dst);

  // Any angle: RotateTccb at minus the angle about the source's centre,
  // landing on the centre of the turned rectangle.
  for (int32_t mode : {1, 3}) {
    SCOPED_TRACE(mode);
    e.SetAngle(30);
    QonZTccb* mine = New();
    ASSERT_EQ(e.RenderRotated(src, mine, mode), 0);
    QonZRect from(0, 0, 41, 26);
    QonZRect to;
    // RenderRotated must use the same target rectangle, otherwise the two results would differ in
    // place or size.
    e.GetRotatedRect(&to, from);
    QonZTccb* theirs = New();
    int16_t status = 0;
    // The source's centre is 41 / 2 = 20.5 and 26 / 2 = 13. A positive angle of the element is a
    // negative one for RotateTccb, hence -30.
    ASSERT_TRUE(RotateTccb(src, &from, 20.5, 13.0, theirs, &to, to.GetCenter().x, to.GetCenter().y, -30.0, mode,
                           nullptr, nullptr, &status));
    QonZRect rm, rt;
    EXPECT_EQ(All(mine, &rm), All(theirs, &rt));
    // Compares the rectangles as well, because equal pixel bytes alone do not show that both
    // pictures lie in the same place.
    EXPECT_EQ(rm, rt);
    Drop(mine);
    Drop(theirs);
  }
  // A failed render is reported.
  QonZTccb* narrow = sec->CreateTccb(8, nullptr, 0, -1, 0, nullptr);
  EXPECT_NE(e.RenderRotated(src, narrow, 1), 0);
  Drop(narrow);
  Drop(src);
}

TEST_F(QonFImageElementTest, MadeUpPictureIsFilteredThenMirroredThenTurned) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  QonZTccb* src = Picture("s.png", 29, 17);
  ASSERT_NE(src, nullptr);
  TestElement e;
  QonFPackage p;
  p.Append(Sepia());
  e.SetPackage(p);
  e.SetMirrorHorizontal(true);
  e.SetAngle(30);
  auto* body = new QonFImageBody();
  // The body takes its own hold on the picture. The test keeps using it below and releases its
  // hold at the end.
  ASSERT_EQ(body->AttachTccb(src), 0);
  e.InsertBody(body, -1);
  // The body gets filters, mirror and angle from the element, which became its owner in
  // InsertBody.
  QonZTccb* made = body->MakeUpTccb(true, true, 1, true, nullptr);
  ASSERT_NE(made, nullptr);
  QonZTccb* step = src->Clone(-1, 0, nullptr);
  // The same three steps by hand. The order matters: a mirror after the turn by 30 degrees would
  // give a picture turned the other way.
  ASSERT_EQ(e.ApplyFilters(step), 0);
  ASSERT_EQ(e.ApplyMirror(step), 0);
  QonZTccb* turned = New();
  ASSERT_EQ(e.RenderRotated(step, turned, 1), 0);
  QonZRect a, b;
  EXPECT_EQ(All(made, &a), All(turned, &b));
  EXPECT_EQ(a, b);
  // The finished picture was kept, so the next request with mode 1 needs no further work.
  EXPECT_TRUE(body->IsImageReady(2, true, true, 1));
  Drop(made);
  Drop(step);
  Drop(turned);
  Drop(src);
}
