// The user tone-curve group (INI prefix UTONE_): a black level and four
// point curves (RGB, B, G, R) drawn by the user.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

class QonGDPUserTone : public QonGDPBase {
public:
  // Channels in the item's and the file's order.
  enum : int32_t { kRGB = 0, kB = 1, kG = 2, kR = 3, kChannels = 4 };
  // Largest point count a file may give for one curve.
  static constexpr int32_t kMaxIniPoints = 65536;

  QonGDPUserTone();
  QonGDPUserTone(const QonGDPUserTone& other);
  QonGDPUserTone& operator=(const QonGDPUserTone& other);
  bool CanDelete() override { return true; }

  // Black level 0, straight lines, types 1.
  void ResetValues() { SetValue(0, nullptr, 1, nullptr, 1, nullptr, 1, nullptr, 1); }
  // Black level 0..100 (else -1 and nothing stored), then four (curve or
  // null, type) pairs in the order RGB, B, G, R: a null curve becomes the
  // straight line, a given one is copied unsorted.
  int16_t SetValue(uint16_t blackLevel, const QonZSplineCurve* rgb, int32_t typeRGB, const QonZSplineCurve* b,
                   int32_t typeB, const QonZSplineCurve* g, int32_t typeG, const QonZSplineCurve* r, int32_t typeR);
  int16_t SetBlackLevel(int32_t level);
  // Channel's curve becomes the straight line, type 1 (-1 for a channel
  // outside 0..3).
  int16_t SetLinearCurve(int32_t channel);

  // "BkLevel", then per channel "CNVPOLYNUM_x", "CNVPOLY_x", "CNVPOLYTYPE_x".
  // A curve is taken only when its count lies in 2..65536 and the list holds
  // exactly twice as many finite numbers; otherwise it is the straight line.
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  uint16_t BkLevel = 0;
  QonZSplineCurve curves[kChannels];
  int32_t types[kChannels] = {1, 1, 1, 1};
};

// 0 "NONE", 1 "MANUAL".
class QonGDPSetUserTone
    : public QonGDPSetTemplate<QonGDPUserTone, QonGDPTypeDefine::_USERTONE_METHOD, 2, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetUserTone* Dup() const { return new (std::nothrow) QonGDPSetUserTone(*this); }
  static const QonZIniEnumName kMethodNames[];

  bool CanDelete() override { return true; }

  // The group text; preset 0 not valid after the read gets the defaults.
  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetUserTone& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // Method 0 hands nothing; method 1 hands preset 1's black level and its
  // curves in the order RGB, R, G, B. -1 for any other method.
  int16_t SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const;
  // Curves: the four curves and types, with the black level (the source's
  // when levels is set); levels alone: the black level. Into both presets
  // where valid in both sets; a black level above 100 is not stored.
  int16_t CopyChosenValues(const QonGDPSetUserTone* source, bool curves, bool levels);
};
