// The thumbnail shrinker over a ring of source lines.
#include "codecs/formats/codec/QonB_Thumbnail.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

QonB_Thumbnail::~QonB_Thumbnail() {
  std::free(output_);
  FreeWork();
}

void QonB_Thumbnail::FreeWork() {
  std::free(ring_);
  std::free(ringOffsets_);
  ring_ = nullptr;
  ringOffsets_ = nullptr;
  if (zoom_) {
    zoom_->Finish();
    delete zoom_;
  }
  zoom_ = nullptr;
}

uint32_t QonB_Thumbnail::Begin(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight) {
  if (begun_) {
    error_ = kBegunTwice;
    return 0;
  }
  if (sourceWidth < 1 || sourceHeight < 1 || outputWidth < 1 || outputHeight < 1) {
    error_ = kBadSize;
    return 0;
  }
  int64_t rowBytes = (int64_t{outputWidth} * 3 + 3) / 4 * 4;
  int64_t bytes = rowBytes * outputHeight;
  if (bytes > UINT32_MAX || int64_t{sourceWidth} * 3 > INT32_MAX) {
    error_ = kNoMemory;
    return 0;
  }
  std::free(output_);
  output_ = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes)));
  if (output_ == nullptr) {
    error_ = kNoMemory;
    return 0;
  }
  zoom_ = QonBGNewZoomFilter();
  QonBGZoomRecordSize record{};
  QonBGZoomParams params{};
  bool ready = zoom_ != nullptr && zoom_->Reset(&record) == 0 && record.size == QON_ZOOM_PARAM_RECORD_SIZE &&
               zoom_->InitParams(&params) == 0;
  if (ready) {
    params.outputWidth = outputWidth;
    params.outputHeight = outputHeight;
    params.outputBits = 24;
    params.context = this;
    ready = zoom_->Start(QonBGZoomArea{sourceWidth, sourceHeight, 24}, 0, DeliverLine, params) == 0;
  }
  if (!ready) {
    FreeWork();
    std::free(output_);
    output_ = nullptr;
    error_ = kZoomSetup;
    return 0;
  }
  ringLines_ = static_cast<int32_t>(std::ceil(static_cast<double>(sourceHeight) / outputHeight) + 1);
  int64_t lineBytes = int64_t{sourceWidth} * 3;
  ring_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(lineBytes * ringLines_)));
  ringOffsets_ = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * static_cast<size_t>(ringLines_)));
  if (ring_ == nullptr || ringOffsets_ == nullptr) {
    FreeWork();
    std::free(output_);
    output_ = nullptr;
    error_ = kNoMemory;
    return 0;
  }
  for (int32_t i = 0; i < ringLines_; ++i) ringOffsets_[i] = lineBytes * i;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  outputWidth_ = outputWidth;
  outputHeight_ = outputHeight;
  outputRowBytes_ = static_cast<int32_t>(rowBytes);
  outputBytes_ = static_cast<uint32_t>(bytes);
  writePosition_ = readPosition_ = waiting_ = received_ = produced_ = 0;
  outputPosition_ = output_;
  begun_ = true;
  return outputBytes_;
}

int32_t QonB_Thumbnail::DeliverLine(void* context, uint8_t* line) {
  auto* self = static_cast<QonB_Thumbnail*>(context);
  if (self->waiting_ == 0) return self->Fail(kLineNotArrived);
  std::memcpy(line, self->ring_ + self->ringOffsets_[self->readPosition_], static_cast<size_t>(self->sourceWidth_) * 3);
  self->readPosition_ = (self->readPosition_ + 1) % self->ringLines_;
  --self->waiting_;
  return 0;
}

bool QonB_Thumbnail::ProduceOne() {
  if (zoom_->ProduceLine(this, outputPosition_) != 0) {
    error_ = kZoomFailed;
    return false;
  }
  outputPosition_ += outputRowBytes_;
  ++produced_;
  return true;
}

int32_t QonB_Thumbnail::PutLine(const uint8_t* line) {
  if (!begun_) return Fail(kNotBegun);
  if (waiting_ >= ringLines_) return Fail(kRingFull);
  if (received_ >= sourceHeight_) return Fail(kTooManyLines);
  if (line == nullptr) return Fail(kBadSize);
  std::memcpy(ring_ + ringOffsets_[writePosition_], line, static_cast<size_t>(sourceWidth_) * 3);
  ++waiting_;
  ++received_;
  writePosition_ = (writePosition_ + 1) % ringLines_;
  while (waiting_ >= ringLines_) {
    if (produced_ < outputHeight_) {
      if (!ProduceOne()) return -1;
    } else {
      waiting_ = 0;
    }
  }
  return 0;
}

uint8_t* QonB_Thumbnail::End() {
  if (!begun_) {
    error_ = kNotBegun;
    return nullptr;
  }
  bool failed = false;
  while (waiting_ > 0 && !failed) {
    if (produced_ < outputHeight_) {
      failed = !ProduceOne();
    } else {
      waiting_ = 0;
    }
  }
  while (produced_ < outputHeight_) {
    if (failed) {
      error_ = kDrainFailed;
      return nullptr;
    }
    failed = !ProduceOne();
  }
  if (produced_ != outputHeight_) {
    error_ = kTooFewOutputLines;
    return nullptr;
  }
  uint8_t* picture = output_;
  output_ = nullptr;
  FreeWork();
  begun_ = false;
  return picture;
}
