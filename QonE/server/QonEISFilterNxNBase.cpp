// Neighbourhood stage base: the window, the kernel per line, the second
// thread and the diagnostic image.
#include "QonE/server/QonEISFilterNxNBase.h"

#include <algorithm>
#include <cstring>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEEngineObjects.h"

// BeginRect sizes the window and buffers for one rectangle, ReadLine delivers its rows from top to
// bottom, and EndRect frees the buffers. ReadLine runs either one job per line, with the arguments
// parked in the arg fields for the other threads, or one job per block of lines, whose results
// later calls copy out. pullRow_ ties the two together: it names the row to deliver and selects
// the slot in the block. The calling thread works as part 0 and joins the others through FinishJob
// before the window is unlocked.
QonEISFilterNxNBase::~QonEISFilterNxNBase() {
  // The worker runs ComputeLine on this object: it must be gone before the
  // members and bases it uses are destroyed.
  if (GetThreadCount() > 1) QuitWorker();
}

int32_t QonEISFilterNxNBase::GetLinesPerJob(int32_t) { return 1; }

int16_t QonEISFilterNxNBase::GetRequestedRect(QonZRect* out) {
  if (out == nullptr) return kFail;
  *out = pullRect_;
  return 0;
}

// recording_ goes first, so ReadLine hands the kernel a null diagnostic pointer; the access is
// closed before the image it writes to is released.
void QonEISFilterNxNBase::DropDiagnostic() {
  recording_ = 0;
  diagnosticAccess_.Close();
  diagnosticLine_.Alloc(0, true);
  ReleaseDiagnosticImage();
}

int16_t QonEISFilterNxNBase::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ResolveRect(&pullRect_, rect, false);
  const int32_t width = pullRect_.Width();
  nx_ = 0;
  ny_ = 0;
  int16_t st = GetNeighbourhood(&nx_, &ny_, width);
  if (st != 0) return st;
  blockLines_ = 1;
  blockFirst_ = blockEnd_ = 0;
  // Blocks only save hand-offs to the worker: one thread keeps lines.
  if ((nx_ >= 1 || ny_ >= 1) && !diagnosticMode_ && GetThreadCount() > 1) {
    const int32_t lines = std::min(GetLinesPerJob(width), pullRect_.Height());
    const int64_t bytes = int64_t{width} * GetBytesPerPixel();
    // The size is tested in 64 bits before the narrowing cast, and the bound on ny_ keeps the
    // margin sum below from overflowing. If an allocation fails, blockLines_ is still 1 and the
    // pull goes on line by line.
    if (lines > 1 && bytes > 0 && bytes * lines <= INT32_MAX && ny_ <= INT32_MAX / 2 - lines &&
        block_.Alloc(static_cast<int32_t>(bytes * lines), true) != nullptr &&
        blockStatus_.Alloc(lines, true) != nullptr) {
      // With ny_ 2 and 8 lines the margin requested below is 9: the last line lies 7 rows under
      // the centre and reads 2 further.
      blockLines_ = lines;
      blockLineBytes_ = static_cast<int32_t>(bytes);
    }
  }
  // A block's lower lines need the window to reach further down.
  st = SetMargins(nx_, ny_ + blockLines_ - 1);
  if (st != 0) return st;

  if (nx_ < 1 && ny_ < 1) {
    // The line comes from the window in the source's pixel size, which a
    // stage that changes the format may have larger than its own.
    const int64_t bytes = int64_t{width} * std::max(GetBytesPerPixel(), SourceBytesPerPixel());
    if (bytes < 1 || bytes > INT32_MAX || singleLine_.Alloc(static_cast<int32_t>(bytes), true) == nullptr) {
      DropDiagnostic();
      return kFail;
    }
  }
  st = QonEImageServerFilterBuffer::BeginRect(&pullRect_, progress);
  if (st != 0) {
    singleLine_.Alloc(0, true);
    DropDiagnostic();
    return st;
  }
  pullRow_ = pullRect_.top;

  recording_ = 0;
  diagnosticAccess_.Close();
  if (diagnosticMode_) {
    // An image that cannot be set up does not fail the pull; it only leaves recording off.
    bool ok = false;
    if (diagnosticLine_.Alloc(width, true) != nullptr) {
      std::memset(diagnosticLine_.GetData(), 0, sizeof(uint32_t) * static_cast<size_t>(width));
      if (QonZTccb* image = CreateEngineTccb(4)) {
        diagnosticImage_.SetLocked(image);
        ok = diagnosticAccess_.Open(image, 1, true, &pullRect_) == 0;
        recording_ = ok ? 1 : 0;
      }
    }
    if (!ok) DropDiagnostic();
  } else {
    DropDiagnostic();
  }

  EnsureWorkerStarted();
  return st;
}

