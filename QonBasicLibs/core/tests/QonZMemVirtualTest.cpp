// Tests of QonZMemVirtual: one swap section of the virtual memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/core/QonZPairArray.h"
#include "TestTempFolder.h"

namespace {

namespace fs = std::filesystem;
constexpr int32_t kBlock = 65536;

using TempFolder = TestTempFolder;

// A manager with a pool of `blocks` blocks of 64 KiB and one section.
class VmTest : public TempFolder {
protected:
  void Start(int32_t blocks, int32_t initial = 16, int32_t grow = 16, int32_t largest = 64) {
    ASSERT_EQ(mgr.Init(kBlock, blocks, nullptr), 0);
    sec = mgr.CreateSection(initial, (dir + "/s").c_str(), nullptr, grow, largest);
    ASSERT_NE(sec, nullptr);
  }
  // A new page filled with byte b and left modified.
  int32_t Page(uint8_t b) {
    int32_t i = sec->AllocHandle();
    EXPECT_GE(i, 0);
    Fill(i, b);
    return i;
  }
  void Fill(int32_t& i, uint8_t b) {
    void* p = sec->LockWrite(i, true);
    ASSERT_NE(p, nullptr);
    std::memset(p, b, kBlock);
    ASSERT_EQ(sec->UnlockWrite(&i, p, true), 0);
  }
  // True when every byte of the page is b (read through a read lock).
  bool Holds(int32_t i, uint8_t b) {
    const uint8_t* p = static_cast<const uint8_t*>(sec->LockRead(i));
    if (!p) return false;
    bool ok = true;
    for (int32_t k = 0; k < kBlock && ok; ++k) ok = p[k] == b;
    sec->UnlockRead(i);
    return ok;
  }
  QonZMemVirtualHandle Info(int32_t i) {
    QonZMemVirtualHandle h;
    EXPECT_TRUE(sec->GetHandleInfo(i, &h));
    return h;
  }
  QonZMemVirtualManager mgr;
  QonZMemVirtual* sec = nullptr;
};

using FileIOTest = TempFolder;

TEST_F(FileIOTest, CreateOpenSizeAndCopyStatuses) {
  const std::string p = dir + "/f.vm0";
  QonZMemVirtualFileIO io;
  EXPECT_EQ(io.Create(p.c_str(), QonZMemVirtualFileIO::kSizeLimit), QON_VM_FILE_OPEN_FAILED);
  ASSERT_EQ(io.Create(p.c_str(), 3 * 4096), 0);
  EXPECT_EQ(FileSize(p), 3u * 4096);
  EXPECT_EQ(io.Create(p.c_str(), 10), QON_VM_FILE_ALREADY_OPEN);
  EXPECT_EQ(io.SetSize(4096), QON_VM_FILE_SIZE_FAILED);  // never shrinks
  EXPECT_EQ(FileSize(p), 3u * 4096);
  EXPECT_EQ(io.SetSize(QonZMemVirtualFileIO::kSizeLimit), QON_VM_FILE_SIZE_FAILED);
  EXPECT_EQ(io.SetSize(3 * 4096), 0);

  std::vector<uint8_t> page(4096), back(4096);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(io.Write(page.data(), 4096, 8192), 0);
  ASSERT_EQ(io.Read(back.data(), 4096, 8192), 0);
  EXPECT_EQ(back, page);
  EXPECT_EQ(io.Read(back.data(), 4096, 8193), QON_VM_FILE_READ_FAILED);  // passes the end
  EXPECT_EQ(io.Read(back.data(), 4096, ~uint64_t{0} - 10), QON_VM_FILE_SEEK_FAILED);

  const std::string copy = dir + "/copy";
  ASSERT_EQ(io.CopyTo(copy.c_str()), 0);
  QonZMemVirtualFileIO other;
  EXPECT_EQ(other.Open(copy.c_str(), 4096), QON_VM_FILE_WRONG_SIZE);
  ASSERT_EQ(other.Open(copy.c_str(), QonZMemVirtualFileIO::kAny), 0);
  EXPECT_EQ(other.GetSize(), 3u * 4096);
  ASSERT_EQ(other.Read(back.data(), 4096, 8192), 0);
  EXPECT_EQ(back, page);
  EXPECT_EQ(io.Reopen(), 0);
  ASSERT_EQ(io.Read(back.data(), 4096, 8192), 0);
  EXPECT_EQ(back, page);

  EXPECT_EQ(io.Close(), 0);
  EXPECT_EQ(io.Close(), QON_VM_FILE_NOT_OPEN_CLOSE);
  EXPECT_EQ(io.Read(back.data(), 1, 0), QON_VM_FILE_NOT_OPEN);
  EXPECT_EQ(io.Flush(), QON_VM_FILE_NOT_OPEN);
  EXPECT_EQ(io.Open((dir + "/missing").c_str(), QonZMemVirtualFileIO::kAny), QON_VM_FILE_NOT_FOUND);
  EXPECT_EQ(io.Create(p.c_str(), 0), QON_VM_FILE_EXISTS);
  EXPECT_EQ(io.DeleteFile(p.c_str()), 0);
  EXPECT_EQ(io.DeleteFile(p.c_str()), QON_VM_FILE_DELETE_FAILED);
}

TEST_F(FileIOTest, PlantedLinkCannotRedirectASwapFile) {
  const std::string victim = dir + "/victim";
  std::ofstream(victim) << "keep";
  const std::string dangling = dir + "/planted";
  ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dangling + ".vm0").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (dir + "/link.vm0").c_str()), 0);
  QonZMemVirtualManager mgr;
  ASSERT_EQ(mgr.Init(4096, 4, nullptr), 0);
  EXPECT_EQ(mgr.CreateSection(4, dangling.c_str(), nullptr, 0, 4), nullptr);
  EXPECT_EQ(mgr.CreateSection(4, (dir + "/link").c_str(), nullptr, 0, 4), nullptr);
  EXPECT_FALSE(fs::exists(dir + "/elsewhere"));
  EXPECT_EQ(FileSize(victim), 4u);
  QonZMemVirtualFileIO io;
  EXPECT_EQ(io.Open((dir + "/link.vm0").c_str(), QonZMemVirtualFileIO::kAny), QON_VM_FILE_OPEN_FAILED);
}

