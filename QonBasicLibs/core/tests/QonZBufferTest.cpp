// Tests of QonZBuffer: array of T with explicit ownership.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZOwnedPtr.h"

namespace {

// Records constructions and destructions in order.
std::vector<int> g_events;  // +id constructed, -id destroyed
int g_nextId = 0;
int g_throwAt = -1;

struct Tracked {
  int id;
  Tracked() : id(++g_nextId) {
    if (id == g_throwAt) throw std::runtime_error("no");
    g_events.push_back(id);
  }
  Tracked(const Tracked&) : Tracked() {}
  Tracked& operator=(const Tracked&) { return *this; }
  virtual ~Tracked() { g_events.push_back(-id); }
};

// Element type with a virtual destructor, as the develop-parameter sets are.
struct ParamSet : Tracked {
  std::string name = "default";
};

struct alignas(64) Wide {
  uint8_t bytes[64];
};

class BufferTest : public testing::Test {
protected:
  void SetUp() override {
    g_events.clear();
    g_nextId = 0;
    g_throwAt = -1;
  }
  static int Alive() {
    int n = 0;
    for (int e : g_events) n += e > 0 ? 1 : -1;
    return n;
  }
};

}  // namespace

TEST_F(BufferTest, ConstructedElementsDieOnceInReverseOrder) {
  {
    QonZBuffer<ParamSet> b(3, true);
    ASSERT_EQ(b.GetCount(), 3);
    EXPECT_EQ(b.At(2)->name, "default");
    EXPECT_EQ(g_events, (std::vector<int>{1, 2, 3}));
  }
  EXPECT_EQ(g_events, (std::vector<int>{1, 2, 3, -3, -2, -1}));
}

TEST_F(BufferTest, AllocOfNothingReleasesAndEmpties) {
  for (int n : {0, -1, -100}) {
    QonZBuffer<Tracked> b(2, true);
    EXPECT_EQ(b.Alloc(n, false), nullptr);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_FALSE(b.IsOwner());
    EXPECT_EQ(Alive(), 0);
    EXPECT_EQ(b.Free(), -1);
  }
}

TEST_F(BufferTest, ThrowingConstructionLeavesEmptyBufferAndOwnsFlag) {
  QonZBuffer<Tracked> b(1, true);
  g_throwAt = 4;  // the third of the next three elements
  EXPECT_EQ(b.Alloc(3, false), nullptr);
  EXPECT_EQ(b.GetCount(), 0);
  EXPECT_TRUE(b.IsOwner());
  EXPECT_EQ(Alive(), 0);  // the two made before the throw are gone again
}

TEST_F(BufferTest, NotOwnedDataSurviveFreeIfOwnedButNotFree) {
  QonZBuffer<Tracked> b(2, false);
  Tracked* p = b.GetData();
  b.FreeIfOwned();
  EXPECT_EQ(b.GetData(), p);
  EXPECT_EQ(Alive(), 2);
  EXPECT_EQ(b.Free(), 0);
  EXPECT_EQ(Alive(), 0);
  EXPECT_EQ(b.GetCount(), 0);

  {
    QonZBuffer<Tracked> c(2, false);
    p = c.GetData();
  }
  EXPECT_EQ(Alive(), 2);  // its other owner frees it
  delete[] p;
  EXPECT_EQ(Alive(), 0);
}

TEST_F(BufferTest, MirrorFollowsAndCanTakeTheDataOver) {
  int32_t* outside = nullptr;
  QonZBuffer<int32_t> b(&outside, 4, true);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside, b.GetData());

  b.Alloc(8, true);  // Alloc does not publish
  EXPECT_EQ(outside, nullptr);  // the release cleared it
  EXPECT_EQ(b.AllocAndLink(5, true), outside);  // frees the unpublished block (leak check)

  int32_t* taken = outside;
  outside = nullptr;  // the outside owner takes the data over
  EXPECT_EQ(b.Free(), 0);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetCount(), 0);
  taken[4] = 7;  // still alive: the buffer did not free it
  ::operator delete[](taken);

  b.AllocAndLink(2, true);  // the buffer kept the variable's address
  EXPECT_EQ(outside, b.GetData());
  QonZBuffer<int32_t> src(3, true);
  for (int i = 0; i < 3; ++i) *src.At(i) = 10 + i;
  b = src;  // assignment republishes
  EXPECT_EQ(outside, b.GetData());
  EXPECT_EQ(outside[2], 12);
  EXPECT_EQ(b.Free(), 0);
  EXPECT_EQ(outside, nullptr);
}

