// Line readers of the two Mamiya backs whose raw files are headerless
// big-endian 16-bit dumps of a fixed portrait sensor (kinds 52 and 53).
// Both crop: each line is read from its row and only the asked columns.
#pragma once

#include <cstdint>

#include "codecs/raw/host/QonBRawReadBase.h"

class QonBRawReadMamiyaCrop : public QonBRawReadBase {
public:
  ~QonBRawReadMamiyaCrop() override;

  // area is intersected with the sensor; an empty result gives -1 (the
  // storage stays attached).
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  uint16_t* ReadNextLine() override;
  // The full sensor size whenever a storage is attached.
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int16_t GetFullSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return kind_; }
  // Gains 1.07, 1.7, the fixed Mamiya matrix, white 4095 (3855 for kind 53).
  int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) override;

protected:
  // framed: the first and last samples of a line are 0 and the words go to
  // positions 1 .. crop width - 2.
  QonBRawReadMamiyaCrop(int32_t kind, int32_t fullWidth, int32_t fullHeight, bool framed)
      : kind_(kind), sensorWidth_(fullWidth), sensorHeight_(fullHeight), framed_(framed) {}

private:
  uint16_t* line_ = nullptr;
  uint8_t* record_ = nullptr;  // framed readers read here first
  int32_t fullWidth_ = 0;
  int32_t fullHeight_ = 0;
  int32_t currentLine_ = 0;
  int32_t crop_[4] = {0, 0, 0, 0};
  int32_t kind_;
  int32_t sensorWidth_;
  int32_t sensorHeight_;
  bool framed_;
};

// 4008 x 5344; every sample is a word of the crop, clamped to 4095.
class QonBRawReadMamiya2 : public QonBRawReadMamiyaCrop {
public:
  QonBRawReadMamiya2() : QonBRawReadMamiyaCrop(52, 4008, 5344, false) {}
};

// 4032 x 5360; lines begin and end with 0, the crop's first width - 2
// words (clamped to 4095) between.
class QonBRawReadMamiya3 : public QonBRawReadMamiyaCrop {
public:
  QonBRawReadMamiya3() : QonBRawReadMamiyaCrop(53, 4032, 5360, true) {}
};

QonBRawReadBase* CreateQonBRawReadMamiya2();
QonBRawReadBase* CreateQonBRawReadMamiya3();