TEST_F(VmTest, SwapFileGrowsByStepToCapacityAndGoesAtTerm) {
  Start(4, 10, 4, 12);
  const std::string vm0 = dir + "/s.vm0", vm1 = dir + "/s.vm1";
  EXPECT_EQ(sec->GetSwapPath(), vm0);
  EXPECT_EQ(FileSize(vm0), 655360u);
  for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(sec->AllocHandle(), i);
  EXPECT_EQ(sec->AllocHandle(), 10);
  EXPECT_EQ(sec->GetHandleCount(), 12);
  EXPECT_EQ(FileSize(vm0), 12u * kBlock);
  EXPECT_EQ(sec->AllocHandle(), 11);
  EXPECT_EQ(sec->AllocHandle(), QON_VM_NO_HANDLE);

  EXPECT_EQ(sec->AddRef(3), 3);
  EXPECT_EQ(sec->Release(3), 0);
  EXPECT_EQ(sec->Release(3), 0);  // last reference: free
  EXPECT_EQ(sec->AddRef(3), QON_VM_BAD_INDEX);
  EXPECT_EQ(sec->Release(3), QON_VM_BAD_INDEX);
  EXPECT_EQ(sec->AddRef(12), QON_VM_BAD_INDEX);
  EXPECT_EQ(sec->AllocHandle(), 3);  // the freed handle comes back

  std::ofstream(vm1) << "x";  // a companion file goes with the section
  ASSERT_EQ(mgr.Term(), 0);
  EXPECT_FALSE(fs::exists(vm0));
  EXPECT_FALSE(fs::exists(vm1));
  EXPECT_EQ(mgr.Term(), QON_VM_NOT_INIT);
}

