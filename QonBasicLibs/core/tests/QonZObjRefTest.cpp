// Tests of QonZObjRef: holder of one reference to a shared QonZObjContents.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZContentsPlainLock.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZObject.h"

namespace {

std::atomic<int> g_live{0};

// Counts live instances; CanDelete can refuse, as a pooled object would.
struct Tracked : QonZObjContents {
  explicit Tracked(int v = 0, bool deletable = true) : value(v), deletable(deletable) { ++g_live; }
  // The copy must raise g_live as well, because its destructor lowers it like that of any other
  // instance. canDeleteCalls is not copied and starts at 0.
  Tracked(const Tracked& o) : QonZObjContents(o), value(o.value), deletable(o.deletable) { ++g_live; }
  ~Tracked() override { --g_live; }
  // Counts each question, so a test can tell a refused deletion from one that was never attempted.
  bool CanDelete() override {
    ++canDeleteCalls;
    return deletable;
  }
  int value;
  bool deletable;
  int canDeleteCalls = 0;
};

class ObjRef : public ::testing::Test {
protected:
  // Starts from 0 so that a leak in one test does not also fail the tests after it.
  void SetUp() override { g_live = 0; }
  // Runs after the locals of the test body are gone, so holders have already dropped their
  // references. A positive count is a leak, a negative one a double deletion.
  void TearDown() override { EXPECT_EQ(g_live, 0) << "objects leaked or deleted twice"; }
};

// The count of obj follows its holders: 1 with a, 2 with b, 3 with c. Emptying a and pointing c at
// another object brings it back to 1, and the end of b deletes it.
TEST_F(ObjRef, HoldersCountAndDeleteAtLastDrop) {
  auto* obj = new Tracked(7);
  {
    QonZObjRef a(obj);
    EXPECT_EQ(obj->count, 1);
    EXPECT_EQ(obj->autoDelete, 1);
    a.SetLocked(obj);  // the object it already holds: count unchanged
    EXPECT_EQ(obj->count, 1);
    QonZObjRef b(a);
    EXPECT_EQ(obj->count, 2);
    // A self-assignment that took the holder's byte twice would hang here, and one that dropped
    // the old reference before taking the new one could lose the object.
    b = b;  // self-assignment locks once and keeps the object
    EXPECT_EQ(obj->count, 2);
    EXPECT_EQ(b.object, obj);
    EXPECT_EQ(b.lock, 0);
    QonZObjRef c;
    c.Assign(b);
    EXPECT_EQ(obj->count, 3);
    a.SetLocked(nullptr);
    c.SetLocked(new Tracked(8));
    EXPECT_EQ(obj->count, 1);
    EXPECT_EQ(g_live, 2);
    EXPECT_EQ(obj->lock, 0);
  }
  EXPECT_EQ(g_live, 0);
}

// Set expects the caller to hold the holder's lock byte, hence the guards around it. It returns
// the previous object only if another reference keeps it alive, so the caller never gets a pointer
// to a deleted object.
TEST_F(ObjRef, SetReturnsPreviousOnlyWhileItExists) {
  auto* first = new Tracked(1);
  auto* second = new Tracked(2);
  QonZObjRef keeper(first);
  QonZObjRef h(first);
  {
    QonZSpinLockGuard g(&h.lock);
    // The count of first goes from 2 to 1 here. In the next call second goes from 1 to 0 and is
    // deleted, so null comes back.
    EXPECT_EQ(h.Set(second, true), first);  // keeper still holds it
    EXPECT_EQ(h.Set(nullptr, false), nullptr);  // second ended
  }
  EXPECT_EQ(g_live, 1);
  // Declared after h, so the byte is released before h itself is destroyed.
  QonZSpinLockGuard g(&h.lock);
  EXPECT_EQ(h.Set(nullptr, true), nullptr);  // there was none
  EXPECT_EQ(first->count, 1);
}

// When the count reaches 0 the object is asked through CanDelete, and a refusal leaves it alive
// with count 0. A further RefDrop finds no reference to drop, returns false and does not ask
// again, so canDeleteCalls stays 1.
TEST_F(ObjRef, RefusedDeletionLeavesObjectAlone) {
  // Owned by this test, as a pool would own it; the holder must not delete it.
  auto* pooled = new Tracked(0, false);
  {
    QonZObjRef h(pooled);
    EXPECT_EQ(pooled->count, 1);
  }
  EXPECT_EQ(pooled->canDeleteCalls, 1);
  EXPECT_EQ(pooled->count, 0);
  EXPECT_EQ(g_live, 1);  // still alive
  // Dropping an unreferenced object again changes nothing.
  EXPECT_FALSE(qon::RefDrop(pooled, false));
  EXPECT_EQ(pooled->canDeleteCalls, 1);
  QonZSpinLockRelease(&pooled->lock);  // the refused drop leaves its byte held
  delete pooled;
}

// The reference count belongs to the instance and not to its value. If the copy took over the
// count of 2, it would claim holders that do not point at it.
TEST_F(ObjRef, CopyOfSharedObjectStartsUnreferenced) {
  auto* obj = new Tracked(3);
  QonZObjRef a(obj), b(obj);
  Tracked copy(*obj);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(copy.autoDelete, 0);
  EXPECT_EQ(copy.value, 3);
}

// Detach empties the holder and gives up its reference. A sole holder hands the object over with
// count 0, and the caller must delete it. For a shared object the flag decides: with one, the
// pointer comes back and the flag is false; without one, the result is null, as the caller could
// not learn that others still own it.
TEST_F(ObjRef, Detach) {
  enum Holders { kNone, kSole, kShared, kUnreferenced };
  struct Case {
    const char* name;
    Holders holders;
    bool withFlag;
    bool expectObject;
    int expectFlag;  // -1: not written
    int expectCount;
  };
  const Case cases[] = {
      {"empty holder", kNone, true, false, -1, 0},
      {"sole holder, flag", kSole, true, true, 1, 0},
      {"sole holder, no flag", kSole, false, true, -1, 0},
      {"shared, flag", kShared, true, true, 0, 1},
      {"shared, no flag", kShared, false, false, -1, 1},
      {"count already 0, flag", kUnreferenced, true, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* obj = new Tracked();
    QonZObjRef h, other;
    if (c.holders == kSole || c.holders == kShared) h.SetLocked(obj);
    if (c.holders == kShared) other.SetLocked(obj);
    // Stored directly, without counting, so that Detach meets an object whose count is already 0.
    // The object is still returned, but the flag is not written.
    if (c.holders == kUnreferenced) h.object = obj;
    bool flag = false;
    uint8_t* flagByte = reinterpret_cast<uint8_t*>(&flag);
    *flagByte = 2;  // neither true nor false: shows whether it was written
    QonZObjContents* got = h.Detach(c.withFlag ? &flag : nullptr);
    EXPECT_EQ(got, c.expectObject ? obj : nullptr);
    EXPECT_EQ(int(*flagByte), c.expectFlag < 0 ? 2 : c.expectFlag);
    EXPECT_EQ(h.object, nullptr);
    EXPECT_EQ(h.lock, 0);
    EXPECT_EQ(obj->lock, 0);
    EXPECT_EQ(obj->count, c.expectCount);
    EXPECT_EQ(g_live, 1);  // detaching never deletes
    // In the shared case other has the last reference and this deletes obj. In the remaining cases
    // other is empty and the test deletes obj itself; doing both would delete it twice.
    other.SetLocked(nullptr);
    if (c.holders != kShared) delete obj;
  }
}

// The guard holds two bytes, that of the cell and that of the object in it, and gives both back
// when it ends. Attaching to the cell it already has must return at once, since taking either byte
// again would fail or wait on itself.
TEST_F(ObjRef, GuardLocksCellAndObjectUntilDetach) {
  auto* obj = new Tracked();
  QonZObjRef h(obj);
  {
    QonZContentsLock g = h.Lock(false);
    EXPECT_EQ(g.cell, &h);
    EXPECT_EQ(g.object, obj);
    EXPECT_EQ(h.lock, 1);
    EXPECT_EQ(obj->lock, 1);
    EXPECT_EQ(g.Attach(&h, true, true, true), 0);  // same cell: nothing changes
    EXPECT_EQ(h.lock, 1);
    EXPECT_EQ(obj->lock, 1);
    // Another try while held fails and holds nothing.
    QonZContentsLock busy = h.Lock(true);
    EXPECT_EQ(busy.cell, nullptr);
    EXPECT_EQ(busy.object, nullptr);
  }
  EXPECT_EQ(h.lock, 0);
  EXPECT_EQ(obj->lock, 0);
}

// A try on an empty cell returns -1 even when no byte is busy and no object lock was asked for. A
// failed try must also give back the cell byte if it got that far, as in the "object busy" row.
TEST_F(ObjRef, TryAttachFailures) {
  // Each case leaves every byte as it found it.
  struct Case {
    const char* name;
    bool cellBusy, objectBusy, empty, lockObject;
  };
  const Case cases[] = {
      {"cell busy", true, false, false, true},
      {"object busy", false, true, false, true},
      {"empty cell", false, false, true, true},
      {"empty cell, object not locked", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracked obj;
    QonZObjRef h;
    // The pointer is set without a reference, because obj lives on the stack.
    if (!c.empty) h.object = &obj;
    h.lock = c.cellBusy;
    obj.lock = c.objectBusy;
    QonZContentsLock g;
    EXPECT_EQ(g.Attach(&h, true, true, c.lockObject), -1);
    EXPECT_EQ(g.cell, nullptr);
    EXPECT_EQ(g.object, nullptr);
    EXPECT_EQ(h.lock, c.cellBusy ? 1 : 0);
    EXPECT_EQ(obj.lock, c.objectBusy ? 1 : 0);
    // Must happen before h ends: its destructor would otherwise drop a reference that was never
    // counted, on a stack object. The cell byte set by hand is put back too.
    h.object = nullptr;
    h.lock = 0;
  }
}

// A blocking lock accepts an empty cell, unlike a try: the guard has the cell byte and a null
// object. That lets a caller install the first object while other lockers of the cell are kept
// out.
TEST_F(ObjRef, BlockingLockOnEmptyCellInstallsFirstObject) {
  QonZObjRef h;
  auto* obj = new Tracked(5);
  {
    QonZContentsLock g = h.Lock(false);
    EXPECT_EQ(g.cell, &h);
    EXPECT_EQ(g.object, nullptr);
    EXPECT_EQ(g.SetContents(obj), 0);
    EXPECT_EQ(g.object, obj);
    EXPECT_EQ(obj->lock, 1);  // held by the guard until it detaches
    EXPECT_EQ(obj->count, 1);
  }
  EXPECT_EQ(h.object, obj);
  EXPECT_EQ(h.lock, 0);
  EXPECT_EQ(obj->lock, 0);
}

// Shows the pattern for changing a shared object: lock the cell, look at the count, copy if it is
// above 1, install the copy, then write through the guard. Writing before the swap would change
// the value that theirs sees as well.
TEST_F(ObjRef, CopyOnWriteReplacesSharedObject) {
  auto* shared = new Tracked(1);
  QonZObjRef mine(shared), theirs(shared);
  {
    QonZContentsLock g = mine.Lock(false);
    ASSERT_GT(g.object->count, 1);
    auto* copy = new Tracked(*static_cast<Tracked*>(g.object));
    // The copy starts with count 0 and gets 1 from the cell, while shared falls from 2 to 1. The
    // guard now holds the byte of the copy instead.
    EXPECT_EQ(g.Set(copy), copy);
    EXPECT_EQ(shared->count, 1);
    EXPECT_EQ(shared->lock, 0);  // released as the shared object lost this cell
    EXPECT_EQ(copy->lock, 1);
    static_cast<Tracked*>(g.object)->value = 2;
  }
  EXPECT_EQ(static_cast<Tracked*>(mine.object)->value, 2);
  EXPECT_EQ(static_cast<Tracked*>(theirs.object)->value, 1);
  EXPECT_EQ(mine.object->lock, 0);
  // Replacing the sole reference deletes the old object.
  {
    QonZContentsLock g = theirs.Lock(false);
    // Here theirs is the only holder, so shared goes from 1 to 0 and is deleted; the one live
    // object left is the copy in mine.
    g.SetContents(nullptr);
    EXPECT_EQ(g.object, nullptr);
  }
  EXPECT_EQ(theirs.lock, 0);
  EXPECT_EQ(g_live, 1);
}

TEST_F(ObjRef, SetContentsEdgeCases) {
  // A guard without a cell has nowhere to store an object. Storing null counts as done and returns
  // 0, while a real object is refused with -1 and its count is left alone.
  QonZContentsLock empty;
  Tracked stack;
  EXPECT_EQ(empty.SetContents(nullptr), 0);
  EXPECT_EQ(empty.SetContents(&stack), -1);
  EXPECT_EQ(empty.Set(&stack), nullptr);
  EXPECT_EQ(stack.count, 0);
  // The object the guard already holds: no wait on itself, count unchanged.
  auto* obj = new Tracked();
  QonZObjRef h(obj);
  QonZContentsLock g = h.Lock(false);
  EXPECT_EQ(g.SetContents(obj), 0);
  EXPECT_EQ(obj->count, 1);
}

// Both cells point at obj, whose byte the guard already holds when it moves to b. This attach is a
// blocking one, so waiting for that byte would never end. The byte of a is released, that of obj
// stays taken, and attaching to null frees the rest.
TEST_F(ObjRef, GuardMovesBetweenCellsSharingAnObject) {
  auto* obj = new Tracked();
  QonZObjRef a(obj), b(obj);
  QonZContentsLock g = a.Lock(false);
  EXPECT_EQ(g.Attach(&b, false, true, true), 0);  // must not wait on its own byte
  EXPECT_EQ(a.lock, 0);
  EXPECT_EQ(b.lock, 1);
  EXPECT_EQ(obj->lock, 1);
  EXPECT_EQ(g.Attach(nullptr, false, true, true), 0);
  EXPECT_EQ(b.lock, 0);
  EXPECT_EQ(obj->lock, 0);
}

// The plain guard works on a bare pointer and counts references but takes no lock byte. It is
// therefore only fit for cells that no other thread uses at the same time.
TEST_F(ObjRef, PlainCellTouchesNoLockByte) {
  QonZObjContents* cell = nullptr;
  auto* first = new Tracked(1);
  first->lock = 1;  // a taken byte would hang the test
  QonZContentsPlainLock g = QonZContentsPlainLock::FromCell(&cell);
  EXPECT_EQ(g.object, nullptr);
  EXPECT_EQ(g.Set(first), first);
  EXPECT_EQ(cell, first);
  EXPECT_EQ(first->count, 1);
  QonZContentsPlainLock g2 = QonZContentsPlainLock::FromCell(&cell);
  EXPECT_EQ(g2.object, first);
  EXPECT_EQ(g2.SetContents(new Tracked(2)), 0);  // first ends
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(g2.object, cell);
  // The cell is a raw pointer with no destructor, so this call is what deletes the second object;
  // without it the check in TearDown would find a leak.
  EXPECT_EQ(g2.SetContents(nullptr), 0);
  EXPECT_EQ(cell, nullptr);
  QonZContentsPlainLock none;
  EXPECT_EQ(none.SetContents(nullptr), 0);
  Tracked stack;
  EXPECT_EQ(none.SetContents(&stack), -1);
  EXPECT_EQ(stack.count, 0);
}

struct Area : QonZObject {
  uint32_t GetClassCode() const override { return 0x41524541u; }
};
struct Factory : QonZObject {
  uint32_t GetClassCode() const override { return 1; }
  QonZObject* CreateObject(uint32_t code) override { return code == 0x41524541u ? new Area : nullptr; }
};

// Without an installed hook QonZCallHook gives null, and so does the CreateObject that Area
// inherits. With Factory installed, the code is passed to its CreateObject: the code of Area
// yields a new object, which the caller deletes, and 2 yields null.
TEST(ZObject, TypeCodeAndHook) {
  Area area;
  EXPECT_EQ(area.GetTypeCode(), 0x5A4F424Au);
  EXPECT_EQ(area.CreateObject(0x41524541u), nullptr);
  EXPECT_EQ(QonZCallHook(0x41524541u), nullptr);
  Factory f;
  QonZInstallCallHook(&f);
  QonZObject* made = QonZCallHook(0x41524541u);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClassCode(), 0x41524541u);
  delete made;
  EXPECT_EQ(QonZCallHook(2), nullptr);
  // The hook must be removed before f goes out of scope, or it would keep pointing at a destroyed
  // object.
  QonZInstallCallHook(nullptr);
  EXPECT_EQ(QonZCallHook(0x41524541u), nullptr);
}

// Two threads share objects through holders in every way the holders allow;
// at the end every object must have been deleted exactly once.
using ObjRefStress = ObjRef;

TEST_F(ObjRefStress, TwoThreadsShareHolders) {
  QonZObjRef a(new Tracked(0)), b(new Tracked(0));
  // The flag swaps the roles of a and b, so one thread assigns a from b while the other assigns b
  // from a. Locking the two holders in a fixed "mine first" order could deadlock here.
  auto work = [&](bool reversed) {
    QonZObjRef& mine = reversed ? b : a;
    QonZObjRef& other = reversed ? a : b;
    for (int i = 0; i < 5000; ++i) {
      switch (i % 5) {
        case 0: mine.Assign(other); break;  // pair protocol, opposite orders
        case 1: mine.SetLocked(new Tracked(i)); break;
        case 2: {
          QonZObjRef copy(other);
          copy.SetLocked(new Tracked(i));
          break;
        }
        case 3: {
          bool last = false;
          QonZObjContents* got = other.Detach(&last);
          // Only a true flag makes this thread the owner. If it is false another holder still has
          // the object and may delete it at any moment, so got must not be used.
          if (got && last) delete got;
          other.SetLocked(new Tracked(i));
          break;
        }
        case 4: {
          QonZContentsLock g = mine.Lock(false);
          // The cell can be empty, since the other thread may be between its Detach and SetLocked.
          // A shared object is replaced before the write, so the value is only changed in an
          // object that this cell alone refers to.
          if (g.object == nullptr || g.object->count > 1) g.SetContents(new Tracked(i));
          static_cast<Tracked*>(g.object)->value = i;
          break;
        }
      }
    }
  };
  std::thread t1(work, false), t2(work, true);
  t1.join();
  t2.join();
  EXPECT_EQ(a.lock, 0);
  EXPECT_EQ(b.lock, 0);
  a.SetLocked(nullptr);
  b.SetLocked(nullptr);
}

}  // namespace
