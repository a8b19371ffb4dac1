// Element packages: comparison with their texts, the stored class list read
// by the Python model, deep copies, and replacement through the element.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/elements/QonFPackage.h"
#include "imaging/elements/tests/ElementsTestSupport.h"
#include "imaging/filters/QonFBaseParamClass.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"

using namespace elementstest;

namespace {

class QonFPackageTest : public TestTempFolder {
protected:
  // Reads the whole parameter block of a new class, changes its first byte and writes it back, so
  // two results with the same id differ in that byte only. The caller gets a raw pointer; the
  // tests hand it to Append and do not delete it. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  static QonFBaseParamClass* Make(int32_t id, uint8_t firstByte) {
    QonFBaseParamClass* c = CreateFilterParamClass(id, nullptr);
    std::vector<uint8_t> block(static_cast<size_t>(c->GetParamSize()));
    EXPECT_EQ(c->GetParam(block.data()), 0);
    block[0] = firstByte;
    EXPECT_EQ(c->SetParam(block.data()), 0);
    return c;
  }
  static uint8_t FirstByte(QonFBaseParamClass* c) {
    std::vector<uint8_t> block(static_cast<size_t>(c->GetParamSize()));
    c->GetParam(block.data());
    return block[0];
  }
};

}  // namespace

TEST_F(QonFPackageTest, TextsTakePartInEquality) {
  QonFPackage none, a, other;
  a.SetText("A");
  other.SetText("B");
  EXPECT_TRUE(none.IsEqual(QonFPackage()));
  // Asked from both sides, since the missing text may be on either one.
  EXPECT_FALSE(a.IsEqual(none));
  EXPECT_FALSE(none.IsEqual(a));
  EXPECT_FALSE(a.IsEqual(other));
  QonFPackage copy(a);
  EXPECT_TRUE(copy.IsEqual(a));
  // An empty text is not copied: the copy has none.
  QonFPackage empty;
  empty.SetText("");
  EXPECT_EQ(QonFPackage(empty).GetText(), nullptr);
  // Classes: count, then each pair.
  QonFPackage one, two;
  one.Append(Make(kFilterIdSepia2, 3));
  // One class against none: the counts already differ.
  EXPECT_FALSE(one.IsEqual(two));
  two.Append(Make(kFilterIdSepia2, 4));
  // Same count and same filter id, so only the parameter byte, 3 against 4, can tell them apart.
  EXPECT_FALSE(one.IsEqual(two));
  QonFPackage three;
  three.Append(Make(kFilterIdSepia2, 3));
  EXPECT_TRUE(one.IsEqual(three));
}

TEST_F(QonFPackageTest, CopiesAreDeep) {
  QonFPackage p;
  p.Append(Make(kFilterIdSepia2, 7));
  p.Append(Make(kFilterIdMono, 9));
  p.SetText("words");
  std::unique_ptr<QonFPackage> c(p.Clone());
  ASSERT_EQ(c->GetCount(), 2);
  // Different addresses show that the clone holds its own class objects; the text pointers below
  // are compared for the same reason.
  EXPECT_NE(c->GetAt(0), p.GetAt(0));
  EXPECT_EQ(c->GetAt(1)->GetFilterId(), kFilterIdMono);
  EXPECT_STREQ(c->GetText(), "words");
  EXPECT_NE(c->GetText(), p.GetText());
  // Overwrites the clone's block with 0x55. The original must still answer 7, which it would not
  // if the two shared parameters.
  std::vector<uint8_t> block(static_cast<size_t>(c->GetAt(0)->GetParamSize()), 0x55);
  c->GetAt(0)->SetParam(block.data());
  EXPECT_EQ(FirstByte(p.GetAt(0)), 7);
  QonFPackage assigned;
  // The target starts with a class of its own, so an Assign that appended would leave three and
  // fail the comparison.
  assigned.Append(Make(kFilterIdMono, 1));
  assigned.Assign(p);
  EXPECT_TRUE(assigned.IsEqual(p));
  // Emptying the source must not reach the assigned package.
  p.Clear();
  EXPECT_EQ(assigned.GetCount(), 2);
}

TEST_F(QonFPackageTest, StoredFormIsTheClassListAndReadsInFront) {
  const std::string empty = dir + "/empty.qaf";
  QonFPackage none;
  ASSERT_EQ(WriteRecord(empty, [&](QonZFileFormat* f) { return none.WriteTo(f, nullptr); }), 0);
  auto m = ModelRead(empty, "package");
  ASSERT_FALSE(m.empty()) << "python model did not run";
  EXPECT_EQ(m["version"], "1");
  EXPECT_EQ(m["header_size"], "28");
  EXPECT_EQ(m["count"], "0");
  EXPECT_EQ(m["zero"], "true");
  // With no classes the record is the 28-byte header alone.
  EXPECT_EQ(m["data_size"], "28");

  QonFPackage two;
  two.Append(Make(kFilterIdSepia2, 5));
  two.Append(Make(kFilterIdMono, 6));
  two.SetText("kept");
  const std::string file = dir + "/two.qaf";
  ASSERT_EQ(WriteRecord(file, [&](QonZFileFormat* f) { return two.WriteTo(f, nullptr); }), 0);
  EXPECT_EQ(ModelRead(file, "package")["count"], "2");
  QonFPackage back;
  // The class already present carries byte 1, so the order after reading can be seen: 5, then the
  // mono class, then 1. The text "mine" also stays, as ReadFrom does not replace it with the
  // writer's "kept".
  back.Append(Make(kFilterIdSepia2, 1));
  back.SetText("mine");
  ASSERT_EQ(ReadRecord(file, [&](QonZFileFormat* f) { return back.ReadFrom(f, nullptr, 0); }), 0);
  ASSERT_EQ(back.GetCount(), 3);  // in front, in stream order
  EXPECT_EQ(FirstByte(back.GetAt(0)), 5);
  EXPECT_EQ(back.GetAt(1)->GetFilterId(), kFilterIdMono);
  EXPECT_EQ(FirstByte(back.GetAt(2)), 1);
  EXPECT_STREQ(back.GetText(), "mine");
}