TEST_F(BufferTest, CopiesAndSelfAssignment) {
  QonZBuffer<uint8_t> empty;
  QonZBuffer<uint8_t> copyOfEmpty(empty);
  EXPECT_EQ(copyOfEmpty.GetData(), nullptr);
  EXPECT_EQ(copyOfEmpty.GetCount(), 0);
  EXPECT_TRUE(copyOfEmpty.IsOwner());

  QonZBuffer<uint8_t> bytes(3, false);
  uint8_t* wrapped = bytes.GetData();
  for (int i = 0; i < 3; ++i) *bytes.At(i) = uint8_t('a' + i);
  QonZBuffer<uint8_t> copy(bytes);
  EXPECT_TRUE(copy.IsOwner());
  EXPECT_NE(copy.GetData(), bytes.GetData());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.GetData()), 3), "abc");

  QonZBuffer<uint8_t>& same = copy;
  copy = same;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.GetData()), 3), "abc");
  ::operator delete[](wrapped);

  // Elements with owned members are copied by their own assignment.
  QonZBuffer<std::string> texts(2, true);
  *texts.At(0) = std::string(100, 'x');
  *texts.At(1) = "short";
  QonZBuffer<std::string> texts2(texts);
  *texts.At(0) = "changed";
  EXPECT_EQ(*texts2.At(0), std::string(100, 'x'));
  EXPECT_EQ(*texts2.At(1), "short");
  QonZBuffer<std::string> notOwning(1, false);
  std::string* kept = notOwning.GetData();
  notOwning = texts;  // keeps its own owns flag
  EXPECT_FALSE(notOwning.IsOwner());
  EXPECT_EQ(*notOwning.At(0), "changed");
  delete[] kept;
  EXPECT_EQ(notOwning.Free(), 0);
}

TEST_F(BufferTest, PlainAndOverAlignedElements) {
  QonZBuffer<Wide> w(3, true);
  ASSERT_EQ(w.GetCount(), 3);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w.At(1)) % 64, 0u);
  QonZBuffer<QonZBuffer<uint16_t>> lines(2, true);  // arrays of buffers
  lines.At(1)->Alloc(10, true);
  EXPECT_EQ(lines.At(1)->GetCount(), 10);
  EXPECT_EQ(lines.At(0)->GetCount(), 0);
}

namespace {
struct Shape {
  virtual ~Shape() { ++deleted; }
  static int deleted;
};
int Shape::deleted = 0;
struct Circle : Shape {
  std::string label = std::string(64, 'c');
};
}  // namespace

TEST(OwnedPtr, SetAndReleaseFreeOnlyWhatIsOwned) {
  Shape::deleted = 0;
  {
    QonZOwnedPtr<Shape> p;
    EXPECT_FALSE(p.IsOwner());
    p.Set(new Circle);  // deleted through the virtual destructor
    EXPECT_TRUE(p.IsOwner());
    Shape* same = p.Get();
    p.Set(same);  // the same object stays held
    EXPECT_EQ(Shape::deleted, 0);
    p.Set(new Circle);
    EXPECT_EQ(Shape::deleted, 1);
    p.Release();
    EXPECT_EQ(Shape::deleted, 2);
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_FALSE(p.IsOwner());
    p.Set(nullptr);
    EXPECT_FALSE(p.IsOwner());
    p.Set(new Circle);
  }
  EXPECT_EQ(Shape::deleted, 3);

  QonZOwnedPtr<void> block(std::malloc(100));
  EXPECT_TRUE(block.IsOwner());
  block.Release();
  EXPECT_EQ(block.Get(), nullptr);

  QonZBuffer<QonZOwnedPtr<Shape>> owners(2, true);
  owners.At(0)->Set(new Circle);
  owners.At(1)->Set(new Shape);
  owners.Free();
  EXPECT_EQ(Shape::deleted, 5);
}
