// Colour matrices measured at several white balances, blended for the
// white balance of one frame.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZVector2.h"

// count < 1: -1. One reference: its matrix. Otherwise, with d_i the squared
// distance of gains (R, B) from reference pair i: the first reference with
// d_i <= 1e-10 exactly, else the mean of all reference matrices weighted by
// 1 / d_i, element by element. 0 on success.
int16_t InterpolateMatrixByWB(QonZMatrix3& out, const QonZVector2& gains, const QonZMatrix3* matrices,
                              const QonZVector2* refGains, int32_t count);
