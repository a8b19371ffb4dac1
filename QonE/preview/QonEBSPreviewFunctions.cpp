// Engine functions that make previews and pick colours under a point.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZcmsTransform.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/develop/QonEISFilterCmsTransform.h"
#include "QonE/develop/QonEISFilterWarning.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/inputs/QonEImageServerInput.h"
#include "QonE/preview/QonEBSPreview.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerFilterFrontEnd.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
// Builds layered previews and turns the pixels around a point into colour scales.
// BuildDisplayPreview collects develops and embedded images, largest develop first, and hands them
// to CreateLayeredPreview, which places each over the first. The two Calc functions both start
// from SampleAverageColor, which reads a small rectangle through a temporary front end, and differ
// in what they divide by the averages. As an int16_t, kFail equals -1, so a caller can test for
// either.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
// Pixels with a channel at or above this are treated as clipped.
constexpr uint32_t kClipped = 0xF5F5;
constexpr int32_t kMaxSampleWidth = 256;
constexpr int32_t kMaxLayers = 32;
// The zero ends the loop over the masks. The index gives the reduction: 0x00040000 has index 2 and
// develops at 1 << 2 = 4.
constexpr uint32_t kDevelopMasks[] = {0x00010000, 0x00020000, 0x00040000, 0x00080000, 0x00100000, 0};

// The filter connected after the node, which it then replaces; -1 when it
// cannot be connected.
int16_t Append(QonZObjRef* node, QonEImageServerFilter* filter) {
  // Holds the new filter, so that a refused connect lets it go here; the callers do not free it.
  QonZObjRef hold(filter);
  if (filter->Connect(*node) != 0) return -1;
  *node = hold;
  return 0;
}
}  // namespace

QonEBSPreview* CreateBrowserPreviewObject() { return new (std::nothrow) QonEBSPreview(); }

// Writes the placements into the caller's servers themselves. Empty entries keep their place in
// the list, and holder changes only on success.
int16_t CreateLayeredPreview(QonZObjRef* holder, QonZObjRef* layers, int32_t count) {
  if (!holder) return -1;
  QonZObjRef made(CreateBrowserPreviewObject());
  auto* preview = static_cast<QonEBSPreview*>(made.object);
  if (!preview || !layers || count < 1) return -1;
  QonZRect r0;
  if (auto* first = static_cast<QonEImageServer*>(layers[0].object)) first->GetRect(&r0);
  for (int32_t i = 1; i < count; ++i) {
    auto* node = static_cast<QonEImageServer*>(layers[i].object);
    if (!node) continue;
    QonZRect ri;
    node->GetRect(&ri);
    QonZScaleOffset placement;
    if (!r0.IsEmpty() && !ri.IsEmpty()) {
      // The larger ratio makes the layer cover the first in both directions. For a first of 63 x
      // 47 and a layer of 32 x 24 it is max(1.96875, 1.9583) = 1.96875.
      double s = std::max(double(r0.Width()) / ri.Width(), double(r0.Height()) / ri.Height());
      s = QonZLimitValue(0.0, 10000.0, s);
      const QonZVector2 c0((r0.left + r0.right) / 2.0, (r0.top + r0.bottom) / 2.0);
      const QonZVector2 ci((ri.left + ri.right) / 2.0, (ri.top + ri.bottom) / 2.0);
      // Maps the layer's centre onto the first's: with the sizes above, x is 31.5 - 1.96875 * 16 =
      // 0 and y is 23.5 - 1.96875 * 12 = -0.125.
      placement.Set(s, QonZVector2(c0.x - s * ci.x, c0.y - s * ci.y));
    }
    node->SetInfo(placement);
  }
  const int16_t st = preview->SetImageServers(layers, count);
  if (st != 0) return st;
  *holder = made;
  return 0;
}

