// Main controller: the debug menu's test exports, dumps, the sub-image
// extraction, the engine self-tests and the frames' information list.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/QonETest/QonETest.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGPanelEdits.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "ui/Cursor.h"

namespace {

using Trace = BrelmonteMainTrace;

// Output settings of the exports (kind, format code, second code, 160x120
// flag, JPEG mode, quality, third value, 640x480 flag, write option).
struct OutputSettings {
  int32_t kind, format, second, small, jpegMode, quality, third, large, option;
};
constexpr OutputSettings kTiffCopy = {kImageOutputTiff, 25, 3, 2, 0, 93, 2, 0, 544};
constexpr OutputSettings kJpegCopy = {kImageOutputJpeg, 29, 3, 2, 1, 93, 2, 0, 544};
constexpr OutputSettings kLinearTiff = {kImageOutputTiff, -2, 3, 2, 0, 93, 2, 0, 544};

// The sub-image selector handed to the record's extraction.
constexpr uint32_t kSubImageSelector = 0xF00700;

// The progress a worker counts and asks: the percentage it reached and
// whether the window's Cancel was pressed, both read across threads.
class WorkerProgress : public QonZProgress {
public:
  bool IsCancelled() override { return cancel.load(std::memory_order_acquire) || QonZStopRequested(); }
  void OnProgress(int32_t reached) override { percent.store(reached, std::memory_order_release); }
  std::atomic<bool> cancel{false};
  std::atomic<int32_t> percent{0};
};

// Runs test on a worker while this (the UI) thread keeps answering: every
// 30 ms the progress window shows what the worker reached and handles the
// thread's messages, and its Cancel is handed to the worker, which asks it
// during each develop. The test's status once the worker has ended.
int16_t RunOnWorker(QonZProgress* window, const std::function<int16_t(QonZProgress*)>& test) {
  WorkerProgress counted;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  int16_t status = -1;
  std::thread worker([&] {
    const int16_t st = test(&counted);
    std::lock_guard<std::mutex> g(lock);
    status = st;
    done = true;
    ended.notify_all();
  });
  if (window) window->Begin(100);
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock);
      if (ended.wait_for(g, std::chrono::milliseconds(30), [&] { return done; })) break;
    }
    if (!window) continue;
    window->SetPos(counted.percent.load(std::memory_order_acquire), false);
    if (window->IsCancelled()) counted.cancel.store(true, std::memory_order_release);
  }
  worker.join();
  return status;
}

void ShowWarning(const std::string& text) { ShowErrorMessageId(text.c_str()); }
void ShowInfo(const std::string& text) { plat::ShowMessageBox(text.c_str(), "", plat::MessageIcon::Information); }

std::string MainPathText(BrelmonteFileData* record) {
  QonYPathSpecA path;
  record->GetMainPathA(&path);
  const char* t = path.GetFullPathText();
  return t ? t : "";
}

// True when target is one of the frame's own files: the same file (links
// followed) or the same path text.
bool IsFrameFile(BrelmonteFileData* record, const std::string& target) {
  std::vector<std::string> own;
  for (const QonYPathSpecA& p : record->GetPathList())
    if (const char* t = p.GetFullPathText()) own.push_back(t);
  own.push_back(MainPathText(record));
  for (const std::string& p : own) {
    if (p.empty()) continue;
    if (p == target) return true;
    std::error_code ec;
    if (std::filesystem::equivalent(p, target, ec) && !ec) return true;
  }
  return false;
}

// Writes server into target. The output file layer writes a new file
// beside target and renames it over target only when the write completed:
// a failed write leaves an older export as it was and no partial file.
int16_t WriteOutput(const std::string& target, QonEImageServer* server, const OutputSettings& s) {
  QonYPathSpecA path;
  if (path.SetPath(target.c_str()) != 0) return -1;
  const QonEImageOutputRequest request{.outputPath = path, .kind = s.kind, .outputFormat = s.format,
                                       .exifKind = s.second, .thumbnailMode = s.small, .jpegForced = s.jpegMode,
                                       .jpegQuality = s.quality, .jpegMode = s.third, .previewMode = s.large,
                                       .exifVersion = s.option};
  return CreateImageOutput(request, server);
}

// A failed write's status; a write that failed for want of space says so.
int16_t WriteFailed(const std::string& target, int16_t status) {
  if (status == QON_STORAGE_ERR_DISK_FULL)
    ShowWarning(target + "\nを作成できませんでした。\n" + BrelmonteMain::kSaveDiskFullText);
  return status;
}

// A wait cursor for the life of the scope.
class WaitCursor {
public:
  WaitCursor() { plat::SetWaitCursorCount(plat::WaitCursorCount() + 1); }
  ~WaitCursor() { plat::SetWaitCursorCount(plat::WaitCursorCount() - 1); }
};

}  // namespace

