// The develop-stage template: turns the pull protocol into one kernel call
// per output line. A stage states the neighbourhood its kernel reads
// (GetMargins) and computes lines (DevelopLine); the template checks the
// source, keeps the line window of the line-buffered base, works out the
// colour phase of each line's first pixel from the source's layout code,
// splits each line between the pulling thread (part 0) and the stage's
// worker (part 1) when the stage runs on two threads, and in keep-output
// mode records a 4-byte diagnostic pixel per output pixel as a tile image of
// the working rectangle.
//
// The kernel's line table points at the current line; entry -k and +k are
// the lines k above and below (k up to the vertical margin), each pointing
// at the working rectangle's left column with the horizontal margin's valid
// pixels before it and after the right end; two null entries lie beyond
// each end. With both margins 0 the table is one entry, the current line in
// an input line of the stage's own.
//
// All parts get the same arguments and must write disjoint output pixels;
// the window stays locked until all are done. A kernel that ignores part
// computes the whole line; such a stage keeps its one thread (the class's
// maximum thread count is 1 unless the stage raises it). Nothing is
// allocated per line.
//
// A stage whose kernel depends only on the line it computes and the window
// may answer more than one line from GetLinesPerJob. With more than one
// thread and no keep output, the window then reaches two such blocks
// further (above and below its centre), and one job computes the block of
// lines from the requested one on: each line whole on one thread (DevelopLine gets thread
// count 1 and the thread's index as part), the lines shared by the split
// mode; the following requests are served from the block, each through
// CompleteLine. The workers are woken once a block, not once a line.
// Blocks are double-buffered: once a block is ready the workers are given
// the next one (the second block of the window), and they compute
// it while the pulling thread hands this block's lines on and pulls the
// input lines behind them; the pulling thread claims what is left of it
// when its first line is asked for. Each line is still computed once, by
// one thread, from the same window lines. A kernel of such a stage reads
// only its arguments and what it owns per part: the current line moves on
// while the workers compute.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopBaseT.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageServerFilterBuffer.h"
#include "QonE/server/QonEThread.h"

// Under ODD_EVEN a stage's worker may write its pixels 1, 3, 5 ... packed
// (pixel x at x / 2) into a line of its own instead of between the pulling
// thread's in the output line, where the two threads would keep taking each
// other's cache lines; the pulling thread moves them after the join.
template <class Pixel>
class QonEOddEvenWorkerLine {
public:
  // For lines of up to width pixels (per rectangle).
  void Reserve(int32_t width) {
    line_.Alloc(width > 1 ? width / 2 : 0, true);
    used_ = false;
  }
  void Release() {
    line_.Alloc(0, true);
    used_ = false;
  }
  // The worker: the packed line for this line's pixels, or null without one.
  Pixel* Take() {
    Pixel* p = line_.GetData();
    if (p != nullptr) used_ = true;
    return p;
  }
  // The pulling thread, after the join: moves the worker's pixels into
  // output; false when the worker wrote the output line itself.
  bool MoveInto(Pixel* output, int32_t width) {
    if (!used_) return false;
    const Pixel* w = line_.GetData();
    for (int32_t x = 1; x < width; x += 2) output[x] = w[x >> 1];
    used_ = false;
    return true;
  }

private:
  QonZBuffer<Pixel> line_;
  bool used_ = false;  // written by the worker, read after the join
};

