// The drawable that shows an image of the engine in the drawing layers. It
// holds one image server per level of a reduction pyramid (level 0 full
// size, higher levels smaller, each placed in the full image by its own
// scale and offset), picks the level that suits the display scale, and
// hands the base's renderer tile images of the rectangles it draws. It also
// answers the colour under a display point and the grey-point and exposure
// scales picked there.
//
// Rendering pixels are pixels of the chosen level; the render key is that
// level's placement (level pixels to the image's own coordinates).
//
// One drawing at a time uses the tile-image holder; the level list's
// references are taken and released under their holders' lock bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSPreviewBase.h"

class QonBRawReadParam;
class QonEImageServer;
class QonZProgress;
class QonYPathSpecA;
class QonZTccb;

class QonEBSPreview : public QonZBSPreviewBase {
public:
  // The develop-preview drawable type.
  static constexpr int32_t kType = 110;
  static constexpr double kDefaultThreshold = 1.999;

  QonEBSPreview() = default;
  // A copy of the base part, the threshold and the level list (each
  // reference counted once more); no tile image is held.
  QonEBSPreview(const QonEBSPreview& other);
  QonEBSPreview& operator=(const QonEBSPreview&) = delete;
  ~QonEBSPreview() override;

  // The object itself when its type is 110, else null.
  static QonEBSPreview* FromDrawable(QonZBSBase* drawable);

  int32_t GetObjectType() override { return kType; }
  // A new preview as the copy constructor makes it; null when memory is short.
  QonZBSBase* Clone() override;

  // --- what the base's renderer asks ---
  QonZRect* GetSourceRect(QonZRect* out) override;
  // The level for the placement's scale (not kept) and its placement.
  int16_t GetLookupKey(const QonZScaleOffset& placement, QonZScaleOffset* key) override;
  // The same, keeping the level for the tile images that follow.
  int16_t GetRenderKey(const QonZScaleOffset& placement, QonZScaleOffset* key) override;
  // GetTileImage of the rectangle (level pixels), read with the progress.
  QonZTccb* RenderSource(const QonZRect& rect, QonZRect* out, QonZProgress* progress) override;
  // ReleaseTileImage.
  int16_t OnRenderingDone() override;

  // --- the levels ---
  // Level 0's rectangle through its placement, shrunk a pixel at a time on
  // each side whose inverse mapping leaves the server's rectangle; an empty
  // rectangle ends the shrinking. All zero without a level 0 server.
  virtual void GetPreviewRect(QonZRect* out);
  // The level for display scale (display pixels per image unit) and its
  // server's placement into out (when given); -1 without a usable server.
  virtual int32_t ChooseLevel(double scale, QonZScaleOffset* out);
  virtual int32_t ChooseLevelAndKeep(double scale, QonZScaleOffset* out);
  // The current level's tile image of the rectangle, read with the read
  // option (a costly source is read whole when outRect is given); it stays
  // the server's. A tile image still held is released first. Null for an
  // empty rectangle, a level without server or a failed read, and for a
  // read that the progress (null: none) cancels: the server keeps no part
  // of it. A server of 16-bit pixels gives an 8-bit copy, scaled from the
  // server's darkest and brightest pixels, as the renderer paints 8-bit
  // pixels only.
  virtual QonZTccb* GetTileImage(const QonZRect& rect, QonZRect* outRect, int32_t readOption,
                                 QonZProgress* progress = nullptr);
  // 0 when nothing is held; else the server's status (-1 without server).
  virtual int16_t ReleaseTileImage();

