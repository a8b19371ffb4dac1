// Develop and save of the current frame through the save dialog (checked
// with djpeg, exiftool and tiffinfo), the develop threads' priority code,
// the batch output names over real folders, and a full disk in a child
// process under a file-size limit and on a small tmpfs of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/server/QonEEngineObjects.h"

namespace {

using brelchange::Controller;
namespace fs = std::filesystem;

constexpr const char* kImageWriteFailed = "現像結果の書き込みに失敗しました。";
constexpr const char* kDiskFull = "保存先の空き容量が足りません。";
constexpr const char* kConflict = "一括現像処理：　保存先に同一名のファイルが存在します。保存先を決定してください。";

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

class BrelmonteMainDevelop : public brelchange::Fixture {
protected:
  // The frame IMG_0001.dng, current and shown; the panel shows its set with
  // a bias, so the parameter file needs writing.
  BrelmonteFileData* Frame(Controller& m, int32_t w = 96, int32_t h = 64) {
    EXPECT_TRUE(MakeDngs({"IMG_0001.dng"}, w, h));
    BrelmonteFileData* r = m.Add({Path("IMG_0001.dng")});
    EXPECT_NE(r, nullptr);
    if (r == nullptr) return nullptr;
    m.Show(0);
    EXPECT_NE(m.GetDevelopParam(0), nullptr);
    m.PanelWithBias(0.25);
    return r;
  }
  std::string Sha(const std::string& path) { return Tool({"sha256sum", path}).substr(0, 64); }
  // Waits for the child half of a full-disk test; the messages it showed,
  // one a line.
  std::string ChildMessages(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return ReadBytes(Path("messages.txt"));
  }
  // The message of a save whose write met a full disk.
  static std::string DiskFullMessage(const std::string& target) {
    return std::string(kImageWriteFailed) + "\n" + target + "\n" + kDiskFull + "\n";
  }
};

// ---- output names -------------------------------------------------------------------

TEST_F(BrelmonteMainDevelop, TargetPathsFromTheSettings) {
  using E = QonGEnvironment;
  struct Case {
    const char* name;
    int32_t fileType, folderType, rename;
    std::vector<std::string> present;  // files made first ("d/" a folder)
    std::vector<std::string> companions;  // the frame's other files
    std::string answer;                   // the conflict dialog's pick ("" cancels)
    std::string expected;                 // "" for the empty path
    bool cancelled, asked;
  };
  std::vector<std::string> many = {"IMG_0005.jpg"};
  for (int n = 1; n <= 101; ++n) many.push_back("IMG_0005_" + std::to_string(n) + ".jpg");
  const std::vector<Case> cases = {
      {"jpeg type", 4, E::SAME, E::AUTO_EXPAND, {}, {}, "", "IMG_0005.jpg", false, false},
      {"type 9", 9, E::SAME, E::AUTO_EXPAND, {}, {}, "", "IMG_0005.tif", false, false},
      {"tiff type", 1, E::SAME, E::AUTO_EXPAND, {}, {}, "", "IMG_0005.tif", false, false},
      {"expand", 4, E::SAME, E::AUTO_EXPAND, {"IMG_0005.jpg", "IMG_0005_1.jpg"}, {}, "", "IMG_0005_2.jpg", false, false},
      {"expand full", 4, E::SAME, E::AUTO_EXPAND, many, {}, "", "", false, false},
      {"relative missing", 4, E::RELATIVE, E::AUTO_EXPAND, {}, {}, "", "", false, false},
      {"relative", 4, E::RELATIVE, E::AUTO_EXPAND, {"d/out"}, {}, "", "out/IMG_0005.jpg", false, false},
      {"absolute", 3, E::ABSOLUTE, E::AUTO_EXPAND, {"d/abs"}, {}, "", "abs/IMG_0005.jpg", false, false},
      {"confirm pick", 4, E::SAME, E::CONFIRM, {"IMG_0005.jpg"}, {}, "IMG_0005.jpg", "IMG_0005.jpg", false, true},
      {"confirm other", 4, E::SAME, E::CONFIRM, {"IMG_0005.jpg"}, {}, "x.jpg", "x.jpg", false, true},
      {"confirm cancel", 4, E::SAME, E::CONFIRM, {"IMG_0005.jpg"}, {}, "", "", true, true},
      {"confirm own", 4, E::SAME, E::CONFIRM, {"IMG_0005.jpg"}, {}, "IMG_0005.CR2", "", false, true},
      {"confirm own mvd", 4, E::SAME, E::CONFIRM, {"IMG_0005.jpg"}, {}, "IMG_0005.mvd", "", false, true},
      {"overwrite", 4, E::SAME, E::OVERWRITE, {"IMG_0005.jpg"}, {}, "", "IMG_0005.jpg", false, false},
      {"skip present", 4, E::SAME, E::SKIP, {"IMG_0005.jpg"}, {}, "", "", false, false},
      {"skip absent", 4, E::SAME, E::SKIP, {}, {}, "", "IMG_0005.jpg", false, false},
      // The camera's own JPEG of the frame is never the output.
      {"overwrite own", 4, E::SAME, E::OVERWRITE, {}, {"IMG_0005.jpg"}, "", "", false, false},
      {"overwrite own tiff", 1, E::SAME, E::OVERWRITE, {}, {"IMG_0005.tif"}, "", "", false, false},
      {"expand own", 4, E::SAME, E::AUTO_EXPAND, {}, {"IMG_0005.jpg"}, "", "IMG_0005_1.jpg", false, false},
      {"confirm own companion", 4, E::SAME, E::CONFIRM, {}, {"IMG_0005.jpg"}, "IMG_0005.jpg", "", false, true},
  };
  ASSERT_TRUE(MakeDngs({"raw.dng"}));
  int32_t k = 0;
  for (const Case& c : cases) {
    const std::string folder = Path("case" + std::to_string(k++));
    fs::create_directories(folder);
    fs::copy_file(Path("raw.dng"), folder + "/IMG_0005.CR2");
    for (const std::string& p : c.present) {
      if (p.rfind("d/", 0) == 0)
        fs::create_directories(folder + "/" + p.substr(2));
      else
        std::ofstream(folder + "/" + p) << "old";
    }
    std::vector<std::string> paths = {folder + "/IMG_0005.CR2"};
    for (const std::string& p : c.companions) {
      std::ofstream(folder + "/" + p) << "camera";
      paths.push_back(folder + "/" + p);
    }
    Controller m;
    BrelmonteFileData* r = m.Add(paths);
    ASSERT_NE(r, nullptr);
    QonYPathSpecA main;
    r->GetMainPathA(&main);
    ASSERT_EQ(std::string(main.GetFullPathText()), folder + "/IMG_0005.CR2") << c.name;
    QonGEnvironment env;
    env.FileType = c.fileType;
    env.ResultFolderType = c.folderType;
    env.ResultAutoRename = c.rename;
    env.ResultRelativeFolder.SetFolderText("out");
    env.ResultAbsoluteFolder.SetFolderText((folder + "/abs").c_str());
    m.saveAnswers.push_back(c.answer.empty() ? "" : folder + "/" + c.answer);
    uint8_t cancelled = 9;
    const QonYPathSpecA got = m.GetTargetPath2(r, &env, &cancelled);
    const std::string text = got.IsValid() ? got.GetFullPathText() : "";
    EXPECT_EQ(text, c.expected.empty() ? "" : folder + "/" + c.expected) << c.name;
    EXPECT_EQ(cancelled, c.cancelled ? 1 : 0) << c.name;
    ASSERT_EQ(m.dialogMessages.size(), c.asked ? 1u : 0u) << c.name;
    if (c.asked) {
      EXPECT_EQ(m.dialogMessages[0], kConflict);
      EXPECT_EQ(m.dialogProposals[0], folder + "/IMG_0005.jpg") << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(Path("case5/out"))) << "a missing folder is not made";
}

// A name that the file system cannot hold is never cut to fit.
TEST_F(BrelmonteMainDevelop, LongNamesGiveTheEmptyPath) {
  const std::string base(250, 'L');
  ASSERT_TRUE(MakeDngs({base + ".dng"}));
  std::ofstream(Path(base + ".jpg")) << "old";
  Controller m;
  BrelmonteFileData* r = m.Add({Path(base + ".dng")});
  ASSERT_NE(r, nullptr);
  QonGEnvironment env;
  env.FileType = QonGEnvironment::EXIF_JPEG422;
  env.ResultAutoRename = QonGEnvironment::AUTO_EXPAND;
  EXPECT_FALSE(m.GetTargetPath2(r, &env, nullptr).IsValid());
  env.FileType = QonGEnvironment::TIFFRGB8;
  const QonYPathSpecA tif = m.GetTargetPath2(r, &env, nullptr);
  ASSERT_TRUE(tif.IsValid());
  EXPECT_EQ(std::string(tif.GetFullPathText()), Path(base + ".tif"));
}

// ---- develop and save ---------------------------------------------------------------

TEST_F(BrelmonteMainDevelop, JpegAndTiffOutputsReadByOutsideTools) {
  Controller m;
  BrelmonteFileData* r = Frame(m);
  ASSERT_NE(r, nullptr);
  // The frame is turned a quarter: the output says so in its Orientation.
  ASSERT_EQ(r->SetUserOrientation(6, false), 0);
  m.PanelWithBias(0.25);
  QonGEnvironment env = m.GetEnvironment();
  env.RotateOnDevelop = false;
  struct {
    int32_t fileType;
    const char* name;
    const char* bits;
  } cases[] = {{QonGEnvironment::EXIF_JPEG422, "out.jpg", nullptr},
               {QonGEnvironment::TIFFRGB8, "out8.tif", "8"},
               {QonGEnvironment::TIFFRGB16, "out16.tif", "16"}};
  for (const auto& c : cases) {
    env.FileType = c.fileType;
    m.SetEnvironment(env);
    m.saveAnswers.push_back(Path(c.name));
    m.ExecuteDevelop(static_cast<QonZProgress*>(nullptr));
    ASSERT_TRUE(fs::exists(Path(c.name))) << c.name;
    if (c.bits != nullptr) {
      EXPECT_NE(Tool({"tiffinfo", Path(c.name)}).find(std::string("Bits/Sample: ") + c.bits), std::string::npos)
          << c.name;
    }
  }
  EXPECT_TRUE(m.messageBoxes.empty()) << m.messageBoxes.front();
  // The parameter file was there before the first image was written.
  ASSERT_EQ(m.paramFileBeforeImage.size(), 3u);
  EXPECT_TRUE(m.paramFileBeforeImage[0]);
  // djpeg decodes the JPEG without a warning.
  const std::string cmd = "djpeg -outfile /dev/null '" + Path("out.jpg") + "' 2> '" + Path("djpeg.txt") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadBytes(Path("djpeg.txt")), "");
  // exiftool reads the Exif version and the frame's orientation.
  const std::string orientation = std::to_string(m.GetFileData(0)->GetUserOrientation());
  EXPECT_EQ(orientation, "6");
  EXPECT_EQ(Tool({"exiftool", "-T", "-n", "-ExifVersion", "-Orientation", Path("out.jpg")}),
            "0221\t" + orientation + "\n");
}

TEST_F(BrelmonteMainDevelop, CancelledDialogWritesNothing) {
  Controller m;
  ASSERT_NE(Frame(m), nullptr);
  const auto before = Listing(dir);
  m.saveAnswers.push_back("");
  m.ExecuteDevelop(static_cast<QonZProgress*>(nullptr));
  EXPECT_EQ(Listing(dir), before);
  EXPECT_TRUE(m.paramFileBeforeImage.empty());
  EXPECT_TRUE(m.messageBoxes.empty());
  // Without a panel set nothing is asked at all.
  m.panelParam.reset();
  m.ExecuteDevelop(0);
  EXPECT_EQ(m.dialogMessages.size(), 1u);
}

// A failed develop and save says what failed: a frame whose file was cut
// short after it was opened is a read failure naming the file; a target
// whose folder is gone is a write failure naming the target.
TEST_F(BrelmonteMainDevelop, AFailureNamesTheFileThatFailed) {
  struct Case {
    const char* name;
    bool cutFrame;
    const char* target;  // inside the test's folder
    std::string expected;
  };
  const Case cases[] = {
      {"frame cut short", true, "out.jpg",
       "Fileの読込に失敗しました\n" + Path("IMG_0001.dng") + "\n" + BrelmonteMain::kRawNotDevelopedText},
      {"folder gone", false, "gone/out.jpg",
       std::string(kImageWriteFailed) + "\n" + Path("gone/out.jpg") + "\n保存先のフォルダがありません。"},
  };
  for (const Case& c : cases) {
    Controller m;
    BrelmonteFileData* r = Frame(m, 400, 300);
    ASSERT_NE(r, nullptr) << c.name;
    if (c.cutFrame) fs::resize_file(Path("IMG_0001.dng"), 3000);
    m.messageBoxes.clear();
    m.saveAnswers.push_back(Path(c.target));
    m.ExecuteDevelop(static_cast<QonZProgress*>(nullptr));
    ASSERT_EQ(m.messageBoxes.size(), 1u) << c.name;
    EXPECT_EQ(m.messageBoxes[0], c.expected) << c.name;
    EXPECT_FALSE(fs::exists(Path(c.target))) << c.name;
    fs::remove(Path("IMG_0001.dng"));
    fs::remove(Path("IMG_0001.mvd"));
  }
}

// The message of a failed develop over the ways an output refuses a save
// and a raw fails: a target the kernel refuses (each made here for real)
// names the output and why; a full disk, no memory and a write that failed
// say so; otherwise the raw is named with what is wrong with it. The
// reason lines of the refusals a plain test cannot make (a read-only file
// system, another user's folder, a quota: the platform's tests make them)
// come from the same table.
TEST_F(BrelmonteMainDevelop, AFailedWriteNamesTheOutputAndWhyAFailedReadTheRaw) {
  Controller m;
  BrelmonteFileData* r = Frame(m);
  ASSERT_NE(r, nullptr);
  const std::string raw = Path("IMG_0001.dng");
  fs::create_directories(Path("taken.jpg"));
  std::ofstream(Path("plain")) << "a file";
  const std::string longName = Path(std::string(296, 'n') + ".jpg");
  const auto write = [](const std::string& target, const std::string& why) {
    return std::string(kImageWriteFailed) + "\n" + target + (why.empty() ? "" : "\n" + why);
  };
  const auto read = [&](const char* why) { return "Fileの読込に失敗しました\n" + raw + "\n" + why; };
  struct Case {
    const char* name;
    std::string target;
    int16_t status;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"name too long", longName, -1, write(longName, "ファイル名が長すぎます。")},
      {"no such folder", Path("gone/out.jpg"), -1, write(Path("gone/out.jpg"), "保存先のフォルダがありません。")},
      {"a folder of that name", Path("taken.jpg"), -1, write(Path("taken.jpg"), "保存先に同じ名前のフォルダがあります。")},
      {"a file as the folder", Path("plain/out.jpg"), -1,
       write(Path("plain/out.jpg"), "保存先のパスの途中がフォルダではありません。")},
      {"full disk", Path("out.jpg"), QON_STORAGE_ERR_DISK_FULL, write(Path("out.jpg"), kDiskFull)},
      {"no memory", Path("out.jpg"), QON_STORAGE_ERR_MEMORY, write(Path("out.jpg"), "メモリが足りません。")},
      {"a write that failed", Path("out.jpg"), QON_STORAGE_ERR_WRITE, write(Path("out.jpg"), "")},
      {"damaged raw data", Path("out.jpg"), kBayerDamagedData, read(BrelmonteMain::kRawDamagedText)},
      {"cut short", Path("out.jpg"), QON_STORAGE_ERR_END, read(BrelmonteMain::kRawDamagedText)},
      {"a form not developed", Path("out.jpg"), kBayerRefusedFourColour, read(BrelmonteMain::kRawFormNotReadText)},
      {"a develop that failed", Path("out.jpg"), -1, read(BrelmonteMain::kRawNotDevelopedText)},
  };
  // A folder that is there and takes no file.
  if (fs::exists("/proc/self"))
    cases.push_back({"procfs", "/proc/out.jpg", -1, write("/proc/out.jpg", "保存先にはファイルを作れません。")});
  for (const Case& c : cases) {
    QonYPathSpecA target;
    ASSERT_EQ(target.SetPath(c.target.c_str()), 0) << c.name;
    bool ofOutput = false;
    EXPECT_EQ(BrelmonteMain::DevelopFailureText(r, target, c.status, &ofOutput), c.expected) << c.name;
    EXPECT_EQ(ofOutput, c.expected.rfind(kImageWriteFailed, 0) == 0) << c.name;
  }
  // The raw gone since it was listed.
  fs::rename(raw, Path("moved.dng"));
  QonYPathSpecA target;
  ASSERT_EQ(target.SetPath(Path("out.jpg").c_str()), 0);
  EXPECT_EQ(BrelmonteMain::DevelopFailureText(r, target, -1), read(BrelmonteMain::kRawMissingText));
  fs::rename(Path("moved.dng"), raw);
  EXPECT_FALSE(fs::exists(Path("out.jpg")));
  // The reason lines of the other refusals; an errno value without a line
  // of its own named by the system's text.
  const struct {
    int error;
    const char* why;
  } kReasons[] = {
      {EROFS, "保存先は読み取り専用です。"}, {EACCES, "保存先に書き込む権限がありません。"},
      {EDQUOT, kDiskFull},               {EFBIG, kDiskFull},
      {ENOSPC, kDiskFull},               {EIO, "保存先の装置で入出力のErrorが発生しました。"},
  };
  for (const auto& k : kReasons)
    EXPECT_EQ(BrelmonteMain::WriteFailureText("/x/out.jpg", k.error), write("/x/out.jpg", k.why)) << k.error;
  EXPECT_EQ(BrelmonteMain::WriteFailureText("/x/out.jpg", EXDEV),
            write("/x/out.jpg", std::string("保存先に書き込めません（") + std::strerror(EXDEV) + "）。"));
  EXPECT_EQ(BrelmonteMain::WriteFailureText("", 0), kImageWriteFailed);
}

