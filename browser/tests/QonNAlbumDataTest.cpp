// The album file: reading LF and damaged files, the exact written bytes
// (against an independent python3 model), writing only on change, the
// single writer (also across processes), file times, and a full disk, an
// interrupted save, a link and an oversized file keeping the old album; no
// FIFO or planted link is waited on or read through; lookups from several
// threads.
#include "browser/QonNAlbumData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/tests/SideFileTestTools.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::ReadFileText;
using qon_test::TempFolder;
using qon_test::WriteBytes;

class QonNAlbumData : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
  std::string AlbumFile() const { return dir_.File("$album.qon"); }
  // The shared album of the test folder; released by the caller.
  ::QonNAlbumData* Album() { return ::QonNAlbumData::GetAlbum(dir_.Path().c_str()); }

  TempFolder dir_;
};

TEST_F(QonNAlbumData, AnLfFileReadsWithItsBlanksAndRewritesInTheWrittenForm) {
  WriteBytes(AlbumFile(), "[IMG_0001.JPG]\nDEGREE = 90");
  ::QonNAlbumData* a = Album();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->GetSectionCount(), 1);
  EXPECT_EQ(a->GetSectionAt(0)->GetName(), "img_0001.jpg");
  EXPECT_EQ(a->GetString("IMG_0001.JPG", "degree", nullptr), " 90");
  EXPECT_EQ(a->GetInt("img_0001.jpg", "DEGREE", 0), 90);
  ASSERT_EQ(a->OpenForWrite(), 0);
  a->SetString("IMG_0001.JPG", "X", "1");
  a->SetString("IMG_0001.JPG", "X", nullptr);
  EXPECT_TRUE(a->Write());
  a->CloseFile();
  EXPECT_EQ(ReadFileText(AlbumFile()), "[img_0001.jpg]\r\nDEGREE= 90\r\n");
  a->Release();
  EXPECT_EQ(::QonNAlbumData::LoadedCount(), 0);
}

TEST_F(QonNAlbumData, LinesOutsideTheFormAreIgnored) {
  ::QonNAlbumData a(dir_.Path().c_str());
  const std::string text = std::string(
                               "orphan=1\r\n[a.jpg]\r\nno equals sign\r\n=starts with equals\r\n  KEY\t = v = w \r\r\n"
                               "[B.JPG]\n\n\nDEGREE=180\nDEGREE=90\n[ c ]\nk=v") +
                           std::string(1, '\0') + "after=zero";
  a.ParseBytes(text.data(), static_cast<int64_t>(text.size()));
  ASSERT_EQ(a.GetSectionCount(), 3);
  QonNAlbumSection* s = a.FindSection("A.JPG");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->GetSize(), 1);
  EXPECT_STREQ(s->GetAt(0).Key(), "KEY");
  EXPECT_STREQ(s->GetAt(0).Value(), " v = w ");
  // A key that occurs twice is kept twice, in file order.
  EXPECT_EQ(a.FindSection("b.jpg")->GetSize(), 2);
  EXPECT_EQ(a.GetString("b.jpg", "DEGREE", nullptr).size(), 3u);
  // The last line has no line end; a zero byte ends a line and what
  // follows it is kept.
  EXPECT_EQ(a.GetString(" C ", "k", nullptr), "v");
  EXPECT_EQ(a.GetString(" c ", "after", nullptr), "zero");
  EXPECT_EQ(a.GetString("missing", "k", "def"), "def");
  EXPECT_EQ(a.GetInt("b.jpg", "missing", -7), -7);
  EXPECT_EQ(a.BuildText(), "[a.jpg]\r\nKEY= v = w \r\n[b.jpg]\r\nDEGREE=180\r\nDEGREE=90\r\n[ c ]\r\nafter=zero\r\nk=v\r\n");
}

TEST_F(QonNAlbumData, IntegersReadDecimalThenWholeHexadecimalElseZero) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"90", 90}, {" -12 ", -12}, {"0x1F", 31}, {"ff", 255}, {"12abc", 76476}, {"12xyz", 0}, {"", 0}, {"abc", 2748}, {"1 2", 0}};
  for (const Case& c : cases) EXPECT_EQ(::QonNAlbumData::ParseInt(c.text), c.value) << c.text;
}