TEST_F(VmTest, ManagerAndSectionStatuses) {
  EXPECT_EQ(mgr.CreateSection(1, (dir + "/n").c_str(), nullptr, 0, 1), nullptr);  // not initialised
  EXPECT_EQ(mgr.Init(0, 4, nullptr), QON_VM_POOL_REFUSED);
  Start(2);
  EXPECT_EQ(mgr.Init(kBlock, 2, nullptr), QON_VM_ALREADY_INIT);
  EXPECT_EQ(mgr.CreateSection(1, (dir + "/s").c_str(), nullptr, 0, 1), nullptr);  // file exists
  QonZMemVirtualManager other;
  ASSERT_EQ(other.Init(4096, 1, nullptr), 0);
  EXPECT_EQ(other.DeleteSection(sec), QON_VM_NO_SECTION);
  int32_t i = sec->AllocHandle();
  EXPECT_EQ(sec->PageOut(i), QON_VM_NOT_MODIFIED);
  EXPECT_EQ(sec->UnlockRead(i), QON_VM_BAD_INDEX);
  EXPECT_EQ(sec->PageIn(i), QON_VM_NO_BLOCK);
  ASSERT_NE(sec->LockRead(i), nullptr);
  EXPECT_EQ(sec->PageIn(i), QON_VM_PAGE_LOCKED);
  EXPECT_EQ(sec->UnlockWrite(&i, nullptr, true), QON_VM_BAD_INDEX);  // read lock only
  EXPECT_EQ(sec->UnlockRead(i), 0);
  EXPECT_EQ(mgr.DeleteSection(sec), 0);
  EXPECT_EQ(mgr.GetSectionCount(), 0);
  EXPECT_EQ(mgr.GetPool().GetInUse(), 0);
}

TEST_F(VmTest, WriteLockOnSharedPageCopiesOnWrite) {
  Start(8);
  int32_t a = Page(0xA1);
  ASSERT_EQ(sec->AddRef(a), a);
  void* own = sec->LockRead(a);
  sec->UnlockRead(a);
  int32_t idx = a;
  uint8_t* p = static_cast<uint8_t*>(sec->LockWrite(idx, false));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, own);
  EXPECT_EQ(p[0], 0xA1);  // the copy starts with the page's contents
  std::memset(p, 0xB2, kBlock);
  ASSERT_EQ(sec->UnlockWrite(&idx, p, true), 0);
  EXPECT_NE(idx, a);
  EXPECT_EQ(Info(a).refCount, 1);
  EXPECT_EQ(Info(a).lockCount, 0);
  EXPECT_TRUE(Holds(a, 0xA1));
  EXPECT_TRUE(Holds(idx, 0xB2));
  EXPECT_EQ(Info(idx).state, QonZMemVirtualHandle::kModified);

  // An unmodified private copy is dropped and the index stays.
  ASSERT_EQ(sec->AddRef(a), a);
  int32_t same = a;
  void* q = sec->LockWrite(same, false);
  const int32_t inUse = mgr.GetPool().GetInUse();
  ASSERT_EQ(sec->UnlockWrite(&same, q, false), 0);
  EXPECT_EQ(same, a);
  EXPECT_EQ(mgr.GetPool().GetInUse(), inUse - 1);

  // The sharing ends while the copy is being written: the write must still
  // land in a page, and the pool must not lose the block.
  int32_t w = a;  // a has two references now
  uint8_t* c = static_cast<uint8_t*>(sec->LockWrite(w, false));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(sec->Release(a), 0);  // the other owner lets go: count 1
  std::memset(c, 0xC3, kBlock);
  ASSERT_EQ(sec->UnlockWrite(&w, c, true), 0);
  EXPECT_TRUE(Holds(w, 0xC3));
  if (w != a) {
    EXPECT_EQ(Info(a).refCount, 0);
  }
  EXPECT_EQ(mgr.GetPool().GetInUse(), mgr.GetResidentCount());
}