// Layer order matters, as the first one added becomes the base the others are placed over. The
// embedded images are opened through the input the last develop leaves in source, so low mask bits
// without a develop bit add no layer and give -1.
int16_t BuildDisplayPreview(QonZObjRef* holder, QonYPathSpecA& path, uint32_t mask, const QonBRawReadParam* rawParam,
                            bool applyOrientation, int32_t orientation, bool useManager, QonZObjRef colourTransform,
                            double warning1, double warning2) {
  if (!holder) return -1;
  QonBRawReadParam block;
  if (rawParam) block = *rawParam;
  std::vector<QonZObjRef> layers(kMaxLayers);
  int32_t layerCount = 0;
  QonZStorage* shared = nullptr;
  QonZObjRef source;
  auto addLayer = [&](const QonZObjRef& node) {
    // Empty nodes are dropped here, so a failed embedded open just means one layer fewer.
    if (node.object && layerCount < kMaxLayers) layers[size_t(layerCount++)] = node;
  };
  for (int32_t i = 0; kDevelopMasks[i] != 0; ++i) {
    if (!(mask & kDevelopMasks[i])) continue;
    QonZObjRef node;
    const int16_t st = CreateDevelopImageServer(&node, path, rawParam ? &block : nullptr, 1 << i, 32, true,
                                                orientation, shared, &source, useManager, -1, nullptr);
    if (st != 0) return st;
    auto* input = dynamic_cast<QonEImageServerInput*>(static_cast<QonEImageServer*>(source.object));
    if (!node.object || !input) return -1;
    // Taken from the first develop's input and passed to every later develop.
    if (!shared) shared = input->GetStorage();
    // Both levels must be given; a single -1.0 leaves the warning filter out.
    if (warning1 != -1.0 && warning2 != -1.0) {
      auto* warning = new (std::nothrow) QonEISFilterWarning();
      if (!warning) return -1;
      warning->SetFactors(warning1, warning2, -1.0);
      if (Append(&node, warning) != 0) return -1;
    }
    if (auto* transform = static_cast<QonZcmsTransform*>(colourTransform.object)) {
      auto* cms = new (std::nothrow) QonEISFilterCmsTransform();
      if (!cms) return -1;
      cms->SetTransform(transform);
      // Connected after the warning filter, so the warning works on pixels before the colour
      // transform.
      if (Append(&node, cms) != 0) return -1;
    }
    addLayer(node);
    // The next develop opens a fresh input on the same open storage.
    QonEImageServerInput* fresh = input->CreateNew();
    if (!fresh) return -1;
    source.SetLocked(fresh);
  }
  const int32_t kind = DetectAndSetRawKind(path, false);
  if (auto* input = dynamic_cast<QonEImageServerInput*>(static_cast<QonEImageServer*>(source.object))) {
    const char* text = path.GetFullPathText();
    QonZObjRef tmp;
    if ((mask & 0x100) && kind == kRawKindPEF) {
      input->OpenEmbeddedFromPath(&tmp, text, 0x1000, -1);
      addLayer(tmp);
    }
    if (mask & 2) {
      // Emptied first, so that an open that yields nothing cannot add the previous image a second
      // time.
      tmp.SetLocked(nullptr);
      input->OpenEmbeddedFromPath(&tmp, text, 0x00F00700, -1);
      addLayer(tmp);
    }
    if (mask & 1) {
      tmp.SetLocked(nullptr);
      input->OpenEmbeddedFromPath(&tmp, text, 0x000F00F1, -1);
      // Tried only when no embedded image was found. applyOrientation is used here alone; the
      // develops take orientation instead.
      if (!tmp.object) tmp.SetLocked(OpenThmFileTccb(path, applyOrientation, -2, 1, nullptr, 1, 0, false, -1));
      addLayer(tmp);
    }
  }
  if (layerCount < 1) return -1;
  return CreateLayeredPreview(holder, layers.data(), layerCount);
}

