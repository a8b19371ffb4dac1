// Main controller: batch develop of the reserved or selected frames, the
// automatic white balance and exposure it may apply first, the reservation
// of every frame, and the batch log of the debug mode.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace {

// The subfolder a batch writes into, beside the frame's raw: made when it
// is missing. Only one plain name is made (never "." or "..", never a
// path); anything else is left to the naming rule, which then finds no
// folder.
void MakeResultSubfolder(BrelmonteFileData* record, const QonGEnvironment& s) {
  // Does work only when results go to a folder given relative to the raw. The other folder types
  // return before any path is touched.
  if (record == nullptr || s.ResultFolderType != QonGEnvironment::RELATIVE) return;
  QonZStringEx2 relative;
  s.ResultRelativeFolder.GetText(relative);
  std::string name = relative.GetString() != nullptr ? relative.GetString() : "";
  while (!name.empty() && name.back() == '/') name.pop_back();
  // Trailing slashes are gone by now, so "out/" passes as "out", while "a/b" is refused for its
  // inner slash. An empty setting, or one made only of slashes, also ends here.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return;
  QonYPathSpecA main;
  record->GetMainPathA(&main);
  if (!main.IsValid()) return;
  const std::string text = main.GetFullPathText();
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return;
  // For "/photos/a.raw" and the name "out" this gives "/photos/out". For a raw in the root the
  // part before the slash is empty and the result is "/out".
  const std::string folder = text.substr(0, slash) + "/" + name;
  // The check does not follow links, so a link of that name counts as present and no folder is
  // made.
  if (!plat::PathExistsNoFollow(folder.c_str())) plat::MakeDirectory(folder.c_str());
}

using Trace = BrelmonteMainTrace;

// The user mark bit that reserves a frame for developing. The same value, passed through
// MarkBitToIndex, selects the counter of reserved frames in markCounters_.
constexpr int32_t kDevelopBit = 4;
constexpr uint32_t kDebugLog = 4;
constexpr uint32_t kDebugContinue = 8;
// Side in pixels of the square patches that AutoExpAWB compares. The strip it then measures is
// this wide and kMeasureLength long.
constexpr int32_t kPatchSide = 20;
constexpr int32_t kMeasureLength = 100;
// The status of WriteDevelopedImage that the batch treats as a stop by the user, not as a failure
// of the frame.
constexpr int16_t kCancelledByUser = 5;

// A format with one placeholder can leave b out, since printf ignores surplus arguments. The
// format may hold integer conversions only, and text beyond 255 bytes is cut off.
std::string Format(const char* format, int32_t a, int32_t b = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

std::string Format3(const char* format, int32_t a, int32_t b, int32_t c) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

std::string TimeText(const int32_t t[6]) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
  return buffer;
}

// Takes the array in the order GetBatchLocalTime fills it, but leaves out the year t[0]. A batch
// started on 5 March at 14:07:09 gets "$0305140709.log".
std::string LogName(const int32_t t[6]) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "$%02d%02d%02d%02d%02d.log", t[1], t[2], t[3], t[4], t[5]);
  return buffer;
}

// The folder part of a path's text ("/" for a file in the root).
std::string FolderOf(const QonYPathSpecA& path) {
  QonYPathSpecA copy(path);
  const std::string text = copy.GetFullPathText();
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : text.substr(0, slash);
}

// Returns an empty string when the record has no valid main path, so callers can append the result
// without a check.
std::string MainFileName(BrelmonteFileData* record) {
  QonYPathSpecA main;
  record->GetMainPathA(&main);
  if (!main.IsValid()) return std::string();
  const auto name = main.GetFileName();
  return name.GetString() != nullptr ? name.GetString() : "";
}

// Layer creation suspended while it lives.
class SuspendLayers {
public:
  explicit SuspendLayers(BrelmonteMain* m) : m_(m) { m_->SetLayerCreationSuspended(true); }
  ~SuspendLayers() { m_->SetLayerCreationSuspended(false); }
  // Not copyable, because a copy's destructor would end the suspension while the first object
  // still needs it.
  SuspendLayers(const SuspendLayers&) = delete;
  SuspendLayers& operator=(const SuspendLayers&) = delete;

private:
  BrelmonteMain* m_;
};

}  // namespace