// Pool of 3; pages C (dirty) at the back, D (dirty), B (clean) in front, and
// the scan position in the last third: with the prepared flag the clean page
// goes without a write; without it the least recently used page is written.
TEST_F(VmTest, CleanPagesGoBeforeDirtyOnesWhenPrepared) {
  for (bool prepared : {true, false}) {
    SCOPED_TRACE(prepared);
    TearDown();
    SetUp();
    mgr.Term();
    Start(3);
    mgr.SetPrepared(prepared);
    int32_t A = Page(1), B = Page(2), C = Page(3);
    ASSERT_EQ(sec->PageOut(A), 0);
    ASSERT_EQ(sec->PageOut(B), 0);
    int32_t D = Page(4);  // takes A's block
    EXPECT_EQ(Info(A).memory, nullptr);
    ASSERT_TRUE(Holds(B, 2));  // B to the front: B, D, C
    if (prepared) {
      EXPECT_EQ(mgr.GetScanPosition(), 2);
    }
    ASSERT_TRUE(Holds(A, 1));  // needs a block again
    if (prepared) {
      EXPECT_EQ(Info(B).memory, nullptr);
      EXPECT_NE(Info(C).memory, nullptr);
      EXPECT_EQ(Info(C).state, QonZMemVirtualHandle::kModified);
    } else {
      EXPECT_EQ(Info(C).memory, nullptr);
      EXPECT_EQ(Info(C).state, QonZMemVirtualHandle::kInSwap);
      EXPECT_NE(Info(B).memory, nullptr);
    }
    EXPECT_NE(Info(D).memory, nullptr);
    EXPECT_TRUE(Holds(C, 3));
    EXPECT_TRUE(Holds(D, 4));
    EXPECT_TRUE(Holds(B, 2));
  }
}

TEST_F(VmTest, LockedPagesAreNeverGivenUp) {
  Start(2);
  int32_t a = Page(1), b = Page(2), c = Page(3);  // c pushed a out
  ASSERT_NE(sec->LockRead(b), nullptr);
  ASSERT_NE(sec->LockRead(c), nullptr);
  QonZMemVirtualHandle before = Info(a);
  EXPECT_EQ(sec->LockRead(a), nullptr);
  EXPECT_EQ(sec->LockWrite(a, false), nullptr);
  QonZMemVirtualHandle after = Info(a);
  EXPECT_EQ(after.memory, nullptr);
  EXPECT_EQ(after.lockCount, before.lockCount);
  EXPECT_EQ(after.state, before.state);
  EXPECT_EQ(mgr.ModifyRealMem(1), QON_VM_RESIZE_REFUSED);  // locked pages stay put
  sec->UnlockRead(b);
  sec->UnlockRead(c);
  EXPECT_TRUE(Holds(a, 1));
  EXPECT_TRUE(Holds(b, 2));
  EXPECT_TRUE(Holds(c, 3));
}

// Heap memory in one fixed chunk: growth happens in place, never moves.
class FixedAlloc : public QonZMemAlloc {
public:
  ~FixedAlloc() override { FreeAll(); }
  void* RawAlloc(size_t size) override { return size <= sizeof chunk_ ? chunk_ : nullptr; }
  void* RawRealloc(void* p, size_t newSize, size_t) override { return newSize <= sizeof chunk_ ? p : nullptr; }
  void RawFree(void*, size_t) override {}
  bool MayMove() const override { return false; }

private:
  alignas(65536) static inline char chunk_[11 * 65536];
};

