// Batch develop of reserved and selected frames over synthetic DNG frames:
// reservations cleared or kept, skipped, failed, continued and cancelled
// runs with their batch log compared byte for byte with the text a python3
// model builds, outputs decoded by djpeg, the automatic white balance and
// exposure on the darkest measurable patch, and the reservation of all.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/BrelmonteMainBatchDouble.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "platform/FaultSeam.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;
using E = QonGEnvironment;

constexpr const char* kLogName = "$0315142530.log";

// The python3 model of the batch log: for each case "name:continue:outcomes"
// (one outcome per reserved frame IMG_0001.dng... in order: ok, skip, fail,
// bad, cancel; bad a failure as fail is) it writes expected-<name>.log into
// the folder.
constexpr const char* kLogModel = R"PY(
import sys
folder = sys.argv[1]
for case in sys.argv[2:]:
    name, cont, outcomes = case.split(':')
    outcomes = outcomes.split(',')
    lines = ['2026/03/15 14:25:30 一括現像処理開始']
    reached = processed = failed = skipped = 0
    interrupted = stopped = False
    for i, o in enumerate(outcomes):
        reached += 1
        if o == 'cancel':
            interrupted = True
            break
        if o == 'fail' or o == 'bad':
            failed += 1
            lines.append(' %d: IMG_%04d.dngの現像でErrorが発生しました' % (failed, i + 1))
            processed += 1
            if cont == '1':
                continue
            stopped = i + 1 < len(outcomes)
            break
        if o == 'skip':
            skipped += 1
        processed += 1
    end = '2026/03/15 14:26:02 一括現像処理終了'
    if interrupted:
        end += '一括現像処理が途中で中断されました。(%d/%dが処理されました)' % (processed, reached)
    elif failed == 0:
        end += ' [%dfile(s)の現像処理が正常に完了しました]' % reached
    elif not stopped:
        end += ' [%d/%d file(s)の現像に失敗しました]' % (failed, reached)
    else:
        end += ' [%dfile(s)目の現像処理に失敗して処理を中断しました]' % reached
    lines.append(end)
    if skipped:
        lines.append('一括現像処理で %dfile(s) の処理がスキップされました' % skipped)
    with open(folder + '/expected-' + name + '.log', 'wb') as f:
        f.write(''.join(l + '\r\n' for l in lines).encode('utf-8'))
)PY";

class BrelmonteMainBatch : public brelchange::Fixture {
protected:
  // n frames IMG_0001.dng... in sub-folder sub, each reserved for developing.
  std::string Frames(BrelmonteMainBatchDouble& m, const std::string& sub, int32_t n, int32_t w = 96, int32_t h = 64) {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= n; ++i) names.push_back(sub + "/IMG_000" + std::to_string(i) + ".dng");
    fs::create_directories(Path(sub));
    EXPECT_TRUE(MakeDngs(names, w, h));
    m.folder = dir;
    for (const std::string& name : names) m.Add({Path(name)});
    for (int32_t i = 0; i < n; ++i) m.SetMark(i, 4);
    EXPECT_EQ(m.GetMarkCounter(2), n);
    return Path(sub);
  }
  static void Settings(BrelmonteMainBatchDouble& m, int32_t rename, uint32_t debug, bool erase, bool autoAwb = false) {
    E env = m.GetEnvironment();
    env.FileType = 4;
    env.ResultFolderType = E::SAME;
    env.ResultAutoRename = rename;
    env.uDebugFlag = debug;
    env.EraseReserveMark = erase;
    env.AutoExpAWB = autoAwb;
    m.SetEnvironment(env);
  }
  static std::string ParamFile(BrelmonteFileData* r) {
    QonYPathSpecA p;
    r->GetDevelopParamPath(&p);
    return p.IsValid() ? p.GetFullPathText() : "";
  }
  // Every output decodes with djpeg (one shell for all); the failing names.
  static std::string Undecodable(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& f : files) list += " " + brelfiles::Quote(f);
    return brelfiles::Run("for f in" + list + "; do djpeg \"$f\" >/dev/null 2>&1 || echo \"$f\"; done");
  }
};