template <class InPixel, int32_t InFmt, class OutPixel, int32_t OutFmt>
class QonEISDevelopDemosaicBaseT
    : public QonEISDevelopBaseT<QonEImageServerFilterBuffer, InFmt, OutFmt, static_cast<int32_t>(sizeof(OutPixel))>,
      public QonEThread {
public:
  using InPixelType = InPixel;
  using OutPixelType = OutPixel;
  using Base = QonEISDevelopBaseT<QonEImageServerFilterBuffer, InFmt, OutFmt, static_cast<int32_t>(sizeof(OutPixel))>;
  static constexpr int16_t kFail = QonEImageServer::kFail;

  QonEISDevelopDemosaicBaseT() = default;
  // The worker runs DevelopLine on this object: it goes first.
  ~QonEISDevelopDemosaicBaseT() override {
    QuitWorker();
    keepAccess_.Close();
  }

  // How far the kernel reads around a pixel for lines of width pixels; may
  // allocate per-rectangle work buffers. A non-zero status fails BeginRect.
  virtual int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) = 0;
  // Computes the pixels of part (0 on the pulling thread, 1 to threadCount
  // - 1 on the workers) of one output line; phase is that of the first
  // pixel, keep the keep-output line (4-byte pixels blue, green, red, alpha)
  // or null.
  virtual int16_t DevelopLine(OutPixel* output, const InPixel* const* table, int32_t width, int32_t phase,
                              uint32_t* keep, int32_t part, int32_t threadCount) = 0;
  // Frees what GetMargins allocated.
  virtual int16_t EndDevelop() = 0;
  // Lines one job computes for lines of width pixels (1: one line, its
  // pixels split over the threads).
  virtual int32_t GetLinesPerJob(int32_t width) {
    (void)width;
    return 1;
  }
  // Runs on the pulling thread once both parts of a line have returned,
  // before the kept line is written: a stage that fills the keep-output line
  // from the whole output line does it here. A non-zero status fails the
  // line. The default does nothing.
  virtual int16_t CompleteLine(OutPixel* output, int32_t width, uint32_t* keep) {
    (void)output;
    (void)width;
    (void)keep;
    return 0;
  }

  // rect in the source's coordinates (null: the source's rectangle).
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override {
    QonEImageServer* src = this->source_;
    // The source must serve this template's input pixels (the format alone
    // does not say their size for every develop format).
    if (src == nullptr || src->GetBytesPerPixel() != static_cast<int32_t>(sizeof(InPixel)) ||
        src->GetPixelFormat() != InFmt)
      return kFail;
    if (rect != nullptr)
      work_ = *rect;
    else
      src->GetRect(&work_);
    const int32_t width = work_.Width();
    mh_ = 0;
    mv_ = 0;
    int16_t st = GetMargins(&mh_, &mv_, width);
    if (st != 0) return st;
    // A block left running by a rectangle that did not end.
    DropPendingBlock();
    blockLines_ = 1;
    blockFirst_ = blockEnd_ = 0;
    // Blocks only save hand-offs to the workers: one thread keeps lines.
    if (!(mh_ == 0 && mv_ == 0) && !this->diagnosticMode_ && GetThreadCount() > 1) {
      const int32_t lines = std::min(GetLinesPerJob(width), work_.Height());
      const int64_t pixels = int64_t{width} * lines;
      bool ok = lines > 1 && width > 0 && pixels <= INT32_MAX / static_cast<int64_t>(sizeof(OutPixel)) &&
                mv_ <= INT32_MAX / 4 - 2 * lines;
      for (int32_t b = 0; b < 2 && ok; ++b)
        ok = block_[b].Alloc(static_cast<int32_t>(pixels), true) != nullptr &&
             blockStatus_[b].Alloc(lines, true) != nullptr;
      if (ok) blockLines_ = lines;
    }
    // The lines of a block and of the one after it need the window to
    // reach two blocks further down.
    st = this->SetMargins(mh_, mv_ + (blockLines_ > 1 ? 2 * blockLines_ - 1 : 0));
    if (st != 0) return st;
    if (mh_ == 0 && mv_ == 0) {
      if (width < 1 || ownLine_.Alloc(width, true) == nullptr) {
        this->ReleaseDiagnosticImage();
        return kFail;
      }
    }
    st = Base::BeginRect(&work_, progress);
    if (st != 0) {
      ownLine_.Alloc(0, true);
      this->ReleaseDiagnosticImage();
      return st;
    }
    bool tables = tableStore_.Alloc(2 * this->GetMarginY() + 5, true) != nullptr;
    for (int32_t b = 0; b < 2 && tables && blockLines_ > 1; ++b)
      tables = blockTable_[b].Alloc(2 * this->GetMarginY() + 5, true) != nullptr;
    if (!(mh_ == 0 && mv_ == 0) && !tables) {
      Base::EndRect();
      ownLine_.Alloc(0, true);
      this->ReleaseDiagnosticImage();
      return kFail;
    }
    line_ = work_.top;
    code_ = src->GetBayerPattern();

    // Keep output: silently off when the line, the image or its writer
    // cannot be had.
    keepAccess_.Close();
    keepLine_.Alloc(0, true);
    this->ReleaseDiagnosticImage();
    if (this->diagnosticMode_) {
      bool ok = false;
      if (keepLine_.Alloc(width, true) != nullptr) {
        if (QonZTccb* image = CreateEngineTccb(4)) {
          this->diagnosticImage_.SetLocked(image);
          ok = keepAccess_.Open(image, 1, true, &work_) == 0;
        }
      }
      if (!ok) {
        keepAccess_.Close();
        keepLine_.Alloc(0, true);
        this->ReleaseDiagnosticImage();
      }
    }
    EnsureWorkerStarted();
    return 0;
  }

  // A null line moves on without the kernel (its kept row is cleared).
  int16_t ReadLine(void* output) override {
    const int32_t width = work_.Width();
    if (output == nullptr) {
      // The window may move past the lines a block being computed reads.
      DropPendingBlock();
      const int16_t st = Base::ReadLine(nullptr);
      if (st != 0) return st;
      if (uint32_t* keep = keepLine_.GetData()) {
        std::memset(keep, 0, sizeof(uint32_t) * static_cast<size_t>(width));
        keepAccess_.WriteLine(keep);
      }
      ++line_;
      return 0;
    }
    const int32_t phase = QonEDevelopPhase(code_, work_.left, line_);
    const bool ring = !(mh_ == 0 && mv_ == 0);
    const InPixel* const* table = nullptr;
    int16_t st;
    if (!ring) {
      st = Base::ReadLine(ownLine_.GetData());
      if (st != 0) return st;
      single_ = ownLine_.GetData();
      table = &single_;
    } else {
      st = Base::ReadLine(nullptr);
      if (st != 0) return st;
      st = this->LockWindow();
      if (st != 0) return st;
      uint8_t** lines = this->GetWindowLines();
      if (lines == nullptr || tableStore_.GetData() == nullptr) {
        this->UnlockWindow();
        return kFail;
      }
      // The window's byte pointers as pixel pointers, centre entry kept.
      const int32_t half = this->GetMarginY() + 2;
      const InPixel** t = tableStore_.GetData() + half;
      for (int32_t k = -half; k <= half; ++k) t[k] = reinterpret_cast<const InPixel*>(lines[k]);
      table = t;
    }
    if (ring && blockLines_ > 1) {
      st = ServeFromBlock(static_cast<OutPixel*>(output), table, width);
    } else {
      st = RunCallerPart(static_cast<OutPixel*>(output), table, width, phase, keepLine_.GetData());
      if (st == 0) st = CompleteLine(static_cast<OutPixel*>(output), width, keepLine_.GetData());
    }
    if (ring) this->UnlockWindow();
    if (st != 0) return st;
    if (uint32_t* keep = keepLine_.GetData()) keepAccess_.WriteLine(keep);
    ++line_;
    return 0;
  }

  int16_t EndRect() override {
    DropPendingBlock();
    const int16_t st = Base::EndRect();
    EndDevelop();
    line_ = 0;
    ownLine_.Alloc(0, true);
    tableStore_.Alloc(0, true);
    keepLine_.Alloc(0, true);
    for (int32_t b = 0; b < 2; ++b) {
      block_[b].Alloc(0, true);
      blockStatus_[b].Alloc(0, true);
      blockTable_[b].Alloc(0, true);
    }
    blockLines_ = 1;
    blockFirst_ = blockEnd_ = 0;
    // Closing the writer makes the kept lines part of the image, which stays
    // held until the next BeginRect.
    keepAccess_.Close();
    QuitWorker();
    return st;
  }

  const QonZRect& GetWorkingRect() const { return work_; }
  // The absolute source line the next ReadLine produces.
  int32_t GetDevelopLine() const { return line_; }
  int32_t GetHorizontalMargin() const { return mh_; }
  int32_t GetVerticalMargin() const { return mv_; }

