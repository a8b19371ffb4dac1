// The fault seam: off it changes nothing; armed, the chosen call of the file
// layer fails with the chosen errno value, and the file operations built on
// it leave every file whole in one place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FaultSeam.h"
#include "platform/File.h"
#include "platform/FileOperations.h"
#include "platform/tests/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using qon_test::ReadFileText;
using qon_test::TempFolder;

void Put(const std::string& path, const std::string& text) {
  ASSERT_TRUE(plat::ReplaceFileContents(path.c_str(), text.data(), int64_t(text.size())));
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FaultSeam, OffCountsNothingAndFailsNothing) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  Put(t.File("a"), "x");
  EXPECT_EQ(plat::FaultSeamCheck(plat::FaultOp::Rename), 0);
  EXPECT_TRUE(plat::RenameFileNoReplace(t.File("a").c_str(), t.File("b").c_str()));
  EXPECT_EQ(plat::FaultSeamCount(plat::FaultOp::Any), 0);
}

TEST(FaultSeam, ArmedCallFailsWithItsErrnoOnce) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  Put(t.File("a"), "1");
  Put(t.File("b"), "2");
  plat::FaultSeamScope seam(plat::FaultOp::Rename, 2, EXDEV);
  EXPECT_TRUE(plat::RenameFileNoReplace(t.File("a").c_str(), t.File("a2").c_str()));
  errno = 0;
  EXPECT_FALSE(plat::RenameFileNoReplace(t.File("b").c_str(), t.File("b2").c_str()));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_TRUE(plat::FaultSeamFired());
  EXPECT_TRUE(plat::RenameFileNoReplace(t.File("b").c_str(), t.File("b2").c_str()));
  EXPECT_EQ(plat::FaultSeamCount(plat::FaultOp::Rename), 3);
  EXPECT_EQ(Names(t.Path()), (std::vector<std::string>{"a2", "b2"}));
}

// A failed write or rename of a replacement keeps the old contents and
// leaves no temporary file, for every write and rename it makes.
TEST(FaultSeam, ReplaceKeepsOldContentsAtEveryFault) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  const std::string path = t.File("p.txt");
  Put(path, "old");
  const std::string big(200000, 'n');
  for (plat::FaultOp op : {plat::FaultOp::Write, plat::FaultOp::Rename}) {
    plat::FaultSeamStart();
    ASSERT_TRUE(plat::ReplaceFileContents(path.c_str(), big.data(), int64_t(big.size())));
    const int calls = plat::FaultSeamCount(op);
    plat::FaultSeamStop();
    ASSERT_GE(calls, 1);
    Put(path, "old");
    for (int k = 1; k <= calls; ++k) {
      plat::FaultSeamScope seam(op, k, ENOSPC);
      int err = 0;
      EXPECT_FALSE(plat::ReplaceFileContents(path.c_str(), big.data(), int64_t(big.size()), &err));
      EXPECT_EQ(err, ENOSPC);
      EXPECT_EQ(ReadFileText(path), "old");
      EXPECT_EQ(Names(t.Path()), std::vector<std::string>{"p.txt"});
    }
  }
}

// A move whose rename reports another file system copies and removes; a
// failed write of the copy or unlink of the original, at every call the move
// reaches, leaves the file at its old place alone.
TEST(FaultSeam, MoveAcrossFileSystemsKeepsOneCopy) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  fs::create_directory(t.File("from"));
  fs::create_directory(t.File("to"));
  const std::string src = t.File("from/f.bin");
  const std::string dst = t.File("to/f.bin");
  const std::string bytes(150000, 'b');
  for (plat::FaultOp op : {plat::FaultOp::Write, plat::FaultOp::Unlink}) {
    Put(src, bytes);
    plat::FaultSeamArm(plat::FaultOp::Rename, 1, EXDEV);
    ASSERT_EQ(plat::CopyOrMovePaths({src}, t.File("to"), false), plat::FileOpResult::Ok);
    const int calls = plat::FaultSeamCount(op);
    plat::FaultSeamStop();
    ASSERT_GE(calls, 1);
    EXPECT_EQ(ReadFileText(dst), bytes);
    EXPECT_FALSE(fs::exists(src));
    fs::remove(dst);
    for (int k = 1; k <= calls; ++k) {
      Put(src, bytes);
      plat::FaultSeamScope seam(plat::FaultOp::Rename, 1, EXDEV);
      plat::FaultSeamAdd(op, k, EIO);
      EXPECT_EQ(plat::CopyOrMovePaths({src}, t.File("to"), false), plat::FileOpResult::Failed);
      EXPECT_TRUE(plat::FaultSeamFired());
      EXPECT_EQ(ReadFileText(src), bytes) << k;
      EXPECT_TRUE(Names(t.File("to")).empty()) << k;
    }
  }
}

// A delete for good that cannot unlink leaves the file as it was.
TEST(FaultSeam, FailedUnlinkKeepsTheFile) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  Put(t.File("a"), "a");
  Put(t.File("b"), "b");
  plat::FaultSeamScope seam(plat::FaultOp::Unlink, 2, EIO);
  EXPECT_EQ(plat::DeletePaths({t.File("a"), t.File("b")}, false), plat::FileOpResult::Failed);
  EXPECT_EQ(Names(t.Path()), std::vector<std::string>{"b"});
  EXPECT_EQ(ReadFileText(t.File("b")), "b");
}

}  // namespace