// The frame's own files are never the output of develop and save.
TEST_F(BrelmonteMainDevelop, OwnFilesAreNeverTheTarget) {
  Controller m;
  ASSERT_TRUE(MakeDngs({"IMG_0001.dng"}));
  std::ofstream(Path("IMG_0001.jpg")) << "camera jpeg";
  ASSERT_NE(m.Add({Path("IMG_0001.dng"), Path("IMG_0001.jpg")}), nullptr);
  m.Show(0);
  m.PanelWithBias(0.1);
  m.ChangeDevelopParam();
  ASSERT_TRUE(fs::exists(Path("IMG_0001.mvd")));
  const std::string mvd = ReadBytes(Path("IMG_0001.mvd"));
  const std::string jpeg = ReadBytes(Path("IMG_0001.jpg"));
  const std::string raw = ReadBytes(Path("IMG_0001.dng"));
  m.PanelWithBias(0.6);
  for (const char* name : {"IMG_0001.jpg", "IMG_0001.mvd", "IMG_0001.dng", "./IMG_0001.jpg"}) {
    m.messageBoxes.clear();
    m.saveAnswers.push_back(Path(name));
    m.ExecuteDevelop(static_cast<QonZProgress*>(nullptr));
    ASSERT_EQ(m.messageBoxes.size(), 1u) << name;
    EXPECT_EQ(m.messageBoxes[0], kImageWriteFailed);
  }
  EXPECT_EQ(ReadBytes(Path("IMG_0001.mvd")), mvd);
  EXPECT_EQ(ReadBytes(Path("IMG_0001.jpg")), jpeg);
  EXPECT_EQ(ReadBytes(Path("IMG_0001.dng")), raw);
  EXPECT_TRUE(m.paramFileBeforeImage.empty());
  QonYPathSpecA own;
  own.SetPath(Path("IMG_0001.jpg").c_str());
  EXPECT_EQ(m.WriteDevelopedImage(0, own, nullptr, nullptr, 0, 0, 0), -1);
}