// The frame the exports work on: exactly one selected and a current
// record; null otherwise.
static BrelmonteFileData* ExportFrame(BrelmonteMain& m) {
  if (BrelmonteSelectedCount.load() != 1) return nullptr;
  return m.GetFileData(m.GetCurrentIndex());
}

static int16_t ExportCopy(BrelmonteMain& m, const OutputSettings& settings, const char* suffix) {
  BrelmonteFileData* record = ExportFrame(m);
  if (!record) return -1;
  if (record->GetKindFlag()) {
    ShowWarning("RAW ファイルに対して、この操作は行えません");
    return -1;
  }
  QonYPathSpecA path;
  record->GetMainPathA(&path);
  const std::string target = MainPathText(record) + suffix;
  if (IsFrameFile(record, target)) return -1;
  QonZObjRef server;
  int16_t st = OpenImageServerForFile(&server, path, nullptr, 0, true, -2, 1, nullptr, nullptr, 1, 0, false, -1,
                                      nullptr);
  if (st != 0) return st;
  auto* source = static_cast<QonEImageServer*>(server.object);
  if (!source) return -1;
  st = WriteOutput(target, source, settings);
  if (st != 0) return WriteFailed(target, st);
  ShowInfo(target + "\nを作成しました。");
  return 0;
}

int16_t BrelmonteMain::ExportCopyTiff() {
  Trace t("BrelmonteMain::ExportCopyTiff", __LINE__);
  return ExportCopy(*this, kTiffCopy, ".copy.tif");
}

int16_t BrelmonteMain::ExportCopyJpeg() {
  Trace t("BrelmonteMain::ExportCopyJpeg", __LINE__);
  return ExportCopy(*this, kJpegCopy, ".copy.jpg");
}

int16_t BrelmonteMain::ExportLinearTiff() {
  Trace t("BrelmonteMain::ExportLinearTiff", __LINE__);
  BrelmonteFileData* record = ExportFrame(*this);
  if (!record) return -1;
  if (!record->GetKindFlag()) {
    ShowWarning("RAW ファイル以外に対して、この操作は行えません");
    return -1;
  }
  WaitCursor wait;
  QonGDevelopParam* own = record->GetDevelopParam();
  if (!own) return -1;
  QonGDevelopParam neutral(*own);
  if (neutral.SetBiasEV(0.0) != 0 || neutral.SetWBManual(1.0, 1.0) != 0 || neutral.SetToneLinear() != 0 ||
      neutral.SetSharpOff() != 0 || neutral.SetCMForCalc() != 0 || neutral.SetSatOff() != 0)
    return -1;
  QonZObjRef blockHolder(new (std::nothrow) QonBRawReadParam());
  auto* block = static_cast<QonBRawReadParam*>(blockHolder.object);
  if (!block || neutral.SetToRawReadParam(block, record->GetMainRawReadParam(false)) != 0) return -1;
  if (block->SetShrinkFactor(1) != 0) return -1;
  QonYPathSpecA path;
  record->GetMainPathA(&path);
  const std::string target = MainPathText(record) + ".copy.tif";
  if (IsFrameFile(record, target)) return -1;
  QonZObjRef server;
  int16_t st =
      OpenImageServerForFile(&server, path, block, 0, true, 64, 1, nullptr, nullptr, 1, 0, true, -1, nullptr);
  if (st != 0) return st;
  auto* source = static_cast<QonEImageServer*>(server.object);
  if (!source) return -1;
  st = WriteOutput(target, source, kLinearTiff);
  if (st != 0) return WriteFailed(target, st);
  ShowInfo(target + "(16bitTIFF)\nを作成しました。");
  return 0;
}

int32_t BrelmonteMain::WriteDumpText(const char* text, BrelmonteMain* controller) {
  if (!controller || !controller->dumpOutput_.object) return 0;
  if (!text || !*text) return 0;
  return QonZStorageWriteString(static_cast<QonZStorage*>(controller->dumpOutput_.object), text) == 0 ? 0 : -1;
}

