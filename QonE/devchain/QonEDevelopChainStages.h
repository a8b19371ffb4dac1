// The develop chain's full stage table: the frame with the stages from the
// Bayer input to the third cache, followed by the output stages.
//
// The stages come in three groups, each appended by its own function: the
// raw-domain corrections (four-colour demosaic, defects, green balance,
// black/pre-gain/linearisation, shading, lateral colour), the demosaic
// branch (full demosaic with its paths, the reduced half-size demosaic, the
// RGB-source branch), and the RGB stages (residual gains, sharpening,
// vertical doubling, distortion, zoom). The values each node was built with
// are kept in the holders' value records below, which the tests read.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/metadata/PixelPointList.h"
#include "QonE/devchain/QonEDevelopChainFrame.h"

std::shared_ptr<const QonEDevelopStageTable> MakeDevelopStageTable();

// The groups, appended in chain order.
void AppendRawDomainStages(QonEDevelopStageTable& table);
void AppendDemosaicStages(QonEDevelopStageTable& table);
void AppendRgbStages(QonEDevelopStageTable& table);

// --- the values the holders keep ----------------------------------------------

// A value record compared by its own rule: Equals asks whether the new
// values (this) may reuse a node built with the stored ones (other).
template <class T>
class QonEDevelopStageValuesBy : public QonEDevelopStageValues {
public:
  explicit QonEDevelopStageValuesBy(const T& v) : value(v) {}
  bool Equals(const QonEDevelopStageValues& other) const override {
    const auto* o = dynamic_cast<const QonEDevelopStageValuesBy<T>*>(&other);
    return o != nullptr && value.Reuses(o->value);
  }
  T value;
};

template <class T>
std::shared_ptr<const QonEDevelopStageValues> MakeStageValuesBy(const T& v) {
  return std::make_shared<const QonEDevelopStageValuesBy<T>>(v);
}

// The record of a holder, null when it keeps none of this type.
template <class T>
const T* StageValuesOf(const QonEDevelopStageValues* v) {
  const auto* r = dynamic_cast<const QonEDevelopStageValuesBy<T>*>(v);
  return r ? &r->value : nullptr;
}

struct QonEDefectsValues {
  PixelPointList list;
  int32_t level = 0;
  double values[3] = {1.0, 0.0, 0.0};
  bool Reuses(const QonEDefectsValues& stored) const;
};

struct QonETmcValues {
  int32_t first = 0;
  int32_t second = 0;
  bool Reuses(const QonETmcValues& s) const { return first == s.first && second == s.second; }
};

// Black offsets red, green, blue; gains red, blue, overall; the
// linearisation set. Stored on every build, also when the stage is left out.
struct QonENonlinearValues {
  double offsets[3] = {0.0, 0.0, 0.0};
  double gains[3] = {1.0, 1.0, 1.0};
  QonZSplineCurveSet3 linearisation;
  bool Reuses(const QonENonlinearValues& stored) const;
};

struct QonEShadingValues {
  int32_t method = 0;  // 1 (curves), 3 (lens) or 4 (angle)
  double factor = 0.0;
  QonZSplineCurve curves[3];
  double lens[3] = {0.0, 0.0, 0.0};
  double angle = 0.0;
  bool Reuses(const QonEShadingValues& stored) const;
};

struct QonERbValues {
  int32_t kind = 0;  // 2 curves, else the polynomial form
  double red = 0.0;
  double blue = 0.0;
  QonZSplineCurve curves[2];
  double p = 0.0;
  double q = 0.0;
  int32_t kernelSize = 3;
  bool Reuses(const QonERbValues& stored) const;
};

// Precision P, flag F, preprocess threshold Q, noise level N: each
// demosaic-path node keeps what its setter took.
struct QonEDemosaicValues {
  int32_t precision = 0;
  uint8_t flag = 0;
  int32_t threshold = 0;
  int32_t noise = 0;
  bool Reuses(const QonEDemosaicValues& s) const {
    return precision == s.precision && flag == s.flag && threshold == s.threshold && noise == s.noise;
  }
};

struct QonEDcValues {
  uint8_t smoothingOnly = 0;
  uint8_t rowPassAfter = 0;
  bool Reuses(const QonEDcValues& s) const { return smoothingOnly == s.smoothingOnly && rowPassAfter == s.rowPassAfter; }
};

struct QonEResidualGainValues {
  double gains[3] = {1.0, 1.0, 1.0};  // red, blue, overall
  int32_t highlight[3] = {-1, -1, -1};
  bool Reuses(const QonEResidualGainValues& stored) const;
};

struct QonEChromaValues {
  int32_t strength = 0;
  bool Reuses(const QonEChromaValues& s) const { return strength == s.strength; }
};

// The branch kind a reduced or pyramid node was made for.
struct QonEBranchValues {
  int32_t branchKind = 0;
  bool Reuses(const QonEBranchValues& s) const { return branchKind == s.branchKind; }
};

struct QonESharpValues {
  int32_t values[8] = {};
  bool Reuses(const QonESharpValues& s) const;
};

struct QonEDoubleVValues {
  int32_t mode = 0;
  bool Reuses(const QonEDoubleVValues& s) const { return mode == s.mode; }
};

struct QonEDistortionValues {
  bool curveForm = false;
  double factor = 1.0;
  int32_t fitMode = 2;
  int32_t interpolation = 3;
  QonZSplineCurve curve;
  double c = 0.0;
  double e = 0.0;
  double rotation[4] = {0.0, 0.0, 0.0, 0.0};  // angle, horizontal tilt, vertical tilt, angle of view
  bool Reuses(const QonEDistortionValues& stored) const;
};

struct QonEZoomValues {
  double factor = 1.0;
  bool Reuses(const QonEZoomValues& stored) const;
};

// --- the rules of the stages, for the builder and the tests ------------------

// A white-balance gain quantised to steps of 0.3 EV.
double QuantiseGainToSteps(double gain);
// The overall raw-domain gain of exposure pre-gain mode 2.
double ExposureStepGain(double total, double userPart, double cameraPart);
// trunc(n x gain) toward zero, saturated to the 32-bit range (NaN: 0).
int32_t ScaleNoiseLevel(int32_t n, double gain);
// Near within a relative tolerance of 1e-10 of the reference's magnitude.
bool NearRelative(double value, double reference);