// Builds the end message from the list of failures and the counts ExecuteReservedDevelop kept. The
// number of failures is the length of the list, so the caller must add exactly one entry for each
// failed frame.
std::string BrelmonteMain::BatchFailureText(const std::vector<std::string>& failures, int32_t written,
                                            int32_t skipped, int32_t notTried, bool outputAtFault) {
  const int32_t failed = int32_t(failures.size());
  std::string text = Format("%d個のフレームを現像できませんでした。", failed);
  if (outputAtFault) text += "保存先フォルダを確認してください。";
  // Only the first kBatchNamedFailures entries are listed, which bounds the length of the message.
  // The rest appear as one number: three entries over the limit add a line that says 3 more.
  const size_t named = std::min(failures.size(), kBatchNamedFailures);
  for (size_t k = 0; k < named; ++k) text += "\n" + failures[k];
  if (failures.size() > named) text += Format("\nほか%d個", int32_t(failures.size() - named));
  text += "\n" + Format3("書き出し: %d個、失敗: %d個、未処理: %d個", written, failed, notTried);
  if (skipped > 0) text += Format("、スキップ: %d個", skipped);
  return text;
}

// Fills year, month, day, hour, minute and second in this order, which TimeText and LogName rely
// on.
void BrelmonteMain::GetBatchLocalTime(int32_t out[6]) {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  // struct tm counts years from 1900 and months from 0, so both are shifted to calendar values
  // here.
  out[0] = local.tm_year + 1900;
  out[1] = local.tm_mon + 1;
  out[2] = local.tm_mday;
  out[3] = local.tm_hour;
  out[4] = local.tm_min;
  out[5] = local.tm_sec;
}

// Joins the lines, each closed with CR LF, and writes them in one go. Returns 0 when the file was
// replaced and -1 for an invalid path, a target that may not be replaced or a failed write.
int16_t BrelmonteMain::WriteBatchLog(const QonYPathSpecA& path, const std::vector<std::string>& lines) {
  Trace t("BrelmonteMain::WriteBatchLog", __LINE__);
  if (!path.IsValid()) return -1;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  QonYPathSpecA copy(path);
  const char* target = copy.GetFullPathText();
  // Only a regular file (or nothing) under that name is replaced; the old
  // log stays whole until the new one is complete.
  if (!plat::IsReplaceable(plat::InspectSaveTarget(target))) return -1;
  return plat::ReplaceFileContents(target, text.data(), int64_t(text.size())) ? int16_t(0) : int16_t(-1);
}

