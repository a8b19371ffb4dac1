// Line readers of raw files that are plain sensor dumps: a fixed sensor
// size, a fixed start of the data and one record of fixed length per line.
// One table row per camera gives the size, the data start, the record
// length and the unpacking; the classes below only pick their row. None of
// them crops: any crop area fails Open with -1.
#pragma once

#include <cstdint>

#include "codecs/raw/host/QonBRawReadBase.h"

// How a fixed-layout reader finds its data and turns a record into samples.
struct QonBRawFixedLayout {
  enum class Start {
    kOffset,         // dataStart bytes from the start position
    kHeaderAndSkip,  // a 2048-byte header, then one record skipped
    kBottomUp,       // record (height - n - 1) for line n
  };
  enum class Unpack {
    kPacked12,   // 12-bit pairs from position 1, ends copied; times scale
    kLe16Inner,  // LE words to positions 1..width - 2, ends copied
    kChinon,     // LE word at 2 + 2i, low 6 bits cleared, (w - 2048) >> 1
    kLe16,       // LE words as stored
    kBytes128,   // byte 1 + i, times 128
    kSanyo,      // LE word minus 128, below 1 gives 0
    kOlympus,    // BE word, low 6 bits cleared, (w - 2048) >> 2
    kMamiya,     // BE word minus the line's black, 0..2047, times 16
    kFuji,       // LE word minus the row/column black, below 1 gives 0, times 64
  };
  const char* name;
  int32_t width;
  int32_t height;
  Start start;
  int32_t dataStart;
  Unpack unpack;
  int32_t scale;  // kPacked12 only
  int32_t rawKind;
};

class QonBRawReadFixedLayout : public QonBRawReadBase {
public:
  ~QonBRawReadFixedLayout() override;

  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  uint16_t* ReadNextLine() override;
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return layout_.rawKind; }

  const QonBRawFixedLayout& GetLayout() const { return layout_; }
  // Bytes of one stored line.
  int32_t GetRecordLength() const;

protected:
  explicit QonBRawReadFixedLayout(const QonBRawFixedLayout& layout) : layout_(layout) {}
  // The sensor size of an attached storage (the bottom-up layout picks it
  // from the storage size).
  virtual void SizeFor(int32_t* width, int32_t* height) const;

  QonBRawFixedLayout layout_;
  uint8_t header_[2048] = {};
  int32_t currentLine_ = 0;
  int32_t storageSize_ = 0;

private:
  void Unpack();
  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t recordLength_ = 0;
};

// The Kyocera header record (the numbers of the camera header's fields).
struct KyoceraHeaderInfo {
  char text1[11];
  char text2[12];
  char text3[12];
  char text4[21];
  uint8_t byte55;
  double exposure;   // 2 ^ (byte 59 / 8) / 16384
  double gainRed;    // word 62 / 64 / green
  double gainBlue;   // word 74 / 64 / green
  double gainGreen;  // word 66 / 64; 0 makes all three gains 1.0
  uint8_t modes[3];  // bytes 79, 83, 87; the first is the develop mode
  double ratios[4];  // 88 / 92, 96 / 100, 104 / 108, 112 / 116; 0 / 0 is 0.0
  uint32_t words[3];
  uint16_t word132;
  uint8_t byte134[2];
  char text5[7];
};

class QonBRawReadKyocera : public QonBRawReadFixedLayout {
public:
  QonBRawReadKyocera();
  // Seeks count records forward and counts them as read; the seek's status.
  int16_t SkipLines(int32_t count) override;
  // 0 and the record from the header Open read; -1 when not open.
  int16_t GetHeaderInfo(KyoceraHeaderInfo* out) const;
};

class QonBRawReadKyocera16 : public QonBRawReadFixedLayout {
public:
  QonBRawReadKyocera16();
};
class QonBRawReadChinon : public QonBRawReadFixedLayout {
public:
  QonBRawReadChinon();
};
class QonBRawReadPanasonic0 : public QonBRawReadFixedLayout {
public:
  QonBRawReadPanasonic0();
};
// 640 x 484 when the storage holds at least 309760 bytes, else 320 x 242.
class QonBRawReadCheez : public QonBRawReadFixedLayout {
public:
  QonBRawReadCheez();

protected:
  void SizeFor(int32_t* width, int32_t* height) const override;
};
class QonBRawReadSanyo : public QonBRawReadFixedLayout {
public:
  QonBRawReadSanyo();
};
class QonBRawReadOlympus : public QonBRawReadFixedLayout {
public:
  QonBRawReadOlympus();
};
class QonBRawReadMamiya : public QonBRawReadFixedLayout {
public:
  QonBRawReadMamiya();
};
class QonBRawReadFuji : public QonBRawReadFixedLayout {
public:
  QonBRawReadFuji();
};
class QonBRawReadNikonD1 : public QonBRawReadFixedLayout {
public:
  QonBRawReadNikonD1();
};

QonBRawReadBase* CreateQonBRawReadKyocera();
QonBRawReadBase* CreateQonBRawReadKyocera16();
QonBRawReadBase* CreateQonBRawReadChinon();
QonBRawReadBase* CreateQonBRawReadPanasonic0();
QonBRawReadBase* CreateQonBRawReadCheez();
QonBRawReadBase* CreateQonBRawReadSanyo();
QonBRawReadBase* CreateQonBRawReadOlympus();
QonBRawReadBase* CreateQonBRawReadMamiya();
QonBRawReadBase* CreateQonBRawReadFuji();
QonBRawReadBase* CreateQonBRawReadNikonD1();