protected:
  // Records the kernel call for the worker, runs part 0 and waits for part 1.
  int16_t RunCallerPart(OutPixel* output, const InPixel* const* table, int32_t width, int32_t phase,
                        uint32_t* keep) {
    argOutput_ = output;
    argTable_ = table;
    argWidth_ = width;
    argPhase_ = phase;
    argKeep_ = keep;
    int16_t st = StartJob(width);
    if (st != 0 && st != 1) return st;
    st = DevelopLine(output, table, width, phase, keep, 0, GetThreadCount());
    const int16_t waited = FinishJob();
    if (waited != 0 && waited != 1) st = waited;
    if (st != 0) RequestWorkerQuit();
    return st;
  }

  int16_t DoWorkerPart(int32_t part) override {
    if (blockLines_ > 1) {
      DevelopBlockPart(part);
      return 0;
    }
    return DevelopLine(argOutput_, argTable_, argWidth_, argPhase_, argKeep_, part, GetThreadCount());
  }

  // The line at the current row from the block, computing the block from
  // this row on first when the row lies outside it, and giving the workers
  // the block after it.
  int16_t ServeFromBlock(OutPixel* output, const InPixel* const* table, int32_t width) {
    int16_t st = 0;
    if (line_ < blockFirst_ || line_ >= blockEnd_) {
      blockFirst_ = blockEnd_ = line_;
      if (!pending_ || jobFirst_ != line_) {
        DropPendingBlock();
        st = PostBlock(line_, table, 0, width);
        if (st != 0 && st != 1) return st;
      }
      st = CompletePendingBlock();
      if (st != 0 && st != 1) {
        RequestWorkerQuit();
        return st;
      }
      serving_ = jobBuffer_;
      blockEnd_ = line_ + jobLines_;
      // The next block, while this one's lines are handed on. A block the
      // workers cannot take now is computed when its first line is asked
      // for, as the first one was.
      if (blockEnd_ < work_.bottom) {
        st = PostBlock(blockEnd_, table, blockEnd_ - line_, width);
        if (st != 0 && st != 1) pending_ = false;
      }
    }
    const int32_t j = line_ - blockFirst_;
    st = blockStatus_[serving_].GetData()[j];
    if (st != 0) {
      RequestWorkerQuit();
      return st;
    }
    std::memcpy(output, block_[serving_].GetData() + int64_t{j} * width,
                sizeof(OutPixel) * static_cast<size_t>(width));
    return CompleteLine(output, width, nullptr);
  }

  // Gives the workers the block from row first, whose first line is entry
  // offset of table (the window's table at the current line, copied for
  // the job), into the buffer not being served: StartBlockJob's status.
  int16_t PostBlock(int32_t first, const InPixel* const* table, int32_t offset, int32_t width) {
    const int32_t half = this->GetMarginY() + 2;
    jobBuffer_ = 1 - serving_;
    const InPixel** copy = blockTable_[jobBuffer_].GetData() + half;
    for (int32_t k = -half; k <= half; ++k) copy[k] = table[k];
    jobTable_ = copy + offset;
    jobFirst_ = first;
    jobLines_ = std::min(blockLines_, work_.bottom - first);
    jobWidth_ = width;
    const int16_t st = StartBlockJob(jobLines_, width);
    pending_ = st == 0 || st == 1;
    return st;
  }

  // Part 0 takes what the workers left of the pending block and waits for
  // them: FinishJob's status.
  int16_t CompletePendingBlock() {
    pending_ = false;
    DevelopBlockPart(0);
    return FinishJob();
  }

  // Waits for a pending block whose lines will not be served.
  void DropPendingBlock() {
    if (pending_) CompletePendingBlock();
  }

  // The pending block's lines that belong to part under the split mode,
  // each whole.
  void DevelopBlockPart(int32_t part) {
    OutPixel* out = block_[jobBuffer_].GetData();
    int16_t* status = blockStatus_[jobBuffer_].GetData();
    ForEachItem(part, [&](int32_t j) {
      status[j] = DevelopLine(out + int64_t{j} * jobWidth_, jobTable_ + j, jobWidth_,
                              QonEDevelopPhase(code_, work_.left, jobFirst_ + j), nullptr, part, 1);
    });
  }

  QonZRect work_;
  int32_t line_ = 0;
  int32_t mh_ = 0;
  int32_t mv_ = 0;
  int32_t code_ = 0;