// Runs over the selected frames or, with selected false, over those carrying the develop mark.
// With develop false nothing is written and the loop only clears the develop mark of the frames it
// takes. Returns 0 if there is nothing to do or the dialog is declined, else the status of the
// last WriteDevelopedImage call.
int16_t BrelmonteMain::ExecuteReservedDevelop(bool develop, bool selected) {
  Trace t("BrelmonteMain::ExecuteReservedDevelop", __LINE__);
  const int32_t selectedCount = BrelmonteSelectedCount.load();
  if (selected) {
    if (displayType_ == 1 || !IsListReady() || selectedCount < 1) return 0;
  } else if (markCounters_[MarkBitToIndex(kDevelopBit)] <= 0) {
    return 0;
  }
  if (develop && !ShowDevelopSettingDialog()) return 0;

  int16_t status = 0;
  bool displayPaused = false;
  {
    // The inner scope ends this suspension before the display is switched on again and new layers
    // are requested at the end of the method.
    SuspendLayers suspend(this);
    RequestCancelThread(true);
    if (GetLayerDisp().IsActive()) {
      SetLayerDispActive(false);
      displayPaused = true;
    }
    const QonGEnvironment settings = settings_;
    // Fixed before the loop, because the loop itself can clear marks. It is the total handed to
    // each develop beside the frame's position.
    const int32_t total = selected ? selectedCount : markCounters_[MarkBitToIndex(kDevelopBit)];
    const bool log = develop && (settings.uDebugFlag & kDebugLog) != 0;
    const bool skipMissing = settings.ResultAutoRename == QonGEnvironment::SKIP;
    // reached goes up as soon as a frame is taken, processed only once the batch is done with it,
    // whether written, skipped or failed. They differ only after an interruption: a stop during
    // the third frame leaves 2 processed of 3 reached, as the log reports it.
    int32_t reached = 0, processed = 0, failed = 0, skipped = 0, written = 0;
    bool keepGoing = true;
    // Each failed frame's name and what went wrong, for the end message.
    std::vector<std::string> failures;
    std::string reason;
    // Whether an output (not a raw) was what failed, for the end message.
    bool outputAtFault = false;
    uint8_t interrupted = 0;
    std::vector<std::string> lines;
    int32_t start[6] = {0, 0, 0, 0, 0, 0};
    std::string logName;
    std::string logFolder;
    if (log) {
      GetBatchLocalTime(start);
      lines.push_back(TimeText(start) + " 一括現像処理開始");
      logName = LogName(start);
    }

    // Whether the run takes the record.
    const auto taken = [&](BrelmonteFileData* record) {
      if (record == nullptr) return false;
      return selected ? record->GetSelected() == 1 : (record->GetUserMark() & kDevelopBit) != 0;
    };
    int32_t i = 0;
    // After a failure that ends the run, ++i still happens before keepGoing is tested, so i is
    // then the first frame not looked at. The count of untried frames below starts from there.
    for (; i < GetFileCount() && keepGoing; ++i) {
      BrelmonteFileData* record = GetFileData(i);
      if (!taken(record)) continue;
      ++reached;
      // A raw whose picture could not be made before (its error byte set)
      // is developed all the same: the develop tells what is wrong with
      // it, and the end message names it.
      if (develop && record->GetKindFlag() != 0) {
        if (record->GetDevelopParam() == nullptr) {
          keepGoing = false;
          reason = kBatchNoParamText;
        } else {
          // Must come before GetTargetPath2, which needs the folder to exist to give a valid
          // target.
          MakeResultSubfolder(record, settings);
          const QonYPathSpecA target = GetTargetPath2(record, &settings, &interrupted);
          if (target.IsValid()) {
            // The log goes beside the first valid target. If no frame gets one, logFolder stays
            // empty and no log is written.
            if (logFolder.empty()) logFolder = FolderOf(target);
            // Runs before the develop so that the new white balance and brightness go into this
            // picture. Its status is not used, so a frame that cannot be measured is still
            // developed.
            if (settings.AutoExpAWB) AutoExpAWB(i);
            status = WriteDevelopedImage(i, target, &settings, nullptr, processed + 1, total, 0);
            if (status == 0) ++written;
            if (status != 0) keepGoing = false;
            if (status == kCancelledByUser) interrupted = 1;
            // DevelopFailureText can change this to tell a fault of the raw from one of the
            // output. One output fault is enough to set outputAtFault for the whole batch.
            bool ofOutput = true;
            if (status != 0 && !interrupted) reason = DevelopFailureText(record, target, status, &ofOutput);
            if (status != 0 && !interrupted && ofOutput) outputAtFault = true;
          } else if (skipMissing) {
            // With the SKIP rule a missing target is an expected result: keepGoing stays true and
            // the frame is not counted as failed.
            ++skipped;
          } else {
            keepGoing = false;
            reason = kBatchNoTargetText;
            outputAtFault = true;
          }
        }
      }
      if (keepGoing) {
        // Without develop, clearing the mark is the whole job; after a develop it depends on
        // EraseReserveMark. Only the develop bit goes and other marks stay, so a mark of 6 becomes
        // 2.
        if (!develop || settings.EraseReserveMark) SetMark(i, GetMark(i) & ~kDevelopBit);
        ++processed;
        continue;
      }
      // An interruption leaves no failure entry, so the end message below is not shown for it.
      if (interrupted) break;
      ++failed;
      failures.push_back(MainFileName(record) + ": " + reason);
      if (log) lines.push_back(Format(" %d: ", failed) + MainFileName(record) + "の現像でErrorが発生しました");
      // Normally the first failure ends the batch. With this debug flag the failure is recorded
      // and the next frame is tried.
      if (settings.uDebugFlag & kDebugContinue) keepGoing = true;
      ++processed;
    }

    if (log) {
      int32_t end[6] = {0, 0, 0, 0, 0, 0};
      GetBatchLocalTime(end);
      std::string line = TimeText(end) + " 一括現像処理終了";
      if (interrupted)
        line += Format("一括現像処理が途中で中断されました。(%d/%dが処理されました)", processed, reached);
      else if (failed == 0)
        line += Format(" [%dfile(s)の現像処理が正常に完了しました]", reached);
      else if (i >= GetFileCount())
        line += Format(" [%d/%d file(s)の現像に失敗しました]", failed, reached);
      else
        line += Format(" [%dfile(s)目の現像処理に失敗して処理を中断しました]", reached);
      lines.push_back(line);
      if (skipped > 0) lines.push_back(Format("一括現像処理で %dfile(s) の処理がスキップされました", skipped));
      if (!logFolder.empty()) {
        QonYPathSpecA path;
        // A log folder that is the root already ends in a slash, so joining with another would
        // give "//".
        const std::string text = logFolder == "/" ? "/" + logName : logFolder + "/" + logName;
        if (path.SetPath(text.c_str()) == 0) WriteBatchLog(path, lines);
      }
    }
    // A batch that could not develop a frame says what became of every
    // frame: the failed ones by name with what went wrong (a full disk
    // among it), how many were written, and how many the stop left untried
    // (a frame taken but not developed counts with them).
    if (develop && failed > 0 && !interrupted) {
      int32_t later = 0;
      for (int32_t j = i; j < GetFileCount(); ++j)
        if (taken(GetFileData(j))) ++later;
      // Example: ten frames are reserved and the fifth fails after three written and one skipped.
      // Then 5 - 3 - 1 - 1 gives 0, the five later frames are added, and the message reports 5 as
      // not tried.
      ShowFileOperationWarning(
          BatchFailureText(failures, written, skipped, reached - written - skipped - failed + later, outputAtFault)
              .c_str());
    }
  }
  if (displayPaused) SetLayerDispActive(true);
  if (displayType_ == 1)
    InvalidateKoma(-1);
  else
    RequestCreateLayer(false);
  UpdateZoomText();
  return status;
}