TEST_F(BrelmonteMainBatch, ClearingRunAndRunsThatKeepTheReservations) {
  BrelmonteMainBatchDouble m;
  const std::string folder = Frames(m, "a", 3);
  for (int32_t i = 0; i < 3; ++i) fs::remove(ParamFile(m.GetFileData(i)));
  Settings(m, E::AUTO_EXPAND, 4 | 8, true);
  // Without developing (the clearing command): no dialog, no develop, no
  // log, every reservation cleared and written.
  EXPECT_EQ(m.ExecuteReservedDevelop(false, false), 0);
  EXPECT_EQ(m.settingDialogs, 0);
  EXPECT_TRUE(m.developed.empty());
  EXPECT_EQ(m.GetMarkCounter(2), 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.GetMark(i), 0);
    EXPECT_TRUE(fs::exists(ParamFile(m.GetFileData(i)))) << i;
  }
  EXPECT_FALSE(fs::exists(folder + "/" + kLogName));
  EXPECT_TRUE(m.messageBoxes.empty());
  {
    BrelmonteMainBatchDouble again;
    again.folder = dir;
    again.Add({folder + "/IMG_0002.dng"});
    EXPECT_EQ(again.GetMark(0), 0) << "the cleared mark is what the file holds";
  }
  // Nothing reserved: nothing starts.
  EXPECT_EQ(m.ExecuteReservedDevelop(true, false), 0);
  EXPECT_EQ(m.settingDialogs, 0);

  // A develop run with the reservations kept, and the automatic white
  // balance and exposure before each frame.
  for (int32_t i = 0; i < 3; ++i) m.SetMark(i, 4);
  Settings(m, E::AUTO_EXPAND, 0, false, true);
  m.settingsAnswer = false;
  EXPECT_EQ(m.ExecuteReservedDevelop(true, false), 0);
  EXPECT_TRUE(m.developed.empty()) << "a refused settings dialog starts nothing";
  m.settingsAnswer = true;
  EXPECT_EQ(m.ExecuteReservedDevelop(true, false), 0);
  EXPECT_EQ(m.settingDialogs, 2);
  EXPECT_EQ(m.developed, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(m.sequences, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(m.sums.size(), 24u) << "eight patches measured on each frame";
  EXPECT_EQ(m.GetMarkCounter(2), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m.GetMark(i), 4);
  EXPECT_FALSE(fs::exists(folder + "/" + kLogName)) << "no log without debug bit 4";
  EXPECT_EQ(Undecodable({folder + "/IMG_0001.jpg", folder + "/IMG_0002.jpg", folder + "/IMG_0003.jpg"}), "");
}

TEST_F(BrelmonteMainBatch, LogsOfSkippedFailedContinuedAndCancelledRuns) {
  if (!brelfiles::HaveTool("python3") || !brelfiles::HaveTool("djpeg"))
    QON_SKIP_WITHOUT_TOOL("djpeg or python3", "libjpeg-turbo-progs python3");
  struct Case {
    const char* name;
    int32_t frames;
    int32_t rename;
    uint32_t debug;
    // Per frame: ok, skip, fail (a folder under the output's name), bad
    // (the develop answers -1), cancel.
    std::vector<std::string> outcomes;
    int16_t status;  // 1: any negative
    std::vector<int32_t> marksAfter;
    std::vector<int32_t> developed;
    // The end message's count of written, failed, not tried (and skipped)
    // frames; null: no message.
    const char* counts;
  };
  const std::vector<Case> cases = {
      {"done", 3, E::AUTO_EXPAND, 4, {"ok", "ok", "ok"}, 0, {0, 0, 0}, {0, 1, 2}, nullptr},
      {"skip", 3, E::SKIP, 4, {"ok", "skip", "ok"}, 0, {0, 0, 0}, {0, 2}, nullptr},
      {"stop", 4, E::OVERWRITE, 4, {"ok", "fail", "ok", "ok"}, 1, {0, 4, 4, 4}, {0, 1},
       "書き出し: 1個、失敗: 1個、未処理: 2個"},
      {"continue", 4, E::OVERWRITE, 4 | 8, {"ok", "fail", "ok", "ok"}, 0, {0, 4, 0, 0}, {0, 1, 2, 3},
       "書き出し: 3個、失敗: 1個、未処理: 0個"},
      // A failure at the last frame: the walk reached the end.
      {"last", 2, E::OVERWRITE, 4, {"ok", "fail"}, 1, {0, 4}, {0, 1}, "書き出し: 1個、失敗: 1個、未処理: 0個"},
      {"skipbad", 4, E::SKIP, 4, {"skip", "bad", "ok", "ok"}, 1, {0, 4, 4, 4}, {1},
       "書き出し: 0個、失敗: 1個、未処理: 2個、スキップ: 1個"},
      {"cancel", 4, E::AUTO_EXPAND, 4, {"ok", "ok", "cancel", "ok"}, 5, {0, 0, 4, 4}, {0, 1, 2}, nullptr},
  };
  std::string args;
  for (const Case& c : cases) {
    std::string outcomes;
    for (const std::string& o : c.outcomes) outcomes += (outcomes.empty() ? "" : ",") + o;
    args += " " + std::string(c.name) + ":" + ((c.debug & 8) ? "1" : "0") + ":" + outcomes;
  }
  brelfiles::Run(QON_TEST_PYTHON " -c " + brelfiles::Quote(kLogModel) + " " + brelfiles::Quote(dir) + args);
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrelmonteMainBatchDouble m;
    const std::string folder = Frames(m, c.name, c.frames);
    std::string keptSha;
    for (size_t i = 0; i < c.outcomes.size(); ++i) {
      const std::string out = folder + "/IMG_000" + std::to_string(i + 1) + ".jpg";
      if (c.outcomes[i] == "skip") brelfiles::WriteText(out, "an earlier output");
      // A folder under the output's name: the develop's write fails.
      if (c.outcomes[i] == "fail") {
        fs::create_directories(out);
        brelfiles::WriteText(out + "/inside", "kept");
      }
      if (c.outcomes[i] == "cancel") m.scripted[int32_t(i)] = 5;
      if (c.outcomes[i] == "bad") m.scripted[int32_t(i)] = -1;
    }
    if (std::string(c.name) == "done") brelfiles::WriteText(folder + "/" + kLogName, "an older log");
    if (std::string(c.name) == "skip") keptSha = Tool({"sha256sum", folder + "/IMG_0002.jpg"}).substr(0, 64);
    Settings(m, c.rename, c.debug, true);
    const int16_t status = m.ExecuteReservedDevelop(true, false);
    if (c.status == 1)
      EXPECT_LT(status, 0);
    else
      EXPECT_EQ(status, c.status);
    EXPECT_EQ(m.developed, c.developed);
    for (int32_t i : m.developed)
      if (c.outcomes[size_t(i)] == "ok") outputs.push_back(folder + "/IMG_000" + std::to_string(i + 1) + ".jpg");
    for (int32_t i = 0; i < c.frames; ++i) EXPECT_EQ(m.GetMark(i), c.marksAfter[size_t(i)]) << i;
    EXPECT_EQ(ReadBytes(folder + "/" + kLogName), ReadBytes(Path(std::string("expected-") + c.name + ".log")));
    EXPECT_FALSE(ReadBytes(Path(std::string("expected-") + c.name + ".log")).empty());
    if (!keptSha.empty()) {
      EXPECT_EQ(Tool({"sha256sum", folder + "/IMG_0002.jpg"}).substr(0, 64), keptSha) << "a skipped output is kept";
    }
    if (std::string(c.name) == "stop" || std::string(c.name) == "continue" || std::string(c.name) == "last") {
      EXPECT_EQ(ReadBytes(folder + "/IMG_0002.jpg/inside"), "kept");
    }
    // The end message names the failed frame with what went wrong (a
    // write names the output and why, a read the raw and what is wrong with
    // it; only a failed output sends the user to the output folder) and
    // counts every frame.
    if (c.counts) {
      const bool read = c.outcomes[1] == "bad";
      ASSERT_FALSE(m.messageBoxes.empty());
      EXPECT_EQ(m.messageBoxes.back(),
                std::string("1個のフレームを現像できませんでした。") +
                    (read ? "" : "保存先フォルダを確認してください。") + "\nIMG_0002.dng: " +
                    (read ? "Fileの読込に失敗しました\n" + folder + "/IMG_0002.dng\n" +
                                BrelmonteMain::kRawNotDevelopedText + "\n"
                          : "現像結果の書き込みに失敗しました。\n" + folder +
                                "/IMG_0002.jpg\n保存先に同じ名前のフォルダがあります。\n") +
                    c.counts);
    } else {
      EXPECT_TRUE(m.messageBoxes.empty()) << m.messageBoxes.front();
    }
    if (std::string(c.name) == "cancel") {
      EXPECT_FALSE(fs::exists(folder + "/IMG_0003.jpg"));
      EXPECT_FALSE(fs::exists(folder + "/IMG_0004.jpg"));
    }
    std::vector<std::string> logs;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".log") logs.push_back(e.path().filename().string());
    EXPECT_EQ(logs, std::vector<std::string>{kLogName}) << "one log, nothing left beside it";
  }
  // Every output written decodes.
  EXPECT_EQ(Undecodable(outputs), "");
}