// A progress object that notes the develop threads' priority code.
struct PriorityProbe : QonZProgress {
  int32_t seen = -1;
  bool IsCancelled() override {
    seen = GetDevelopThreadPriority();
    return false;
  }
};

TEST_F(BrelmonteMainDevelop, DevelopThreadPriorityIsPutBack) {
  Controller m;
  ASSERT_NE(Frame(m), nullptr);

  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "16x16", "xc:gray", Path("plain.jpg")}));
  ASSERT_NE(m.Add({Path("plain.jpg")}), nullptr);
  const int32_t old = GetDevelopThreadPriority();
  ASSERT_EQ(SetDevelopThreadPriority(13), 0);
  QonGEnvironment env = m.GetEnvironment();
  env.bLowPrioriy = true;
  env.FileType = QonGEnvironment::TIFFRGB8;
  QonYPathSpecA target;
  target.SetPath(Path("plain-out.tif").c_str());
  PriorityProbe probe;
  // A frame without its kind byte: -1, nothing touched.
  EXPECT_EQ(m.WriteDevelopedImage(1, target, &env, &probe, 0, 0, 0), -1);
  EXPECT_EQ(GetDevelopThreadPriority(), 13);
  EXPECT_EQ(probe.seen, -1);
  EXPECT_FALSE(fs::exists(Path("plain-out.tif")));
  EXPECT_EQ(m.WriteDevelopedImage(7, target, &env, &probe, 0, 0, 0), -1);
  // A raw frame develops below normal and the code comes back.
  target.SetPath(Path("raw-out.tif").c_str());
  EXPECT_EQ(m.WriteDevelopedImage(0, target, &env, &probe, 0, 0, 0), 0);
  EXPECT_EQ(GetDevelopThreadPriority(), 13);
  EXPECT_EQ(probe.seen, 11) << "the progress was asked while developing";
  EXPECT_TRUE(fs::exists(Path("raw-out.tif")));
  SetDevelopThreadPriority(old);
}