TEST_F(QonNAlbumData, TheWrittenBytesMatchAnIndependentModel) {
  if (!qon_test::HaveProgram("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const std::string changes = dir_.File("changes.txt"), expected = dir_.File("expected.bin");
  std::string out;
  ASSERT_EQ(qon_test::RunCommand(qon_test::Python() + " " + qon_test::TestSourceFolder() + "/album_bytes.py '" + changes + "' '" +
                                     expected + "'",
                                 &out),
            0)
      << out;
  ::QonNAlbumData* a = Album();
  ASSERT_EQ(a->OpenForWrite(), 0);
  std::istringstream lines(ReadFileText(changes));
  std::string line;
  while (std::getline(lines, line)) {
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    EXPECT_EQ(a->SetString(line.substr(0, t1).c_str(), line.substr(t1 + 1, t2 - t1 - 1).c_str(),
                           line.substr(t2 + 1).c_str()),
              1);
  }
  EXPECT_TRUE(a->Write());
  a->CloseFile();
  EXPECT_EQ(ReadFileText(AlbumFile()), ReadFileText(expected));
  a->Release();
}

TEST_F(QonNAlbumData, OnlyChangesAreWrittenAndTimeStampOnlySectionsDisappear) {
  WriteBytes(AlbumFile(), "[a.jpg]\r\n*TIMESTAMP=20240501100000\r\n[b.jpg]\r\nDEGREE=90\r\n");
  qon_test::SetModifiedSeconds(AlbumFile(), 1000000000);
  ::QonNAlbumData* a = Album();
  ASSERT_EQ(a->OpenForWrite(), 0);
  EXPECT_EQ(a->SetString("b.jpg", "DEGREE", "90"), 1);
  EXPECT_FALSE(a->IsChanged());
  EXPECT_TRUE(a->Write());
  EXPECT_EQ(qon_test::ModifiedSeconds(AlbumFile()), 1000000000);
  // Texts the written form cannot carry are refused and change nothing.
  EXPECT_EQ(a->SetString("b.jpg", "A=B", "1"), 0);
  EXPECT_EQ(a->SetString("b.jpg", "[x", "y]"), 0);
  EXPECT_EQ(a->SetString("b.jpg", "C", "line\r\nbreak"), 0);
  EXPECT_EQ(a->SetString("b\nc", "C", "1"), 0);
  EXPECT_EQ(a->SetString("b.jpg", " \t", "1"), 0);
  EXPECT_FALSE(a->IsChanged());
  // A new key loses its leading blanks; an empty value is a value.
  EXPECT_EQ(a->SetString("b.jpg", "  COMMENT", ""), 1);
  EXPECT_TRUE(a->IsChanged());
  EXPECT_TRUE(a->Write());
  a->CloseFile();
  EXPECT_EQ(ReadFileText(AlbumFile()), "[b.jpg]\r\nCOMMENT=\r\nDEGREE=90\r\n");
  a->Release();
}

TEST_F(QonNAlbumData, OneWriterAtATimeAlsoAcrossProcesses) {
  ::QonNAlbumData* a = Album();
  ::QonNAlbumData* same = Album();
  EXPECT_EQ(a, same);
  same->Release();
  ASSERT_EQ(a->OpenForWrite(), 0);
  EXPECT_EQ(a->OpenForWrite(), 3);
  // Another album object on the folder (as in another process) is kept
  // out by the file's lock.
  ::QonNAlbumData other(dir_.Path().c_str());
  EXPECT_EQ(other.OpenForWrite(), 3);
  pid_t child = fork();
  if (child == 0) {
    ::QonNAlbumData there(dir_.Path().c_str());
    _exit(there.OpenForWrite());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // A save keeps the lock: the new file is held as well.
  a->SetInt("a.jpg", "DEGREE", 90);
  ASSERT_TRUE(a->Write());
  EXPECT_EQ(other.OpenForWrite(), 3);
  a->CloseFile();
  EXPECT_EQ(a->OpenForWrite(), 0);
  a->CloseFile();
  EXPECT_EQ(other.OpenForWrite(), 0);
  EXPECT_EQ(other.GetInt("a.jpg", "DEGREE", 0), 90);
  other.CloseFile();
  a->Release();
}

TEST_F(QonNAlbumData, SectionNamesLowerCaseTheirAsciiLettersOnly) {
  ::QonNAlbumData a(dir_.Path().c_str());
  ASSERT_EQ(a.OpenForWrite(), 0);
  a.SetString("\xE3\x81\x82" "A.JPG", "DEGREE", "90");
  EXPECT_EQ(a.GetSectionAt(0)->GetName(), "\xE3\x81\x82" "a.jpg");
  EXPECT_EQ(a.GetInt("\xE3\x81\x82" "a.JPG", "DEGREE", 0), 90);
  // Texts that are not UTF-8 (an album from a Shift-JIS system) stay apart.
  a.SetString("\x82\xA0.jpg", "DEGREE", "1");
  a.SetString("\x82\xA2.jpg", "DEGREE", "2");
  EXPECT_EQ(a.GetInt("\x82\xA0.jpg", "DEGREE", 0), 1);
  EXPECT_EQ(a.GetInt("\x82\xA2.jpg", "DEGREE", 0), 2);
  ASSERT_TRUE(a.Write());
  a.CloseFile();
  EXPECT_EQ(ReadFileText(AlbumFile()).substr(0, 12), "[\xE3\x81\x82" "a.jpg]\r\n");
}

TEST_F(QonNAlbumData, ARewriteWithinTheRecordedSecondMovesTheTimeOn) {
  WriteBytes(AlbumFile(), "[a.jpg]\r\nDEGREE=90\r\n");
  const int64_t ahead = static_cast<int64_t>(std::time(nullptr)) + 100;
  qon_test::SetModifiedSeconds(AlbumFile(), ahead);
  ::QonNAlbumData a(dir_.Path().c_str());
  ASSERT_EQ(a.OpenForWrite(), 0);
  a.SetInt("a.jpg", "DEGREE", 180);
  ASSERT_TRUE(a.Write());
  EXPECT_EQ(qon_test::ModifiedSeconds(AlbumFile()), ahead + 2);
  a.SetInt("a.jpg", "DEGREE", 270);
  ASSERT_TRUE(a.Write());
  EXPECT_EQ(qon_test::ModifiedSeconds(AlbumFile()), ahead + 4);
  a.CloseFile();
}

TEST_F(QonNAlbumData, FailedSavesKeepTheOldFileAndTheChanges) {
  std::filesystem::create_directory(dir_.File("real"));
  const std::string target = dir_.File("real/album.txt");
  const std::string old = "[a.jpg]\r\nDEGREE=90\r\n";
  WriteBytes(target, old);
  ASSERT_EQ(symlink("real/album.txt", AlbumFile().c_str()), 0);
  ::QonNAlbumData a(dir_.Path().c_str());
  ASSERT_EQ(a.OpenForWrite(), 0);
  for (int i = 0; i < 200; ++i) a.SetString(("img_" + std::to_string(i) + ".jpg").c_str(), "COMMENT", "a comment");
  {
    qon_test::FileSizeLimit limit(old.size() + 50);
    EXPECT_FALSE(a.Write());
  }
  EXPECT_TRUE(a.IsChanged());
  EXPECT_EQ(ReadFileText(target), old);
  ::QonNAlbumData::InterruptWritesForTest(true);
  EXPECT_FALSE(a.Write());
  ::QonNAlbumData::InterruptWritesForTest(false);
  EXPECT_EQ(ReadFileText(target), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("real")), std::filesystem::directory_iterator()),
            1);
  // The next save writes them, into the link's target.
  EXPECT_TRUE(a.Write());
  a.CloseFile();
  EXPECT_TRUE(std::filesystem::is_symlink(AlbumFile()));
  ::QonNAlbumData b(dir_.Path().c_str());
  b.Load(false);
  EXPECT_EQ(b.GetInt("a.jpg", "DEGREE", 0), 90);
  EXPECT_EQ(b.GetString("img_199.jpg", "COMMENT", nullptr), "a comment");
}

TEST_F(QonNAlbumData, AFileThatCannotBeReadWholeIsNeverSavedOver) {
  {
    std::ofstream big(AlbumFile(), std::ios::binary);
    big << "[a.jpg]\r\nDEGREE=90\r\n";
  }
  std::filesystem::resize_file(AlbumFile(), ::QonNAlbumData::kMaxFileBytes + 1);
  ::QonNAlbumData* a = Album();
  EXPECT_EQ(a->GetSectionCount(), 0);
  EXPECT_TRUE(a->ReadFailed());
  EXPECT_EQ(a->OpenForWrite(), 3);
  EXPECT_FALSE(a->Write() && a->IsChanged());
  a->Release();
  EXPECT_EQ(std::filesystem::file_size(AlbumFile()), static_cast<uintmax_t>(::QonNAlbumData::kMaxFileBytes + 1));
}

TEST_F(QonNAlbumData, TimeStampsNameOnlyFilesOfTheFolder) {
  const std::string folder = dir_.File("photos") + "/";
  std::filesystem::create_directory(folder);
  auto format = [](int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    struct tm local;
    localtime_r(&tt, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text);
  };
  // A last-write time after the birth time (now) is the later one.
  const int64_t later = static_cast<int64_t>(std::time(nullptr)) + 400 * 86400;
  // The section name is stored lower-cased; the file is found as spelt.
  WriteBytes(folder + "A.JPG", "x");
  qon_test::SetModifiedSeconds(folder + "A.JPG", later);
  std::string text;
  ASSERT_TRUE(QonNAlbumSection("A.JPG").GetFileTimeStamp(folder.c_str(), &text));
  EXPECT_EQ(text, format(later));
  // A name that leads out of the folder counts as a missing file: the
  // current time, not the time of the file it names.
  WriteBytes(dir_.File("outside.jpg"), "x");
  qon_test::SetModifiedSeconds(dir_.File("outside.jpg"), later);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  ASSERT_TRUE(QonNAlbumSection("sub/../../outside.jpg").GetFileTimeStamp(folder.c_str(), &text));
  EXPECT_TRUE(text == format(now) || text == format(now + 1)) << text;
  ASSERT_TRUE(QonNAlbumSection("missing.jpg").GetFileTimeStamp(folder.c_str(), &text));
  EXPECT_TRUE(text == format(now) || text == format(now + 1)) << text;
  for (const char* name : {".hidden", "a*.jpg", "a?.jpg"})
    EXPECT_FALSE(QonNAlbumSection(name).GetFileTimeStamp(folder.c_str(), &text)) << name;
}

}  // namespace