int16_t SampleAverageColor(double rgbOut[3], QonEImageServer* source, const QonZPoint& centre, int32_t width,
                           int32_t height) {
  if (!source || !rgbOut) return kFail;
  // Integer halving: width 9 at x = 50 covers 46 to 55, and width 10 at x = 2 covers -3 to 7,
  // clipped below to 0 to 7.
  const int32_t left = centre.x - width / 2, top = centre.y - height / 2;
  QonZRect r(left, top, left + width, top + height), bounds;
  if (source->GetRect(&bounds) != 0) return kFail;
  r = r & bounds;
  // The width limit applies after clipping, so a wider request passes if at most 256 columns lie
  // inside the source. Height has no limit.
  if (r == QonZRect() || r.IsEmpty() || r.Width() > kMaxSampleWidth) return kFail;
  QonEImageServerFilterFrontEnd front;
  const uint16_t max[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  if (front.SetOutputFormat(48) != 0 || front.SetMaxPixel(max) != 0) return kFail;
  front.SetTakeStateFromSource(0);
  if (front.SetSource(source) != 0) return kFail;
  std::vector<uint16_t> line(size_t(r.Width()) * 3);
  double sum[3] = {0.0, 0.0, 0.0};
  int64_t count = 0;
  int16_t st = front.BeginRect(&r, nullptr);
  for (int32_t y = r.top; st == 0 && y < r.bottom; ++y) {
    st = front.ReadLine(line.data());
    if (st != 0) break;
    for (int32_t x = 0; x < r.Width(); ++x) {
      const uint16_t* p = &line[size_t(x) * 3];
      // One clipped channel drops the whole pixel, since its channel ratios no longer show the
      // true colour.
      if (p[0] >= kClipped || p[1] >= kClipped || p[2] >= kClipped) continue;
      // Stored blue, green, red; the sums are red, green, blue.
      for (int c = 0; c < 3; ++c) sum[c] += p[2 - c];
      ++count;
    }
  }
  // Runs after a failed read too, so the source is detached before any return below.
  front.EndRect();
  front.SetSource(nullptr);
  if (st != 0 || count == 0) return kFail;
  for (int c = 0; c < 3; ++c) rgbOut[c] = sum[c] / double(count) / 65535.0;
  return 0;
}

int16_t CalcGrayPointScales(QonEImageServer* source, const QonZPoint& centre, double hue, double* blueScaleOut,
                            double* redScaleOut, int32_t width, int32_t height) {
  double avg[3];
  const int16_t st = SampleAverageColor(avg, source, centre, width, height);
  if (st != 0) return st;
  const double R = avg[0], G = avg[1], B = avg[2];
  // Keeps the divisions below away from zero and from averages too dark to give a steady ratio.
  if (R <= 0.005 || G <= 0.005 || B <= 0.005) return -1;
  double blue, red;
  if (hue >= 0.0) {
    double h, s, v, b2, g2, r2;
    // Blue goes in as the first channel and comes back out first, so hue must be measured in that
    // same swapped order.
    RGBToHSV(B, G, R, &h, &s, &v);
    HSVToRGB(hue, s, v, &b2, &g2, &r2);
    if (g2 <= 0.001) return -1;
    // Green stays fixed while blue and red are scaled to the ratios of the target colour. If hue
    // is the sample's own, b2 = B and g2 = G, and the scale is 1.
    blue = b2 * G / (g2 * B);
    red = r2 * G / (g2 * R);
  } else {
    // Averages of red 0.5, green 0.25 and blue 0.4 give blue 0.625 and red 0.5, bringing both to
    // 0.25.
    blue = G / B;
    red = G / R;
  }
  if (QonEImageInfo* info = source->GetImageInfo()) {
    double sx = 1.0, sy = 1.0;
    info->GetScaleXY(&sx, &sy);
    blue *= sx;
    red *= sy;
  }
  if (blueScaleOut) *blueScaleOut = blue;
  if (redScaleOut) *redScaleOut = red;
  return 0;
}

int16_t CalcExposureScale(QonEImageServer* source, const QonZPoint& centre, double* scaleOut, int32_t width,
                          int32_t height) {
  double avg[3];
  if (SampleAverageColor(avg, source, centre, width, height) != 0) return -1;
  const double floor = 1.0 / 32.0;
  QonEImageInfo* info = source->GetImageInfo();
  // Every channel must exceed 1/32, not just the brightest. With averages 0.5, 0.25 and 0.4 and a
  // scale factor of 1, the result is 2. Unlike the grey-point scales, a null output or absent
  // image information fails.
  if (avg[0] > floor && avg[1] > floor && avg[2] > floor && scaleOut && info) {
    *scaleOut = info->GetScaleFactor() / std::max({avg[0], avg[1], avg[2]});
    return 0;
  }
  return -1;
}
