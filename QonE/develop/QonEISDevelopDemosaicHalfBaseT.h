// A develop stage whose output is its source reduced by the node's
// reduction factor d (2, 4, ..., 16) in both directions: output line Y is
// computed from source line Y x d and its neighbours, the d - 1 source lines
// after it are pulled through the window and dropped.
//
// Output rectangles may reach past the bounds: the source rectangle is the
// output rectangle times d clipped to the source's bounds, and output
// pixels or lines whose sampled source position lies outside it are cleared,
// so a kernel never reads past its source line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

template <class InPixel, int32_t InFmt, class OutPixel, int32_t OutFmt>
class QonEISDevelopDemosaicHalfBaseT : public QonEISDevelopDemosaicBaseT<InPixel, InFmt, OutPixel, OutFmt> {
public:
  using Template = QonEISDevelopDemosaicBaseT<InPixel, InFmt, OutPixel, OutFmt>;

  QonEISDevelopDemosaicHalfBaseT() { this->reduction_ = 2; }

  // Margins of the kernel for outputWidth pixels over sourceWidth source
  // pixels.
  virtual int16_t GetHalfMargins(int32_t* horizontal, int32_t* vertical, int32_t outputWidth,
                                 int32_t sourceWidth) = 0;
  // Computes one output line of outputWidth pixels from the window around
  // the sampled source line; phase is that of the source rectangle's left
  // column.
  virtual int16_t DevelopHalfLine(OutPixel* output, const InPixel* const* table, int32_t outputWidth,
                                  int32_t sourceWidth, int32_t phase, uint32_t* keep, int32_t part,
                                  int32_t threadCount) = 0;
  virtual int16_t EndHalfDevelop() = 0;

  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override {
    return GetHalfMargins(horizontal, vertical, out_.Width(), width);
  }
  int16_t DevelopLine(OutPixel* output, const InPixel* const* table, int32_t width, int32_t phase, uint32_t* keep,
                      int32_t part, int32_t threadCount) override {
    return DevelopHalfLine(output, table, out_.Width(), width, phase, keep, part, threadCount);
  }
  int16_t EndDevelop() override { return EndHalfDevelop(); }

  int16_t GetBounds(QonZRect* out) override {
    const int16_t st = Template::GetBounds(out);
    Reduce(out);
    return st;
  }
  int16_t GetRect(QonZRect* out) override {
    const int16_t st = Template::GetRect(out);
    Reduce(out);
    return st;
  }
  const int32_t* GetReductionList() override {
    static const int32_t kList[] = {2, 4, 6, 8, 10, 12, 14, 16, 0};
    return kList;
  }

  // rect in this node's reduced coordinates (null: GetRect).
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override {
    this->ResolveRect(&out_, rect, false);
    const int32_t d = this->reduction_;
    QonZRect src = out_;
    if (!src.IsEmpty()) src = QonZRect(src.left * d, src.top * d, src.right * d, src.bottom * d);
    QonZRect bounds;
    if (this->source_ == nullptr) return Template::kFail;
    this->source_->GetBounds(&bounds);
    src_ = src & bounds;
    outLine_ = out_.top;
    return Template::BeginRect(&src_, progress);
  }

  int16_t ReadLine(void* output) override {
    const int32_t d = this->reduction_;
    const int64_t sampled = int64_t{outLine_} * d;
    ++outLine_;
    if (sampled < src_.top || sampled >= src_.bottom) {
      // No source line: a cleared line.
      if (output) std::memset(output, 0, sizeof(OutPixel) * static_cast<size_t>(std::max(out_.Width(), 0)));
      return 0;
    }
    int16_t st;
    while (this->line_ < sampled)
      if ((st = Template::ReadLine(nullptr)) != 0) return st;
    if ((st = Template::ReadLine(output)) != 0) return st;
    for (int32_t k = 1; k < d && this->line_ < src_.bottom; ++k)
      if ((st = Template::ReadLine(nullptr)) != 0) return st;
    return 0;
  }

  const QonZRect& GetOutputRect() const { return out_; }
  const QonZRect& GetSourceRect() const { return src_; }

protected:
  void Reduce(QonZRect* r) {
    if (r->IsEmpty()) return;
    const int32_t d = this->reduction_;
    *r = QonZRect(r->left / d, r->top / d, r->right / d, r->bottom / d);
  }

  QonZRect out_;
  QonZRect src_;
  int32_t outLine_ = 0;
};
