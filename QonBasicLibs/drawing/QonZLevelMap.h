// Level maps: one channel value (a double) mapped from an input range to an
// output range, linearly or through a power curve held as a table, and a
// set of them that transforms one pixel (a first stage, a 3 x 3 matrix, a
// second stage, an alpha map). The bitmap surfaces, the whole-image reads of
// the engine and the classic pipeline bring 16-bit pixels to 8 bits with
// them (QonZTccbConvert64to32).
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZBuffer.h"

constexpr int16_t kLevelMapNoMemory = int16_t(0xD8ED);

class QonZLevelMap {
public:
  // The identity 0 .. 65535 to 0 .. 65535.
  QonZLevelMap() = default;
  QonZLevelMap(const QonZLevelMap&) = default;
  QonZLevelMap& operator=(const QonZLevelMap&) = default;

  // Stores the ranges. Equal ranges and exponent 1 make the map inactive
  // (it only clamps); another exponent gets a table of tableSize entries (at
  // least 2): entry i = (i / (tableSize - 1))^exponent x 65535, truncated to
  // 0 .. 65535. 0, or 0xD8ED when the table cannot be allocated.
  int16_t Set(double exponent, double inLow, double inHigh, double outLow, double outHigh, int32_t tableSize);

  // Inactive: x clamped to the output range. Active: input low and below
  // give output low, the input high and above output high (so does a NaN:
  // output low); between them the table or the straight line.
  double Evaluate(double x) const;

  bool IsActive() const { return active_ != 0; }
  int32_t GetTableSize() const { return tableSize_; }

private:
  uint8_t active_ = 0;
  int32_t tableSize_ = 0;
  QonZBuffer<uint16_t> table_;
  double exponent_ = 1.0;
  double inLow_ = 0.0, inHigh_ = 65535.0;
  double outLow_ = 0.0, outHigh_ = 65535.0;
  double inSpan_ = 65535.0;
  double outSpan_ = 65535.0;
  double tableScale_ = 0.0;
  double tableStep_ = 0.0;
  double slope_ = 1.0;
};

class QonZLevelMapSet {
public:
  QonZLevelMapSet();
  // Deep: every map with its table, and the matrix.
  QonZLevelMapSet(const QonZLevelMapSet& other);
  QonZLevelMapSet& operator=(const QonZLevelMapSet& other);
  ~QonZLevelMapSet();

  // Switches the first stage on as one shared map and sets it (table size
  // 65536); the map's status.
  int16_t SetFirstStage(double exponent, double inLow, double inHigh, double outLow, double outHigh);
  // Switches the alpha map on and sets it with exponent 1; the map's status.
  int16_t SetAlpha(double inLow, double inHigh, double outLow, double outHigh);

  // In place on (channel 0 blue, 1 green, 2 red, 3 alpha): the first stage
  // on the three colours (a shared map, or the red, green and blue maps),
  // the matrix on (red, green, blue) by QonZMatrix3::MultiplyVector, the
  // second stage, the alpha map.
  void Evaluate(double pixel[4]) const;
  // count pixels of four 16-bit words into pixels of four bytes: each value
  // through Evaluate, then below 0 (or NaN) 0, above 255 255, else truncated.
  void Convert64To32(uint8_t* out, const uint16_t* in, int32_t count) const;

private:
  // A map the setters need: created as the identity when missing.
  static QonZLevelMap* Need(std::unique_ptr<QonZLevelMap>& map);
  void CopyFrom(const QonZLevelMapSet& other);
  static void ApplyStage(const std::unique_ptr<QonZLevelMap>* maps, bool shared, double pixel[4]);

  uint8_t firstOn_ = 0;
  uint8_t firstShared_ = 1;
  std::unique_ptr<QonZLevelMap> first_[3];  // red, green, blue
  uint8_t secondOn_ = 0;
  uint8_t secondShared_ = 1;
  std::unique_ptr<QonZLevelMap> second_[3];
  uint8_t alphaOn_ = 0;
  std::unique_ptr<QonZLevelMap> alpha_;
  uint8_t matrixOn_ = 0;
  QonZMatrix3 matrix_ = QonZMatrix3::Identity;
};