namespace {

// What stands at "$album.qon" instead of a file: no read or open waits on it
// (each runs in a child that an alarm would kill), nothing is read through a
// link another user planted, and nothing is created at its target.
TEST_F(QonNAlbumData, NoFileStandInIsWaitedOnReadThroughOrWritten) {
  const std::string outside = dir_.File("outside.txt");
  const std::string kept = "[x.jpg]\r\nCOMMENT=not for this album\r\n";
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> plant;
  } cases[] = {
      {"fifo", false, [&] { ASSERT_EQ(mkfifo(AlbumFile().c_str(), 0600), 0); }},
      {"folder", false, [&] { ASSERT_TRUE(std::filesystem::create_directory(AlbumFile())); }},
      {"link of another user", true,
       [&] {
         ASSERT_EQ(symlink(outside.c_str(), AlbumFile().c_str()), 0);
         ASSERT_EQ(lchown(AlbumFile().c_str(), 65534, 65534), 0);
       }},
      {"dangling link of another user", true,
       [&] {
         ASSERT_EQ(symlink(dir_.File("made.txt").c_str(), AlbumFile().c_str()), 0);
         ASSERT_EQ(lchown(AlbumFile().c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;
    std::filesystem::remove_all(AlbumFile());
    WriteBytes(outside, kept);
    c.plant();
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(10);
      ::QonNAlbumData* a = Album();
      int code = 0;
      if (a->GetSectionCount() != 0 || !a->ReadFailed()) code = 3;
      if (a->OpenForWrite() != 3) code = 4;
      a->SetString("y.jpg", "DEGREE", "90");
      if (a->Write()) code = 5;
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileText(outside), kept);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("made.txt")));
    struct stat st;
    ASSERT_EQ(lstat(AlbumFile().c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));  // left as it was
  }
}

// Handles on several threads share one album: lookups by each of them, which
// move the album's one-entry cache, always answer for the name asked.
TEST_F(QonNAlbumData, LookupsFromSeveralThreadsAnswerForTheirOwnName) {
  ::QonNAlbumData* a = Album();
  constexpr int kSections = 64;
  std::string text;
  for (int i = 0; i < kSections; ++i) text += "[s" + std::to_string(i) + "]\r\nV=" + std::to_string(i) + "\r\n";
  a->ParseBytes(text.data(), static_cast<int64_t>(text.size()));
  ASSERT_EQ(a->GetSectionCount(), kSections);
  std::atomic<int> wrong{0};
  std::atomic<bool> stop{false};
  auto work = [&](int seed) {
    unsigned r = static_cast<unsigned>(seed) * 2654435761u;
    while (!stop) {
      r = r * 1103515245u + 12345u;
      const int k = static_cast<int>((r >> 8) % kSections);
      const std::string name = "s" + std::to_string(k);
      const int32_t at = a->FindSectionIndex(name.c_str());
      QonNAlbumSection* s = a->GetSectionAt(at);
      if (!s || s->GetName() != name) ++wrong;
      QonNAlbumSection* found = a->FindSection(name.c_str());
      if (!found || found->GetName() != name) ++wrong;
      if (a->GetInt(name.c_str(), "V", -1) != k) ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work, i + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  a->Release();
}

}  // namespace