int16_t BrelmonteMain::DumpTiffExif(bool mapping) {
  Trace t("BrelmonteMain::DumpTiffExif", __LINE__);
  BrelmonteFileData* record = ExportFrame(*this);
  if (!record) return -1;
  const std::string mainPath = MainPathText(record);
  QonZTiffExif* exif = record->GetMainTiffExif(false, false);
  if (!exif) {
    ShowWarning(mainPath + "\nには、Tiff/Exif/Ciff 情報がありません。");
    return -1;
  }
  const std::string target = mainPath + (mapping ? ".map.txt" : ".dmp.txt");
  if (IsFrameFile(record, target)) return -1;
  // The text gathers in memory and replaces the file only when whole.
  auto* memory = new (std::nothrow) QonZStorageMemoryWrite();
  if (!memory) return -1;
  dumpOutput_.SetLocked(memory);
  struct Failed {
    bool any = false;
    BrelmonteMain* controller;
  } state{false, this};
  auto callback = [](const char* text, void* context) {
    auto* s = static_cast<Failed*>(context);
    if (BrelmonteMain::WriteDumpText(text, s->controller) != 0) s->any = true;
  };
  int16_t st = mapping ? exif->DumpFileLayout(callback, &state, nullptr) : exif->Dump(callback, &state);
  if (st == 0 && state.any) st = -1;
  if (st == 0) {
    int error = 0;
    if (!plat::ReplaceFileContents(target.c_str(), memory->GetData(), memory->GetSize(), &error)) {
      dumpOutput_.SetLocked(nullptr);
      ShowWarning(target + "\nをオープンできませんでした。");
      return -1;
    }
    ShowInfo(target + "\nにダンプを作成しました。");
  } else {
    ShowWarning(mainPath + "\nの Tiff/Exif/Ciff 情報の取得に失敗しました。");
  }
  dumpOutput_.SetLocked(nullptr);
  return st;
}

int16_t BrelmonteMain::ExtractSubImage() {
  Trace t("BrelmonteMain::ExtractSubImage", __LINE__);
  BrelmonteFileData* record = ExportFrame(*this);
  if (!record) return -1;
  if (!record->GetKindFlag()) {
    ShowWarning("RAW ファイル以外には、この操作は行えません");
    return -1;
  }
  const std::filesystem::path main = MainPathText(record);
  const std::filesystem::path folder = main.parent_path() / "ExtractedSubImage";
  std::filesystem::path name = main.filename();
  name.replace_extension(".jpg");
  const std::string target = (folder / name).string();
  // The folder is made when missing; nothing else is created.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directory(folder, ec);
    if (ec) {
      ShowWarning("サブイメージの取得に失敗しました");
      return -1;
    }
  }
  if (IsFrameFile(record, target)) return -1;
  QonYPathSpecA out;
  if (out.SetPath(target.c_str()) != 0) return -1;
  const int16_t st = record->WriteExtractedSubImage(out, 0, kSubImageSelector);
  if (st != 0)
    ShowWarning("サブイメージの取得に失敗しました");
  else
    ShowInfo("サブイメージの取得に成功しました(ExtractedSubImage フォルダに格納しました)");
  return st;
}

int16_t BrelmonteMain::TestRawDevelopReliability(QonGDevelopParam* set) {
  Trace t("BrelmonteMain::TestRawDevelopReliability", __LINE__);
  BrelmonteFileData* record = GetFileData(current_);
  if (!record || !record->GetKindFlag()) return -1;
  std::unique_ptr<QonZProgress> progress(CreateProgressWindow("RAW 現像信頼性テスト"));
  // The develops run on a worker: the window answers and Cancel is seen
  // within a develop.
  return record->RunDevelopReliabilityTest(set, selfTestRounds_[0], progress.get(),
                                           [&](const std::function<int16_t(QonZProgress*)>& test) {
                                             return RunOnWorker(progress.get(), test);
                                           });
}

int16_t BrelmonteMain::TestImageServerThreadSafety(QonGDevelopParam* set) {
  Trace t("BrelmonteMain::TestImageServerThreadSafety", __LINE__);
  BrelmonteFileData* record = GetFileData(current_);
  if (!record || !record->GetKindFlag()) return -1;
  return record->RunConcurrentReadTest(set, selfTestRounds_[1]);
}

int16_t BrelmonteMain::TestTccbThreadSafety() {
  Trace t("BrelmonteMain::TestTccbThreadSafety", __LINE__);
  return RunTccbMultiThreadTest(selfTestRounds_[2]);
}

int16_t BrelmonteMain::MakeFileInfoList(QonZStringEx2* out) {
  Trace t("BrelmonteMain::MakeFileInfoList", __LINE__);
  if (!out) return -1;
  out->Empty();
  int16_t result = -1;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    BrelmonteFileData* record = GetFileData(i);
    if (!record) continue;
    // Each line ends with CR LF (added when the row lacks it).
    auto append = [&](int32_t row) {
      QonZStringEx2 line;
      record->GetInfoTableRow(&line, row);
      const std::string text = line.GetString() ? line.GetString() : "";
      out->Append(text.c_str());
      if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) out->Append("\r\n");
    };
    if (result != 0) {
      append(0);
      append(1);
    }
    append(-1);
    result = 0;
  }
  return result;
}
