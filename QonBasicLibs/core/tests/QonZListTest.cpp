// Tests of QonZList: intrusive circular list header.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZPtrArray.h"

namespace {

using IntList = QonZListTemplate<int>;

// Values along next pointers; also checks the prev ring, the count and the
// cached pair against an independent walk.
std::vector<int> Contents(const IntList& l) {
  std::vector<int> fwd, back;
  for (auto* e = l.End()->next; e != l.End(); e = e->next)
    fwd.push_back(static_cast<const IntList::Element*>(e)->value);
  for (auto* e = l.End()->prev; e != l.End(); e = e->prev)
    back.insert(back.begin(), static_cast<const IntList::Element*>(e)->value);
  EXPECT_EQ(fwd, back);
  EXPECT_EQ(int(fwd.size()), l.GetCount());
  int c = l.GetCachedIndex();
  EXPECT_GE(c, -1);
  EXPECT_LT(c, l.GetCount());
  if (c >= 0) {
    const QonZListElement* e = l.End()->next;
    for (int k = 0; k < c; ++k) e = e->next;
    EXPECT_EQ(e, l.GetCachedElement());
  }
  return fwd;
}

void Fill(IntList& l, int n) {
  for (int v = 0; v < n; ++v) l.AddTail(v);
}

int Value(QonZListElement* e) { return static_cast<IntList::Element*>(e)->value; }

}  // namespace

TEST(ListElement, SplicesAndUnlinks) {
  QonZListElement a, b, c;
  a.InsertBefore(&b);  // b before a: ring a-b
  a.InsertAfter(&c);   // c after a: ring a-c-b
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.prev, &b);
  EXPECT_EQ(b.prev, &c);
  EXPECT_EQ(c.prev, &a);

  EXPECT_EQ(c.InsertBefore(nullptr), &c);  // unlink c
  EXPECT_TRUE(c.IsFree());
  EXPECT_EQ(c.prev, &c);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.prev, &a);

  c.InsertBefore(nullptr);  // ring of one stays so
  EXPECT_TRUE(c.IsFree());
  EXPECT_EQ(c.prev, &c);
  b.InsertBefore(nullptr);
}

TEST(List, PlanOfGetAt) {
  struct Case {
    int i, n, c;
    QonZListWalk::Start start;
    bool forward;
    int64_t steps;
    bool caches;
  };
  const Case cases[] = {
      {-1, 10, 3, QonZListWalk::kOutOfRange, true, 0, false},
      {10, 10, 3, QonZListWalk::kOutOfRange, true, 0, false},
      {2, 10, -1, QonZListWalk::kSentinel, true, 3, true},
      {5, 10, -1, QonZListWalk::kSentinel, false, 5, true},
      {4, 10, 4, QonZListWalk::kCached, true, 0, false},
      {0, 10, 5, QonZListWalk::kHead, true, 0, false},   // head, cache untouched
      {9, 10, 5, QonZListWalk::kTail, false, 0, false},  // tail, cache untouched
      {6, 10, 5, QonZListWalk::kCache, true, 1, true},   // one step on
      {4, 10, 5, QonZListWalk::kCache, false, 1, true},  // one step back
      {1, 1000, 999, QonZListWalk::kHead, true, 1, true},  // from the head, not the cache
      {1, 10, 9, QonZListWalk::kHead, true, 1, true},
      {2, 10, 8, QonZListWalk::kHead, true, 2, true},  // through the sentinel costs 3: head wins
      {1, 10, 7, QonZListWalk::kHead, true, 1, true},
      {8, 10, 1, QonZListWalk::kTail, false, 1, true},
      {3, 10, 1, QonZListWalk::kCache, true, 2, true},  // tie with the head (3): cache is shorter
      {2, 10, 0, QonZListWalk::kHead, true, 2, true},   // tie: the head is kept
      {7, 10, 9, QonZListWalk::kTail, false, 2, true},  // tie with the cache: tail kept
      {9, 10, 0, QonZListWalk::kTail, false, 0, false},
  };
  for (const Case& k : cases) {
    QonZListWalk w = QonZList::PlanGetAt(k.i, k.n, k.c);
    SCOPED_TRACE(testing::Message() << "i=" << k.i << " n=" << k.n << " c=" << k.c);
    EXPECT_EQ(w.start, k.start);
    if (k.steps) {
      EXPECT_EQ(w.forward, k.forward);
    }
    EXPECT_EQ(w.steps, k.steps);
    EXPECT_EQ(w.updatesCache, k.caches);
  }
  // Distances stay exact on the largest lists.
  EXPECT_EQ(QonZList::PlanGetAt(2147483646, 2147483647, 0).steps, 0);
  EXPECT_EQ(QonZList::PlanGetAt(1, 2147483647, 2147483646).steps, 1);
}