// Adds the develop mark to each ready frame that lacks it, keeping its other marks. Returns the
// counter of all reserved frames, including those marked before the call.
int32_t BrelmonteMain::ReserveAllFiles() {
  Trace t("BrelmonteMain::ReserveAllFiles", __LINE__);
  {
    SuspendLayers suspend(this);
    RequestCancelThread(true);
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      BrelmonteFileData* record = GetFileData(i);
      if (record != nullptr && (record->GetUserMark() & kDevelopBit) == 0 && record->IsReady())
        SetMark(i, record->GetUserMark() | kDevelopBit);
    }
  }
  if (displayType_ == 1)
    InvalidateKoma(-1);
  else
    RequestCreateLayer(false);
  UpdateZoomText();
  return markCounters_[MarkBitToIndex(kDevelopBit)];
}

// Corners 0 to 3 are top left, bottom left, top right and bottom right. With inset, the rectangle
// first shrinks by 300 on each end of its shorter side and 100 on the longer. For 6000 x 4000 from
// the origin, corner 3 with a 20 x 20 patch gives 5880, 3680, 5900, 3700. The result is not
// clipped to rect.
QonZRect BrelmonteMain::MakeCornerRect(int32_t corner, int32_t w, int32_t h, const QonZRect& rect, bool inset) {
  QonZRect r = rect;
  if (inset) {
    const bool wide = r.Width() > r.Height();
    const int32_t dx = wide ? 100 : 300;
    const int32_t dy = wide ? 300 : 100;
    r = QonZRect(r.left + dx, r.top + dy, r.right - dx, r.bottom - dy);
  }
  switch (corner) {
    case 0: return QonZRect(r.left, r.top, r.left + w, r.top + h);
    case 1: return QonZRect(r.left, r.bottom - h, r.left + w, r.bottom);
    case 2: return QonZRect(r.right - w, r.top, r.right, r.top + h);
    case 3: return QonZRect(r.right - w, r.bottom - h, r.right, r.bottom);
    default: return QonZRect(0, 0, 0, 0);
  }
}

// Adds the three colour channels over the patch. Negative results are errors: -1 when the patch
// cannot be measured, -2 when reading a line fails. Callers must test the sign before comparing
// sums.
int64_t BrelmonteMain::SumPatchBrightness(QonZObjContents* object, const QonZRect& patch) {
  auto* node = dynamic_cast<QonEImageServer*>(object);
  if (node == nullptr || patch.IsEmpty()) return -1;
  QonZRect bounds;
  if (node->GetRect(&bounds) != 0) return -1;
  // A patch the image does not hold whole cannot be measured.
  if (patch.left < bounds.left || patch.top < bounds.top || patch.right > bounds.right ||
      patch.bottom > bounds.bottom)
    return -1;
  const int32_t bits = node->GetBitsPerPixel();
  if (bits != 64 && bits != 32) return -1;
  // Only the fourth channel is used from this. Pixels whose own fourth channel is below that
  // maximum add nothing to the sum.
  uint16_t opaque[4] = {0, 0, 0, 0};
  node->GetMaxPixel(opaque);
  if (node->BeginRect(&patch, nullptr) != 0) return -1;
  const int32_t w = patch.Width();
  // One line of four channels per pixel, 16 bits each at 64 bits per pixel and 8 bits each at 32.
  // A 20 pixel patch needs 160 or 80 bytes.
  std::vector<uint8_t> line(size_t(w) * size_t(bits / 8));
  int64_t sum = 0;
  for (int32_t y = 0; y < patch.Height(); ++y) {
    if (node->ReadLine(line.data()) != 0) {
      // A successful BeginRect is closed on this path too, before the error is returned.
      node->EndRect();
      return -2;
    }
    for (int32_t x = 0; x < w; ++x) {
      if (bits == 64) {
        const auto* p = reinterpret_cast<const uint16_t*>(line.data()) + size_t(x) * 4;
        if (p[3] == opaque[3]) sum += int64_t(p[0]) + p[1] + p[2];
      } else {
        const uint8_t* p = line.data() + size_t(x) * 4;
        if (p[3] == uint8_t(opaque[3])) sum += int64_t(p[0]) + p[1] + p[2];
      }
    }
  }
  node->EndRect();
  return sum;
}

