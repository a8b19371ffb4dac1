// The outline maker of the text layers. It lays a text of one or more lines
// out as glyph outlines at a nominal height of 7200 tenths of a point, fits
// the font so that every extent stays within 32000 outline units, can bend
// the outline into one of six envelope shapes, rotates it, moves it to the
// origin and indexes its closed figures by text line. It paints the result
// into rectangles of 32-bit tiled images (colour, gradient or texture into
// bytes 0 to 2, covered opacity into byte 3) and keeps it in fixed binary
// records.
//
// Units: outline units are the path's logical units at the fitted height;
// output units are 1/20 of an outline unit at the design height (the text
// rectangle, the outline box and the geometry points).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DrawingTypes.h"

class QonZFileFormat;
class QonZScaleOffset;
class QonZTccb;

namespace plat {
class DeviceContext;
}

// One closed figure: first and last point index, and its box with right and
// bottom one past the last covered coordinate (outline units).
struct QonYTextFigureData {
  int32_t first = 0;
  int32_t last = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const QonYTextFigureData&) const = default;
};

// The figures of one text line: first and last figure index, both -1 while
// the line has none.
struct QonYTextFigureLine {
  int32_t first = -1;
  int32_t last = -1;
  bool operator==(const QonYTextFigureLine&) const = default;
};

// The stored font and text settings (little-endian, colours red, green,
// blue, opacity).
struct TextFontBlock {
  uint8_t bytes[144] = {};
};
// The stored layout results and fill settings.
struct TextLayoutBlock {
  uint8_t bytes[152] = {};
};

// What the drawing of one band works with.
struct QonYOversampling {
  bool supersampled = false;
  double factor = 1.0;
  QonZRect full;  // the whole supersampled text, or the band itself
  QonZRect band;  // the band inside it
};

// One text line of a layout: its bytes after the line rule (a carriage
// return before a line feed ends the line, other carriage returns are
// dropped, a tab becomes eight spaces).
std::vector<std::string> QonYSplitTextLines(const char* text);

class QonYTextMaker2 : public QonYTextMaker {
public:
  static constexpr int32_t kLimit = 32000;
  static constexpr int32_t kNominalHeight = 7200;
  static constexpr int32_t kSmallestHeight = 320;
  // Supersampled bitmap pixels one pass may hold.
  static constexpr int64_t kPassPixels = 4194304;

  QonYTextMaker2();
  QonYTextMaker2(const QonYTextMaker2& other);
  QonYTextMaker2& operator=(const QonYTextMaker2&) = delete;
  ~QonYTextMaker2() override;

  void SetSize(int32_t width, int32_t height) override;
  // Builds the outline of an 8-bit text (UTF-8, or code page 932). With
  // measure, it also receives the largest x and y of the text's outline at
  // 320 tenths of a point. keepExtent non-zero makes the reference extent
  // the built one. 1 on success; 0 leaves no outline.
  virtual int32_t MakeOutline(plat::Size* measure, const char* text, int32_t keepExtent);

  void RecomputeOutlineWidth();
  QonZRect GetTextRect() const { return textRect; }
  QonZRect GetFrameRect() const { return frameRect; }
  QonZRect GetLayoutRect() const;
  // frameRect when non-empty, else the text rectangle.
  QonZRect GetInnerRect() const;
  // The layout rectangle when non-empty, else the inner rectangle.
  QonZRect GetDrawRect() const;
  void SetLayoutRect(const QonZRect& r);

  void AppendFigure(const QonYTextFigureData& f) { figures.push_back(f); }
  void AppendFigureLine(const QonYTextFigureLine& l) { figureLines.push_back(l); }
  void ClearFigures() { figures.clear(); }
  void ClearFigureLines() { figureLines.clear(); }

  // Keeps a private duplicate of the image as texture (null: none).
  bool SetTexture(QonZTccb* image);
  QonZTccb* GetTexture() const { return texture; }