TEST_F(VmTest, PoolGrowsOnDemandAndKeepsContentsWhenItMoves) {
  FixedAlloc fixed;
  for (QonZMemAlloc* alloc : {static_cast<QonZMemAlloc*>(&fixed), static_cast<QonZMemAlloc*>(nullptr)}) {
    SCOPED_TRACE(alloc ? "in place" : "heap");
    TearDown();
    SetUp();
    mgr.Term();
    ASSERT_EQ(mgr.Init(kBlock, 2, alloc), 0);
    sec = mgr.CreateSection(16, (dir + "/s").c_str(), nullptr, 16, 64);
    ASSERT_NE(sec, nullptr);
    mgr.SetAutoExpand(3, 9);
    std::vector<int32_t> pages;
    for (uint8_t b = 1; b <= 9; ++b) pages.push_back(Page(b));
    if (alloc) {
      EXPECT_EQ(mgr.GetPool().GetBlockCount(), 9);
      EXPECT_EQ(mgr.GetResidentCount(), 9);  // nothing had to go
    } else {
      EXPECT_GE(mgr.GetPool().GetBlockCount(), 8);  // a step that moved gives a page up
    }
    for (uint8_t b = 1; b <= 9; ++b) EXPECT_TRUE(Holds(pages[b - 1], b)) << int(b);
    int32_t more = Page(10);  // at the limit: the oldest page goes
    EXPECT_EQ(mgr.GetPool().GetBlockCount(), 9);
    EXPECT_TRUE(Holds(more, 10));
    // Shrinking writes back and frees the pages beyond the new end.
    ASSERT_GE(mgr.ModifyRealMem(4), 0);
    EXPECT_EQ(mgr.GetPool().GetBlockCount(), 4);
    EXPECT_LE(mgr.GetResidentCount(), 4);
    for (uint8_t b = 1; b <= 9; ++b) EXPECT_TRUE(Holds(pages[b - 1], b)) << int(b);
  }
}

TEST_F(VmTest, WriteBackAndPrefetch) {
  Start(4);
  std::vector<int32_t> p;
  for (uint8_t b = 1; b <= 4; ++b) p.push_back(Page(b));
  EXPECT_EQ(sec->GetModifiedCount(), 4);
  EXPECT_EQ(sec->WriteBackModified(0), 0);
  EXPECT_EQ(sec->WriteBackModified(3), 3);
  EXPECT_EQ(sec->GetModifiedCount(), 1);
  EXPECT_EQ(sec->WriteBackModified(-1), 1);
  EXPECT_EQ(sec->PageOut(p[0]), QON_VM_NOT_MODIFIED);
  int32_t e = Page(5), f = Page(6);  // push two clean pages out
  EXPECT_EQ(sec->Prefetch(-1), 0);   // no free block
  ASSERT_EQ(sec->Release(e), 0);
  ASSERT_EQ(sec->Release(f), 0);
  EXPECT_EQ(mgr.GetPool().GetFreeBlocks(), 2);
  EXPECT_EQ(sec->Prefetch(-1), 2);
  EXPECT_EQ(mgr.GetPool().GetFreeBlocks(), 0);
  for (uint8_t b = 1; b <= 4; ++b) {
    EXPECT_NE(Info(p[b - 1]).memory, nullptr);
    EXPECT_TRUE(Holds(p[b - 1], b));
  }
}