  // One level holding the server (counted once more); null empties the
  // list. 0.
  virtual int16_t SetImageServer(QonEImageServer* server);
  // A copy of the list (each counted once more); 0xFFFF and no change for
  // no array or a count below 1.
  virtual int16_t SetImageServers(const QonZObjRef* servers, int32_t count);
  virtual int16_t SetLevelThreshold(double threshold);
  virtual double GetLevelThreshold();
  // The 4-byte pixel under the display point of the level (-1: the
  // current level when no tile image is held, else level 0). 0xFFFF for a
  // level outside the list, no server, no output or another depth.
  virtual int16_t GetPixel(void* out, int32_t x, int32_t y, int32_t level);
  // The pixel under the display point in the renderings the base keeps (of
  // the finest scale that has it): 0, or -1 when none has it.
  virtual int16_t GetCachedPixel(void* out, int32_t x, int32_t y);
  // The picked-point calculations over 3 x 3 pixels of the level's server
  // at the display point; -1 for a level outside the list or no server.
  virtual int16_t PickGrayPointScales(double* blueScale, double* redScale, int32_t x, int32_t y, int32_t level);
  virtual int16_t PickExposureScale(double* scale, int32_t x, int32_t y, int32_t level);

  // Inspection.
  int32_t GetLevelCount() const { return static_cast<int32_t>(levels_.size()); }
  int32_t GetCurrentLevel() const { return current_; }
  bool IsTileImageOpen() const { return tileOpen_ != 0; }
  // A new reference to the server of a level (empty when none).
  QonZObjRef GetLevelServer(int32_t level) const;

private:
  int32_t Choose(double scale, QonZScaleOffset* out);
  // The level a pick reads (-1 resolved as GetPixel says) and its server;
  // false when there is none.
  bool PickLevel(int32_t level, QonZObjRef* server, int32_t* resolved);
  // The display point in the pixels of the server's level.
  QonZPoint ToLevelPixel(QonEImageServer* server, int32_t x, int32_t y);

  double threshold_ = kDefaultThreshold;
  std::vector<QonZObjRef> levels_;
  int32_t tileOpen_ = 0;
  int32_t current_ = 0;
  // The server whose tile image is held (a reference while it is).
  QonZObjRef tileServer_;
  // The 8-bit copy handed out for a server of 16-bit pixels (owned while
  // its tile image is held).
  QonZTccb* converted_ = nullptr;
  // While looking up cached pixels: the level whose key GetLookupKey gives.
  int32_t lookupLevel_ = -1;
};

// --- engine functions ---

// A new preview provider, or null.
QonEBSPreview* CreateBrowserPreviewObject();
// A preview over layers of the same picture at different sizes; each
// layer after the first is placed over the first (scale and centre). The
// holder receives it; -1 when it cannot be made or there is no layer.
int16_t CreateLayeredPreview(QonZObjRef* holder, QonZObjRef* layers, int32_t count);
// The display preview of a file: develops at reduction 2^i for each of the
// mask bits 0x10000 << i (i < 5), then the embedded images the low bits
// ask for. colourTransform (a QonZcmsTransform or empty) is released on
// return; warning levels of -1.0 mean not given.
int16_t BuildDisplayPreview(QonZObjRef* holder, QonYPathSpecA& path, uint32_t mask, const QonBRawReadParam* rawParam,
                            bool applyOrientation, int32_t orientation, bool useManager, QonZObjRef colourTransform,
                            double warning1, double warning2);
// Average red, green, blue (0..1) of the width x height rectangle centred
// on the point, of pixels not near clipping. 0xFFFF for no source, an empty
// or too wide (over 256) rectangle, a failed read or no counted pixel.
int16_t SampleAverageColor(double rgbOut[3], QonEImageServer* source, const QonZPoint& centre, int32_t width,
                           int32_t height);
// Blue and red scales that make the sampled colour grey (hue >= 0: that
// hue instead), times the image information's two scales.
int16_t CalcGrayPointScales(QonEImageServer* source, const QonZPoint& centre, double hue, double* blueScaleOut,
                            double* redScaleOut, int32_t width, int32_t height);
// The image information's scale factor over the brightest channel average.
int16_t CalcExposureScale(QonEImageServer* source, const QonZPoint& centre, double* scaleOut, int32_t width,
                          int32_t height);