  // Drawing. The text only serves the choice of the supersampling factor.
  // 1, or 0 when a band could not be drawn.
  int32_t Render(const char* text, QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement);
  virtual int32_t RenderPart(const char* text, QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement);
  virtual int32_t RenderBand(const char* text, QonZTccb* image, const QonZRect& band,
                             const QonZScaleOffset& placement);
  QonYOversampling PrepareOversampling(const char* text, const QonZScaleOffset& placement, const QonZRect& placed,
                                       const QonZRect& band) const;
  // 1 to 6 by the size of a character cell of the placed text rectangle.
  double ChooseOversampling(const QonZRect& placed, const char* text) const;
  // Fills (mode other than 3) or strokes the figures of the visible lines.
  int32_t DrawPath(plat::DeviceContext* dc, const plat::Point* points, const uint8_t* types, int32_t count,
                   int32_t mode, const QonZRect& clip);
  // Every line of the rectangle written as zero pixels.
  static int16_t ClearRect(QonZTccb* image, const QonZRect& rect);

  // Records.
  void SaveFontBlock(TextFontBlock* record) const;
  int32_t LoadFontBlock(const TextFontBlock& record);
  int32_t ApplyFontDescription(const TextFontBlock& record);
  void SaveLayoutBlock(TextLayoutBlock* record) const;
  int32_t LoadLayoutBlock(const TextLayoutBlock& record);
  int16_t WriteOutline(QonZFileFormat* stream) const;
  int16_t ReadOutline(QonZFileFormat* stream);
  int16_t WriteFigures(QonZFileFormat* stream) const;
  int16_t ReadFigures(QonZFileFormat* stream);

  // The steps of a build, open for the owner and for checks.
  void BuildFigureLines();
  void BuildFigures();
  // Bends the points into envelope shape 0..5 (others leave them).
  void ApplyShape(int32_t shape);
  // The control points of a shape for the extent w x h; false for an
  // unknown shape.
  static bool GetShapeCurves(int32_t shape, int32_t w, int32_t h, std::vector<plat::Point>* top,
                             std::vector<plat::Point>* bottom);
  // The points of the line walker between consecutive control points, each
  // segment's end left out; empty for fewer than 2 points or more than
  // 100000 results.
  static std::vector<plat::Point> DensePolyline(const std::vector<plat::Point>& control);
  // Drops the path, figures and figure lines.
  void ClearOutline();

  int32_t heightMode = 2;
  int32_t designHeight = kNominalHeight;
  double layoutScale = 1.0;
  uint8_t outlineColour[4] = {128, 128, 128, 0};
  int32_t outlineValue = 0;
  double outlineFactor = 0.002;
  int32_t outlineWidth = 3;
  QonZRect frameRect;
  int32_t lineCount = 1;
  int32_t lineHeight = 0;
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  double outlineBox[4] = {0, 0, 0, 0};
  double rotatedCentre[2] = {0, 0};
  double rotatedOrigin[2] = {0, 0};
  int32_t layoutRectSet = 0;
  QonZRect layoutRect;
  double layoutRectD[4] = {0, 0, 0, 0};
  uint8_t charSet = 128;
  double angle = 0.0;
  uint8_t alignment = 0;
  int32_t oversample = 1;
  int32_t fillMode = 0;
  // Top-left, top-right, bottom-left, bottom-right; bytes B, G, R, A.
  uint8_t corner[4][4] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
  int32_t shape = -1;
  int32_t pathWidth = 0;
  int32_t pathHeight = 0;
  int32_t refWidth = 0;
  int32_t refHeight = 0;
  std::vector<plat::Point> pathPoints;
  std::vector<uint8_t> pathTypes;
  int32_t pathCount = 0;
  std::vector<QonYTextFigureData> figures;
  std::vector<QonYTextFigureLine> figureLines;
  int32_t fittedHeight = 0;

private:
  QonZTccb* texture = nullptr;
};