// An existing log of that name is replaced only by a complete new one: a
// failed write leaves it as it was, with nothing beside it.
TEST_F(BrelmonteMainBatch, AnOlderLogIsReplacedOnlyWhole) {
  const std::string log = Path(kLogName);
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(log.c_str()), 0);
  brelfiles::WriteText(log, "an older log");
  for (plat::FaultOp op : {plat::FaultOp::Write, plat::FaultOp::Rename}) {
    plat::FaultSeamScope seam(op, 1, ENOSPC);
    EXPECT_EQ(BrelmonteMain::WriteBatchLog(path, {"a", "b"}), -1);
    EXPECT_TRUE(plat::FaultSeamFired());
  }
  EXPECT_EQ(ReadBytes(log), "an older log");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "the log and user/";
  EXPECT_EQ(BrelmonteMain::WriteBatchLog(path, {"a", "", "\xE7\x8F\xBE"}), 0);
  EXPECT_EQ(ReadBytes(log), "a\r\n\r\n\xE7\x8F\xBE\r\n");
}

// A selected frame that is no raw is taken but not developed, and counts
// as done; a raw whose picture failed before (its error byte set) is
// developed all the same, and written when it can be.
TEST_F(BrelmonteMainBatch, SelectedFrameNotReadyCountsAsDone) {
  BrelmonteMainBatchDouble m;
  const std::string folder = Frames(m, "s", 2);
  brelfiles::WriteText(folder + "/IMG_0003.jpg", "not a raw");
  m.Add({folder + "/IMG_0003.jpg"});
  Settings(m, E::AUTO_EXPAND, 4, true);
  m.SetDisplayType(25);
  // Nothing selected, or the preview shown: nothing starts.
  EXPECT_EQ(m.ExecuteReservedDevelop(true, true), 0);
  EXPECT_EQ(m.settingDialogs, 0);
  m.Select({2});
  ASSERT_FALSE(m.GetFileData(2)->IsReady());
  EXPECT_EQ(m.ExecuteReservedDevelop(true, true), 0);
  EXPECT_EQ(m.settingDialogs, 1);
  EXPECT_TRUE(m.developed.empty());
  EXPECT_TRUE(m.messageBoxes.empty());
  EXPECT_EQ(m.GetMark(0), 4) << "not selected";
  EXPECT_FALSE(fs::exists(folder + "/IMG_0003_1.jpg"));
  EXPECT_FALSE(fs::exists(folder + "/" + kLogName)) << "no output, no log";
  m.Select({1});
  m.GetFileData(1)->error = 1;
  EXPECT_EQ(m.ExecuteReservedDevelop(true, true), 0);
  EXPECT_EQ(m.developed, std::vector<int32_t>{1});
  EXPECT_EQ(m.GetMark(1), 0) << "done";
  EXPECT_EQ(Undecodable({folder + "/IMG_0002.jpg"}), "");
  EXPECT_TRUE(m.messageBoxes.empty());
  m.GetFileData(1)->error = 0;
}