// Develops the frame, finds the darkest of eight patches near its corners, and measures a strip
// there for the white balance and then the brightness. Returns -1 when a step before the last
// fails, else the status of SetBrightnessTo.
int16_t BrelmonteMain::AutoExpAWB(int32_t index) {
  Trace t("BrelmonteMain::AutoExpAWB", __LINE__);
  SetWaitCursor(true);
  // Turns the wait cursor off on every return below, of which there are many.
  struct CursorOff {
    BrelmonteMain* m;
    ~CursorOff() { m->SetWaitCursor(false); }
  } cursorOff{this};
  const int32_t target = settings_.OneClickEV;
  BrelmonteFileData* record = GetFileData(index);
  QonGDevelopParam* set = record != nullptr ? record->GetDevelopParam() : nullptr;
  if (set == nullptr) return -1;

  QonBRawReadParam block;
  if (set->SetToRawReadParam(&block, record->GetMainRawReadParam(false)) != 0) return -1;
  QonYPathSpecA main;
  record->GetMainPathA(&main);
  if (!main.IsValid()) return -1;
  QonZObjRef node, manager;
  const bool managed = GetFileDataUseNewEngine() != 0;
  if (CreateDevelopImageServer(&node, main, &block, 1, 64, true, record->GetUserOrientation(), nullptr, nullptr,
                               managed, -1, &manager) != 0)
    return -1;
  // With a manager, the picture to measure is the output of its developed stage, so that server
  // replaces the one in node.
  if (auto* m = dynamic_cast<QonEDevelopISManager*>(manager.object)) {
    m->ClearStagePoints();
    m->SetSingleThread();
    QonZObjRef last;
    if (m->GetDevelopedImageServer(&last, true) != 0 || last.object == nullptr) return -1;
    node.Assign(last);
  }
  auto* server = dynamic_cast<QonEImageServer*>(node.object);
  QonZRect r;
  if (server == nullptr || server->GetRect(&r) != 0 || r.IsEmpty()) return -1;

  // The darkest patch that could be measured; a failed one never wins.
  int32_t winner = -1;
  int64_t smallest = std::numeric_limits<int64_t>::max();
  // The low two bits of k choose the corner and k >= 4 the inset variant, so k = 6 is the top
  // right corner of the shrunken rectangle.
  for (int32_t k = 0; k < 8; ++k) {
    const QonZRect patch = MakeCornerRect(k & 3, kPatchSide, kPatchSide, r, k >= 4);
    const int64_t sum = SumPatchBrightness(server, patch);
    // The strict comparison keeps the earlier patch on a tie, so an outer corner wins over an
    // equally dark inset one.
    if (sum >= 0 && sum < smallest) {
      smallest = sum;
      winner = k;
    }
  }
  if (winner < 0) return -1;
  const bool wide = r.Width() > r.Height();
  // Starts from the winner's corner with the same inset, so the strip contains the winning patch.
  // It runs along the shorter side of the picture: 20 x 100 in a wide one, 100 x 20 otherwise.
  const QonZRect measure = MakeCornerRect(winner & 3, wide ? kPatchSide : kMeasureLength,
                                          wide ? kMeasureLength : kPatchSide, r, winner >= 4);
  double red = 0.0, blue = 0.0, rgb[3] = {0.0, 0.0, 0.0};
  if (MeasureGrayPoint(record, measure, &red, &blue, rgb) != 0) return -1;
  if (SetWhiteBalanceTo(red, blue, index, true) != 0) return -1;
  double bias = 0.0;
  // Measures the same strip against the OneClickEV target. A failure here returns with the white
  // balance set above still in place.
  if (record->CalcWhitePoint2BiasEV(&bias, measure.left, measure.top, measure.right, measure.bottom, target) != 0)
    return -1;
  return SetBrightnessTo(bias, index, true);
}