int16_t QonEISFilterNxNBase::ReadLine(void* line) {
  uint32_t* diagnostic = recording_ ? diagnosticLine_.GetData() : nullptr;
  argOutput_ = line;
  argWidth_ = pullRect_.Width();
  argDiagnostic_ = diagnostic;

  const bool windowed = nx_ >= 1 || ny_ >= 1;
  int16_t st;
  if (!windowed) {
    if (singleLine_.GetData() == nullptr) return kFail;
    st = QonEImageServerFilterBuffer::ReadLine(singleLine_.GetData());
    if (st != 0) return st;
    argInput_ = singleLine_.GetData();
  } else {
    st = QonEImageServerFilterBuffer::ReadLine(nullptr);
    if (st != 0) return st;
    st = LockWindow();
    if (st != 0) return st;
    argInput_ = GetWindowLines();
    if (argInput_ == nullptr) {
      UnlockWindow();
      return kFail;
    }
  }

  if (line == nullptr) {
    // A skipped line: no kernel, an empty diagnostic row.
    if (diagnostic) std::memset(diagnostic, 0, sizeof(uint32_t) * static_cast<size_t>(argWidth_));
  } else if (blockLines_ > 1) {
    // A block of 8 lines computed at row 40 serves rows 40 to 47, row 43 from slot 3, and row 48
    // starts the next one. After DiscardBlock the range is empty, so the next row computes again.
    if (pullRow_ < blockFirst_ || pullRow_ >= blockEnd_) st = ComputeBlock();
    if (st == 0) st = blockStatus_.GetData()[pullRow_ - blockFirst_];
    if (st == 0)
      std::memcpy(line, block_.GetData() + int64_t{pullRow_ - blockFirst_} * blockLineBytes_,
                  static_cast<size_t>(blockLineBytes_));
    else
      RequestWorkerQuit();
  } else {
    // All threads share one row here, and the entries must be set before StartJob because a worker
    // may read its own as soon as it wakes.
    std::fill(kernelRow_, kernelRow_ + GetThreadCount(), pullRow_);
    st = StartJob(argWidth_);
    if (st == 0 || st == 1) {
      st = ComputeLine(argOutput_, argInput_, argWidth_, argDiagnostic_, 0, GetThreadCount());
      // Joined even when this thread's own part failed, since the workers may still be using the
      // window and the output line.
      const int16_t finished = FinishJob();
      if (finished != 0 && finished != 1) st = finished;
      if (st != 0) RequestWorkerQuit();
    }
  }
  if (windowed) UnlockWindow();
  if (st != 0) return st;
  if (diagnostic) diagnosticAccess_.WriteLine(diagnostic);
  ++pullRow_;
  return 0;
}

// Empties the served range first and extends it only after FinishJob, so a failed job leaves no
// rows to serve. blockFirst_ must be set before the job starts, as the workers place their rows by
// it. The last block is cut short: at row 96 of a rectangle ending at 100, 4 lines are computed.
int16_t QonEISFilterNxNBase::ComputeBlock() {
  const int32_t lines = std::min(blockLines_, pullRect_.bottom - pullRow_);
  blockFirst_ = pullRow_;
  blockEnd_ = pullRow_;
  if (lines < 1) return kFail;
  int16_t st = StartBlockJob(lines, argWidth_);
  if (st != 0 && st != 1) return st;
  ComputeBlockPart(0);
  st = FinishJob();
  if (st != 0 && st != 1) return st;
  blockEnd_ = pullRow_ + lines;
  return 0;
}

// Runs on several threads at once, each writing only the slots of its own lines. Shifting the
// pointer table by j makes p[0] the row j below the window's centre, which is the centre row of
// block line j.
void QonEISFilterNxNBase::ComputeBlockPart(int32_t part) {
  uint8_t* const* window = static_cast<uint8_t* const*>(argInput_);
  ForEachItem(part, [&](int32_t j) {
    kernelRow_[part] = blockFirst_ + j;
    blockStatus_.GetData()[j] =
        ComputeLine(block_.GetData() + int64_t{j} * blockLineBytes_, window + j, argWidth_, nullptr, part, 1);
  });
}

// The clean-up runs in full even when the base reports a failure, and that status is returned
// afterwards.
int16_t QonEISFilterNxNBase::EndRect() {
  const int16_t st = QonEImageServerFilterBuffer::EndRect();
  OnEndRect();
  pullRow_ = 0;
  singleLine_.Alloc(0, true);
  block_.Alloc(0, true);
  blockStatus_.Alloc(0, true);
  blockLines_ = 1;
  blockFirst_ = blockEnd_ = 0;
  diagnosticLine_.Alloc(0, true);
  // Closing the access makes the written lines part of the image.
  recording_ = 0;
  diagnosticAccess_.Close();
  EndRectThreads();
  return st;
}

// Block jobs answer 0 because each line's status is kept in blockStatus_, where ReadLine finds it
// when that row is requested.
int16_t QonEISFilterNxNBase::DoWorkerPart(int32_t part) {
  if (blockLines_ > 1) {
    ComputeBlockPart(part);
    return 0;
  }
  return ComputeLine(argOutput_, argInput_, argWidth_, argDiagnostic_, part, GetThreadCount());
}