TEST_F(VmTest, ChecksumsAndMergingEqualPages) {
  Start(4);
  int32_t z = Page(0);
  EXPECT_EQ(sec->GetChecksum(z, false, false), 0u);  // nothing cached yet
  EXPECT_EQ(sec->GetChecksum(z, true, false), 1u);   // words exclusive-or to 0
  EXPECT_EQ(Info(z).checksum, 1u);

  int32_t a = Page(7), b = Page(7), c = Page(8);
  ASSERT_EQ(sec->AddRef(b), b);
  ASSERT_EQ(sec->AddRef(b), b);  // counts 1 and 3
  ASSERT_EQ(sec->WriteBackModified(-1), 4);
  QonZPairArray keys;
  ASSERT_EQ(keys.Add(static_cast<uint32_t>(a), 99), 0);
  EXPECT_EQ(sec->MergeIfEqual(a, c, true, nullptr), QON_VM_PAGES_DIFFER);
  EXPECT_EQ(sec->MergeIfEqual(a, b, true, &keys), b);
  EXPECT_EQ(Info(b).refCount, 4);
  EXPECT_EQ(Info(a).refCount, 0);
  uint32_t v = 0;
  EXPECT_EQ(keys.Find(static_cast<uint32_t>(b), &v), 0);
  EXPECT_EQ(v, 99u);
  EXPECT_EQ(sec->MergeIfEqual(b, b, true, nullptr), b);
  EXPECT_EQ(sec->MergeIfEqual(b, 500, true, nullptr), QON_VM_BAD_INDEX);
  int32_t fresh = sec->AllocHandle();  // state 0: nothing to merge
  EXPECT_EQ(sec->MergeIfEqual(fresh, fresh == a ? c : a, false, nullptr), QON_VM_BAD_INDEX);
}

}  // namespace

// The block class a page carries goes whenever the bytes it was taken from
// may have changed: a write, a write lock, freeing and handing out again.
TEST_F(VmTest, BlockClassIsForgottenWhenThePageChanges) {
  Start(8);
  int32_t a = Page(0x11);
  EXPECT_EQ(sec->GetBlockClass(a), 0);
  EXPECT_EQ(sec->GetBlockClass(-1), 0);
  EXPECT_EQ(sec->SetBlockClass(-1, 2), QON_VM_BAD_INDEX);
  EXPECT_EQ(sec->SetBlockClass(9999, 2), QON_VM_BAD_INDEX);

  ASSERT_EQ(sec->SetBlockClass(a, 3), 0);
  EXPECT_EQ(sec->GetBlockClass(a), 3);
  ASSERT_EQ(sec->SetBlockClass(a, 7), 0);  // not a class: forgotten
  EXPECT_EQ(sec->GetBlockClass(a), 0);

  // Written in place.
  ASSERT_EQ(sec->SetBlockClass(a, 2), 0);
  Fill(a, 0x22);
  EXPECT_EQ(sec->GetBlockClass(a), 0);

  // Taken while a writer holds the page.
  void* p = sec->LockWrite(a, false);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(sec->SetBlockClass(a, 3), 0);
  EXPECT_EQ(sec->GetBlockClass(a), 0);
  ASSERT_EQ(sec->UnlockWrite(&a, p, false), 0);

  // A shared page written through a private copy: the new page has none,
  // the old one keeps its own.
  ASSERT_EQ(sec->SetBlockClass(a, 1), 0);
  ASSERT_EQ(sec->AddRef(a), a);
  int32_t b = a;
  Fill(b, 0x33);
  ASSERT_NE(b, a);
  EXPECT_EQ(sec->GetBlockClass(a), 1);
  EXPECT_EQ(sec->GetBlockClass(b), 0);

  // Freed, then the handle handed out again.
  ASSERT_EQ(sec->Release(a), 0);
  EXPECT_EQ(sec->GetBlockClass(a), 0);
  ASSERT_EQ(sec->SetBlockClass(b, 3), 0);
  ASSERT_EQ(sec->Release(b), 0);
  bool reused = false;
  std::vector<int32_t> fresh;
  for (int k = 0; k < 16 && !reused; ++k) {
    const int32_t h = sec->AllocHandle();
    ASSERT_GE(h, 0);
    fresh.push_back(h);
    EXPECT_EQ(sec->GetBlockClass(h), 0);
    reused = h == b;
  }
  EXPECT_TRUE(reused);
  for (int32_t h : fresh) sec->Release(h);
}