TEST_F(BrelmonteMainBatch, ReserveAllTakesTheReadyFrames) {
  BrelmonteMainBatchDouble m;
  Frames(m, "r", 3);
  for (int32_t i = 0; i < 3; ++i) m.SetMark(i, 8);
  m.GetFileData(2)->error = 1;
  EXPECT_EQ(m.ReserveAllFiles(), 2);
  EXPECT_EQ(m.GetMark(0), 12);
  EXPECT_EQ(m.GetMark(1), 12);
  EXPECT_EQ(m.GetMark(2), 8);
  m.GetFileData(2)->error = 0;
}

TEST_F(BrelmonteMainBatch, CornerPatches) {
  const QonZRect wide(0, 0, 1000, 800), tall(0, 0, 800, 1000);
  struct Case {
    int32_t corner;
    bool inset;
    QonZRect r, expected;
  };
  const std::vector<Case> cases = {
      {0, false, wide, QonZRect(0, 0, 20, 100)},        {1, false, wide, QonZRect(0, 700, 20, 800)},
      {2, false, wide, QonZRect(980, 0, 1000, 100)},    {3, false, wide, QonZRect(980, 700, 1000, 800)},
      {0, true, wide, QonZRect(100, 300, 120, 400)},    {3, true, wide, QonZRect(880, 400, 900, 500)},
      {0, true, tall, QonZRect(300, 100, 320, 200)},    {3, true, tall, QonZRect(480, 800, 500, 900)},
      {4, false, wide, QonZRect(0, 0, 0, 0)},           {-1, true, tall, QonZRect(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    const QonZRect got = BrelmonteMain::MakeCornerRect(c.corner, 20, 100, c.r, c.inset);
    EXPECT_TRUE(got.left == c.expected.left && got.top == c.expected.top && got.right == c.expected.right &&
                got.bottom == c.expected.bottom)
        << c.corner << " " << c.inset << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

// The darkest patch that could be measured wins; failed ones (-1, -2) are
// left out, and with none left the frame keeps its parameters.
TEST_F(BrelmonteMainBatch, AutoWhiteBalanceAndExposureOnTheDarkestMeasurablePatch) {
  BrelmonteMainBatchDouble m;
  Frames(m, "w", 1, 160, 120);
  BrelmonteFileData* r = m.GetFileData(0);
  ASSERT_GE(m.WriteDevelopParam(0), 0);
  const std::string param = ParamFile(r);
  ASSERT_TRUE(fs::exists(param));
  auto expectedWinner = [&](const std::map<int32_t, int64_t>& failed) {
    int32_t best = -1;
    int64_t smallest = 0;
    for (int32_t k = 0; k < 8; ++k) {
      const int64_t s = failed.count(k) ? failed.at(k) : m.sums[size_t(k)].second;
      if (s >= 0 && (best < 0 || s < smallest)) {
        best = k;
        smallest = s;
      }
    }
    return best;
  };
  // On a 160 x 120 frame the inset patches lie outside the image.
  const std::vector<std::map<int32_t, int64_t>> failures = {{}, {{0, -2}, {1, -1}}, {{2, -1}, {3, -2}}};
  for (const auto& failed : failures) {
    m.sums.clear();
    m.measured.clear();
    m.failedPatches = failed;
    const std::string before = ReadBytes(param);
    EXPECT_EQ(m.AutoExpAWB(0), 0);
    ASSERT_EQ(m.sums.size(), 8u);
    for (int32_t k = 4; k < 8; ++k) EXPECT_EQ(m.sums[size_t(k)].second, -1) << k;
    for (int32_t k = 0; k < 4; ++k) EXPECT_GT(m.sums[size_t(k)].second, 0) << k;
    const int32_t winner = expectedWinner(failed);
    ASSERT_GE(winner, 0);
    ASSERT_EQ(m.measured.size(), 1u);
    const QonZRect expected = m.sums[size_t(winner)].first;
    // The measuring patch: the winner's corner, 20 wide and 100 high.
    EXPECT_EQ(m.measured[0].Width(), 20);
    EXPECT_EQ(m.measured[0].Height(), 100);
    EXPECT_TRUE((winner & 1) ? m.measured[0].bottom == expected.bottom : m.measured[0].top == expected.top);
    EXPECT_TRUE((winner & 2) ? m.measured[0].right == expected.right : m.measured[0].left == expected.left);
    if (failed.empty()) {
      EXPECT_NE(ReadBytes(param), before) << "written";
    }
  }
  // Every patch failed: -1, nothing measured or written.
  m.sums.clear();
  m.measured.clear();
  m.failedPatches = {{0, -1}, {1, -2}, {2, -1}, {3, -2}};
  const std::string before = ReadBytes(param);
  EXPECT_EQ(m.AutoExpAWB(0), -1);
  EXPECT_TRUE(m.measured.empty());
  EXPECT_EQ(ReadBytes(param), before);
  EXPECT_EQ(m.AutoExpAWB(7), -1) << "no frame";
}

// The child of FullDiskRunKeepsEveryFile: the reserved frames of the
// folder developed while no file may grow past 1 KB (a write past it fails
// with EFBIG, as on a full disk).
TEST_F(BrelmonteMainBatch, FullDiskRunChildHalf) {
  const char* env = getenv("BRELMONTE_BATCH_CHILD");
  if (env == nullptr) GTEST_SKIP() << "runs in the child of FullDiskRunKeepsEveryFile";
  const std::string folder = env;
  BrelmonteMainBatchDouble m;
  m.folder = folder;
  for (int32_t i = 1; i <= 3; ++i) m.Add({folder + "/IMG_000" + std::to_string(i) + ".dng"});
  for (int32_t i = 0; i < 3; ++i) m.SetMark(i, 4);
  Settings(m, E::OVERWRITE, 4 | 8, true);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {
    1024, 1024
  };
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int16_t status = m.ExecuteReservedDevelop(true, false);
  brelfiles::WriteText(folder + "/../result.txt", std::to_string(status < 0 ? -1 : status) + " " +
                                                      std::to_string(m.developed.size()) + "\n" +
                                                      (m.messageBoxes.empty() ? "" : m.messageBoxes.back()));
}

TEST_F(BrelmonteMainBatch, FullDiskRunKeepsEveryFile) {
  if (!brelfiles::HaveTool("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::string folder;
  {
    BrelmonteMainBatchDouble m;
    folder = Frames(m, "full", 3);
  }
  brelfiles::WriteText(folder + "/IMG_0002.jpg", "an earlier output");
  auto snapshot = [&] {
    auto all = brelfiles::Snapshot(folder);
    for (auto it = all.begin(); it != all.end();)
      it = it->first.size() > 4 && it->first.substr(it->first.size() - 4) == ".mvd" ? all.erase(it) : std::next(it);
    return all;
  };
  const auto before = snapshot();
  brelfiles::Run(QON_TEST_PYTHON " -c " + brelfiles::Quote(kLogModel) + " " + brelfiles::Quote(dir) +
                 " full:1:fail,fail,fail");
  const std::string filter = "--gtest_filter=BrelmonteMainBatch.FullDiskRunChildHalf";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("BRELMONTE_BATCH_CHILD", folder.c_str(), 1);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait = 0;
  ASSERT_EQ(waitpid(pid, &wait, 0), pid);
  ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << wait;
  // Every frame tried and failed; the warning names each with its output
  // and the full disk.
  std::string says = "-1 3\n3個のフレームを現像できませんでした。保存先フォルダを確認してください。";
  for (const char* n : {"1", "2", "3"})
    says += std::string("\nIMG_000") + n + ".dng: 現像結果の書き込みに失敗しました。\n" + folder + "/IMG_000" + n +
            ".jpg\n保存先の空き容量が足りません。";
  EXPECT_EQ(ReadBytes(Path("result.txt")), says + "\n書き出し: 0個、失敗: 3個、未処理: 0個");
  auto after = snapshot();
  // Exactly the files of before with their bytes, and the log.
  EXPECT_EQ(ReadBytes(folder + "/" + kLogName), ReadBytes(Path("expected-full.log")));
  after.erase(kLogName);
  EXPECT_EQ(after, before);
}

// The child of ABatchOntoAFullDiskCountsEveryFrame, in a mount namespace
// of its own with a 64 KB tmpfs at the disk folder: the four reserved
// frames developed into it as 8-bit TIFFs. The first (64 x 48) fits, the
// second (200 x 160) does not.
TEST_F(BrelmonteMainBatch, FullDiskInANamespaceChildHalf) {
  const char* frames = getenv("BRELMONTE_BATCH_FRAMES");
  const char* disk = getenv("BRELMONTE_BATCH_DISK");
  if (frames == nullptr || disk == nullptr) GTEST_SKIP() << "runs in the child of ABatchOntoAFullDiskCountsEveryFrame";
  BrelmonteMainBatchDouble m;
  m.folder = frames;
  for (int32_t i = 1; i <= 4; ++i) m.Add({std::string(frames) + "/IMG_000" + std::to_string(i) + ".dng"});
  for (int32_t i = 0; i < 4; ++i) m.SetMark(i, 4);
  Settings(m, E::OVERWRITE, 0, true);
  E env = m.GetEnvironment();
  env.FileType = E::TIFFRGB8;
  env.ResultFolderType = E::ABSOLUTE;
  env.ResultAbsoluteFolder.SetFolderText((std::string(disk) + "/").c_str());
  m.SetEnvironment(env);
  const int16_t status = m.ExecuteReservedDevelop(true, false);
  std::string developed;
  for (int32_t i : m.developed) developed += std::to_string(i);
  brelfiles::WriteText(std::string(frames) + "/../result.txt", std::to_string(status) + " " + developed + "\n" +
                                                                   (m.messageBoxes.empty() ? "" : m.messageBoxes.back()));
}

// A batch onto a disk that fills: a 64 KB tmpfs mounted in a mount
// namespace of the child's own (skipped where the machine allows none).
// The batch stops at the frame that did not fit; its message names that
// frame, its output and the full disk, and counts the one written, the
// one failed and the two not tried; the disk holds the written one alone.
TEST_F(BrelmonteMainBatch, ABatchOntoAFullDiskCountsEveryFrame) {
  if (!brelfiles::HaveTool("unshare")) QON_SKIP_WITHOUT_TOOL("unshare", "util-linux");
  const std::string disk = Path("disk");
  fs::create_directories(disk);
  // Root (CI) needs no user namespace; others map themselves to root in one.
  const std::string options = ::geteuid() == 0 ? "-m" : "-rm";
  if (std::system(("unshare " + options + " sh -c 'mount -t tmpfs -o size=64k qon-probe \"$0\"' '" + disk +
                   "' 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "unshare " << options << " cannot mount a tmpfs here (user namespaces switched off)";
  const std::string frames = Path("frames");
  fs::create_directories(frames);
  ASSERT_TRUE(MakeDngs({"frames/IMG_0001.dng"}, 64, 48));
  ASSERT_TRUE(MakeDngs({"frames/IMG_0002.dng", "frames/IMG_0003.dng", "frames/IMG_0004.dng"}, 200, 160));
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=BrelmonteMainBatch.FullDiskInANamespaceChildHalf";
  const std::string left = Path("left.txt");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("BRELMONTE_BATCH_FRAMES", frames.c_str(), 1);
    setenv("BRELMONTE_BATCH_DISK", disk.c_str(), 1);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    // The mount lives as long as the namespace: what the disk holds is
    // listed before it goes.
    execlp("unshare", "unshare", options.c_str(), "sh", "-c",
           "mount -t tmpfs -o size=64k qon-full \"$0\" || exit 9; \"$1\" \"$2\"; ls -A \"$0\" > \"$3\"",
           disk.c_str(), self.c_str(), filter.c_str(), left.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait = 0;
  ASSERT_EQ(waitpid(pid, &wait, 0), pid);
  ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << wait;
  const std::string result = ReadBytes(Path("result.txt"));
  EXPECT_EQ(result, std::to_string(QON_STORAGE_ERR_DISK_FULL) +
                        " 01\n1個のフレームを現像できませんでした。保存先フォルダを確認してください。\n"
                        "IMG_0002.dng: 現像結果の書き込みに失敗しました。\n" +
                        disk + "/IMG_0002.tif\n保存先の空き容量が足りません。\n書き出し: 1個、失敗: 1個、未処理: 2個");
  EXPECT_EQ(ReadBytes(left), "IMG_0001.tif\n") << "the written frame alone";
}

}  // namespace