// ---- a full disk ----------------------------------------------------------------------

// The child's half: runs only when the parent named a folder.
TEST_F(BrelmonteMainDevelop, FullDiskChildHalf) {
  const char* folder = std::getenv("BRELMONTE_FULL_DISK_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by FullDiskLeavesNoPartialOutput";
  Controller m;
  QonGEnvironment env = m.GetEnvironment();
  env.FileType = QonGEnvironment::TIFFRGB16;
  m.SetEnvironment(env);
  const std::string d = folder;
  ASSERT_NE(m.Add({d + "/IMG_0001.dng"}), nullptr);
  m.Show(0);
  // The panel shows the frame's own set: the parameter file stays.
  m.panelParam = std::make_unique<QonGDevelopParam>(*m.GetDevelopParam(0));
  // A target on a disk too small for it (a tmpfs the parent mounted), or
  // else the folder's out.tif under a file-size limit.
  const char* onDisk = std::getenv("BRELMONTE_FULL_DISK_TARGET");
  m.saveAnswers.push_back(onDisk != nullptr ? onDisk : d + "/out.tif");
  if (onDisk == nullptr) {
    // From here no file of this process may grow past 64 KB: a write past
    // it fails with EFBIG, as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      64 * 1024, 64 * 1024
    };
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  m.ExecuteDevelop(static_cast<QonZProgress*>(nullptr));
  std::ofstream f(d + "/messages.txt");
  for (const std::string& s : m.messageBoxes) f << s << "\n";
}

TEST_F(BrelmonteMainDevelop, FullDiskLeavesNoPartialOutput) {
  {
    Controller m;
    ASSERT_NE(Frame(m, 400, 300), nullptr);
    m.ChangeDevelopParam();
  }
  ASSERT_TRUE(fs::exists(Path("IMG_0001.mvd")));
  std::ofstream(Path("out.tif")) << "an older file of the target name";
  const std::string older = ReadBytes(Path("out.tif"));
  const std::string rawSha = Sha(Path("IMG_0001.dng"));
  const std::string mvdSha = Sha(Path("IMG_0001.mvd"));
  fs::remove_all(Path("user"));
  const auto before = Listing(dir);

  const std::string filter = "--gtest_filter=BrelmonteMainDevelop.FullDiskChildHalf";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("BRELMONTE_FULL_DISK_FOLDER", dir.c_str(), 1);
    if (freopen("/dev/null", "w", stdout)) {
    }
    execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The write failure names the target and the full disk.
  const std::string messages = ChildMessages(pid);
  EXPECT_NE(messages.find(DiskFullMessage(Path("out.tif"))), std::string::npos) << messages;
  EXPECT_EQ(ReadBytes(Path("out.tif")), older);
  EXPECT_EQ(Sha(Path("IMG_0001.dng")), rawSha);
  EXPECT_EQ(Sha(Path("IMG_0001.mvd")), mvdSha);
  fs::remove(Path("messages.txt"));
  fs::remove_all(Path("user"));
  EXPECT_EQ(Listing(dir), before);
}

// A save onto a disk that fills during the write: a tmpfs of 64 KB mounted
// in a mount namespace of the child's own (skipped where the machine allows
// none). The message names the target and the full disk; the disk holds
// nothing after.
TEST_F(BrelmonteMainDevelop, ASaveOntoAFullDiskSaysTheDiskIsFull) {
  if (std::system("command -v unshare >/dev/null 2>&1") != 0) GTEST_SKIP() << "no unshare program";
  const std::string disk = Path("disk");
  fs::create_directories(disk);
  // Root (CI) needs no user namespace; others map themselves to root in one.
  const std::string options = ::geteuid() == 0 ? "-m" : "-rm";
  const std::string probe = "unshare " + options + " sh -c 'mount -t tmpfs -o size=64k qon-probe \"$0\"' '" + disk +
                            "' 2>/dev/null";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "unshare " << options << " cannot mount a tmpfs here";
  {
    Controller m;
    ASSERT_NE(Frame(m, 400, 300), nullptr);
    m.ChangeDevelopParam();
  }
  fs::remove_all(Path("user"));
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=BrelmonteMainDevelop.FullDiskChildHalf";
  const std::string left = Path("left.txt");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("BRELMONTE_FULL_DISK_FOLDER", dir.c_str(), 1);
    setenv("BRELMONTE_FULL_DISK_TARGET", (disk + "/out.tif").c_str(), 1);
    if (freopen("/dev/null", "w", stdout)) {
    }
    // The mount lives as long as the namespace: what the disk holds is
    // listed before it goes.
    execlp("unshare", "unshare", options.c_str(), "sh", "-c",
           "mount -t tmpfs -o size=64k qon-full \"$0\" || exit 9; \"$1\" \"$2\"; ls -A \"$0\" > \"$3\"",
           disk.c_str(), self.c_str(), filter.c_str(), left.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string messages = ChildMessages(pid);
  EXPECT_NE(messages.find(DiskFullMessage(disk + "/out.tif")), std::string::npos) << messages;
  EXPECT_EQ(ReadBytes(left), "") << "the full disk holds nothing after";
  EXPECT_TRUE(fs::exists(left));
}

}  // namespace