TEST(List, IndexedWalkCostsOneStepPerElement) {
  for (int n : {1, 2, 3, 10, 1001}) {
    for (bool seq : {false, true}) {
      IntList l;
      Fill(l, n);
      int64_t steps = 0;
      for (int i = 0; i < n; ++i) {
        // The sequential form steps once itself when it bypasses GetAt.
        bool bypass = seq && l.GetCachedIndex() >= 0 && i == l.GetCachedIndex() + 1;
        steps += bypass ? 1 : QonZList::PlanGetAt(i, n, l.GetCachedIndex()).steps;
        QonZListElement* e = seq ? l.GetAtSeq(i) : l.GetAt(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Value(e), i);
      }
      EXPECT_LE(steps, n) << "n=" << n << " seq=" << seq;
      // The same walk backwards costs one step per element too.
      steps = 0;
      for (int i = n - 1; i >= 0; --i) {
        steps += QonZList::PlanGetAt(i, n, l.GetCachedIndex()).steps;
        EXPECT_EQ(Value(l.GetAt(i)), i);
      }
      EXPECT_LE(steps, n + 1);
    }
  }
}

TEST(List, CacheFollowsInsertAndRemove) {
  IntList l;
  Fill(l, 10);
  l.GetAt(5);
  EXPECT_EQ(Value(l.GetAt(0)), 0);
  EXPECT_EQ(Value(l.GetAt(9)), 9);
  EXPECT_EQ(l.GetCachedIndex(), 5);  // head and tail leave the cache alone

  l.AddHead(-1);  // cached element keeps, one index higher
  EXPECT_EQ(l.GetCachedIndex(), 6);
  EXPECT_EQ(Value(l.GetCachedElement()), 5);
  l.AddTail(10);
  EXPECT_EQ(l.GetCachedIndex(), 6);

  l.GetAt(6);
  delete l.RemoveAt(6);  // removing the cached element caches its predecessor
  EXPECT_EQ(l.GetCachedIndex(), 5);
  EXPECT_EQ(Value(l.GetCachedElement()), 4);

  EXPECT_EQ(l.InsertAt(2, 100), 0);  // at or before the cache: cache moves up
  EXPECT_EQ(Contents(l), (std::vector<int>{-1, 0, 100, 1, 2, 3, 4, 6, 7, 8, 9, 10}));
  EXPECT_EQ(l.GetCachedIndex(), 1);  // InsertAt looked up index 1 from the head
  EXPECT_EQ(Value(l.GetCachedElement()), 0);

  l.GetAt(0);
  EXPECT_EQ(l.GetCachedIndex(), 1);  // head bypasses the cache
  l.GetAtSeq(1);
  l.GetAt(3);
  delete l.RemoveHead();  // cached at 3: moves to 2
  EXPECT_EQ(l.GetCachedIndex(), 2);
  delete l.RemoveAt(0);
  delete l.RemoveAt(0);
  EXPECT_EQ(l.GetCachedIndex(), 0);
  delete l.RemoveAt(0);  // removing at 0 while cached at 0 clears the cache
  EXPECT_EQ(l.GetCachedIndex(), -1);
  Contents(l);
}