private:
  QonZBuffer<InPixel> ownLine_;
  const InPixel* single_ = nullptr;
  QonZBuffer<const InPixel*> tableStore_;
  QonZBuffer<uint32_t> keepLine_;
  QonZTccbLineAccess keepAccess_;
  // The pending kernel call, written before StartJob wakes the worker.
  OutPixel* argOutput_ = nullptr;
  const InPixel* const* argTable_ = nullptr;
  int32_t argWidth_ = 0;
  int32_t argPhase_ = 0;
  uint32_t* argKeep_ = nullptr;
  // Lines per job in this rectangle, and the block being served: rows
  // [blockFirst_, blockEnd_) in buffer serving_.
  int32_t blockLines_ = 1;
  int32_t blockFirst_ = 0;
  int32_t blockEnd_ = 0;
  int32_t serving_ = 0;
  // Two blocks of lines, their statuses, and the tables their jobs read.
  QonZBuffer<OutPixel> block_[2];
  QonZBuffer<int16_t> blockStatus_[2];
  QonZBuffer<const InPixel*> blockTable_[2];
  // The block job last given out, written before StartBlockJob and left
  // alone until its FinishJob: rows [jobFirst_, jobFirst_ + jobLines_) into
  // buffer jobBuffer_; pending_ while the workers may still be on it.
  int32_t jobBuffer_ = 0;
  int32_t jobFirst_ = 0;
  int32_t jobLines_ = 0;
  int32_t jobWidth_ = 0;
  const InPixel* const* jobTable_ = nullptr;
  bool pending_ = false;
};
