// A 3D colour mapping: 16-bit RGB triples through a lookup grid by
// trilinear interpolation in integers (8-bit fractional weights). The grid
// is loaded from a coded stream (chunk type 302); the input range is the
// value that stands for full scale on every input axis (4095 for the
// mappings of the 3D colour-management stage).
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZColor3DLut.h"
#include "QonBasicLibs/colour/QonZColor3DTypeDefine.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"

class QonZStorage;

class QonZColor3DMapping : public QonZObjContents, public QonZColor3DTypeDefine {
public:
  // A mapping with a new, unloaded table.
  explicit QonZColor3DMapping(uint16_t inputRange);

  // Decodes the stream at the source's position and reads the grid from
  // it: the decoder's or the grid's failure, else 0.
  int16_t Load(QonZStorage* source);
  // Converts count pixels. The scale is 20000 when extendedRange is set,
  // else the input range; inputs above it are clipped. -1 (nothing
  // written) when the table has not been loaded completely or the scale
  // is 0; 0 otherwise, also for a count below 1.
  int16_t Apply(const uint16_t* in, uint16_t* out, int32_t count, int32_t extendedRange) const;
  // The same with the full-scale value given by the caller, so that chains
  // of different levels can share one mapping without writing it. In and
  // out may be the same array.
  int16_t ApplyWithScale(const uint16_t* in, uint16_t* out, int32_t count, uint32_t scale) const;

  QonZColor3DLut* GetTable() const { return static_cast<QonZColor3DLut*>(table_.object); }
  uint16_t GetInputRange() const { return inputRange_; }

private:
  QonZObjRef table_;
  uint16_t inputRange_;
};