TEST(List, OutOfRangeStatuses) {
  IntList l;
  EXPECT_EQ(l.DeleteFirst(), -10203);
  EXPECT_EQ(l.DeleteAt(0), -10203);
  EXPECT_EQ(l.RemoveHead(), nullptr);
  EXPECT_EQ(l.InsertAt(1, 5), -10202);
  EXPECT_EQ(l.InsertAt(-1, 5), -10202);
  EXPECT_EQ(l.GetCount(), 0);

  EXPECT_EQ(l.InsertAt(0, 1), 0);
  EXPECT_EQ(l.InsertAt(1, 3), 0);  // at count: appends
  EXPECT_EQ(l.InsertAt(1, 2), 0);
  EXPECT_EQ(l.InsertAt(4, 9), -10202);

  IntList::Element* loose = new IntList::Element(7);
  EXPECT_EQ(l.QonZList::InsertAt(5, loose), -10202);
  EXPECT_TRUE(loose->IsFree());  // the caller keeps it
  delete loose;

  EXPECT_EQ(l.DeleteAt(3), -10203);
  EXPECT_EQ(l.DeleteAt(-1), -10203);
  EXPECT_EQ(l.RemoveAt(3), nullptr);
  EXPECT_EQ(l.GetAt(3), nullptr);
  EXPECT_EQ(l.GetAt(-1), nullptr);
  EXPECT_EQ(Contents(l), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(l.DeleteAt(1), 0);
  EXPECT_EQ(l.DeleteFirst(), 0);
  EXPECT_EQ(Contents(l), (std::vector<int>{3}));
}

TEST(List, RandomOperationsMatchAModel) {
  std::mt19937 rng(12345);
  IntList l;
  std::deque<int> model;
  int next = 0;
  for (int step = 0; step < 20000; ++step) {
    int n = int(model.size());
    int k = int(rng() % unsigned(n + 3)) - 1;  // -1 .. n + 1
    switch (rng() % 7) {
      case 0:
        l.AddTail(next);
        model.push_back(next++);
        break;
      case 1:
        l.AddHead(next);
        model.push_front(next++);
        break;
      case 2: {
        bool ok = k >= 0 && k <= n;
        ASSERT_EQ(l.InsertAt(k, next), ok ? 0 : -10202);
        if (ok) model.insert(model.begin() + k, next);
        ++next;
        break;
      }
      case 3: {
        bool ok = k >= 0 && k < n;
        ASSERT_EQ(l.DeleteAt(k), ok ? 0 : -10203);
        if (ok) model.erase(model.begin() + k);
        break;
      }
      case 4:
        if (n > 60 || rng() % 4 == 0) {
          ASSERT_EQ(l.DeleteFirst(), n ? 0 : -10203);
          if (n) model.pop_front();
        }
        break;
      default: {
        QonZListElement* e = (rng() & 1) ? l.GetAt(k) : l.GetAtSeq(k);
        if (k >= 0 && k < n) {
          ASSERT_NE(e, nullptr);
          ASSERT_EQ(Value(e), model[k]);
        } else {
          ASSERT_EQ(e, nullptr);
        }
      }
    }
    if (step % 97 == 0) {
      ASSERT_EQ(Contents(l), std::vector<int>(model.begin(), model.end()));
    }
  }
  ASSERT_EQ(Contents(l), std::vector<int>(model.begin(), model.end()));
}

namespace {
struct Counted {
  static int alive;
  Counted() { ++alive; }
  Counted(const Counted&) { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;
}  // namespace

TEST(List, OwnsItsElements) {
  {
    QonZListTemplate<Counted> l;
    for (int i = 0; i < 5; ++i) l.AddTail(Counted());
    EXPECT_EQ(Counted::alive, 5);
    QonZListElementTemplate<Counted>* taken = l.RemoveAt(2);
    EXPECT_TRUE(taken->IsFree());
    EXPECT_EQ(l.DeleteFirst(), 0);
    EXPECT_EQ(Counted::alive, 4);
    delete taken;
    EXPECT_EQ(Counted::alive, 3);
  }
  EXPECT_EQ(Counted::alive, 0);
  QonZListTemplate<Counted> l;
  l.AddHead(Counted());
  l.AddHead(Counted());
  l.DeleteAll();
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.GetHead(), nullptr);
  EXPECT_EQ(l.GetCachedIndex(), -1);
}

TEST(PtrArray, AddInsertRemove) {
  int objs[4];
  QonZPtrArray a;
  EXPECT_EQ(a.Add(&objs[0]), 0);
  EXPECT_EQ(a.Add(&objs[1]), 1);
  a.InsertAt(2, &objs[2]);  // at count: appends
  a.InsertAt(4, &objs[3]);  // count + 1: nothing
  a.InsertAt(-1, &objs[3]);
  a.InsertAt(1, &objs[3], 0);  // n below 1: nothing
  EXPECT_EQ(a.GetCount(), 3);
  a.InsertAt(1, &objs[3], 2);
  std::vector<void*> want{&objs[0], &objs[3], &objs[3], &objs[1], &objs[2]};
  ASSERT_EQ(a.GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.GetAt(i), want[i]);
  EXPECT_EQ(a.GetAt(5), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);

  a.RemoveAt(5);
  a.RemoveAt(-1);
  a.RemoveAt(1);
  EXPECT_EQ(a.GetCount(), 4);
  EXPECT_EQ(a.GetAt(1), &objs[3]);
  EXPECT_EQ(a.GetAt(2), &objs[1]);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.Add(nullptr), 0);
}

TEST(PtrArray, Copy) {
  int objs[3];
  QonZPtrArray a, b;
  for (int& o : objs) a.Add(&o);
  a.Copy(a);
  ASSERT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetAt(2), &objs[2]);

  b.Add(&objs[0]);
  QonZPtrArray& viaBase = b;
  viaBase.Copy(a);
  ASSERT_EQ(b.GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.GetAt(i), &objs[i]);
  EXPECT_EQ(a.GetCount(), 3);  // the source is left alone
}
