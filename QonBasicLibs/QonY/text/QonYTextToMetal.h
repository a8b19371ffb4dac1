// Turns text already drawn as a glyph image (a 32-bit tiled image whose
// alpha marks the glyphs) into a metallic relief: the disc filter blurs the
// mask into a height field, a gamma table shapes the heights, the relief
// pen shades them with a metal material (styles 4 to 7 with a texture), and
// the shaded result goes back into the glyph image with an opacity.
//
// The blur follows the character cell of the drawn text: the text's grid of
// columns and lines, turned by the angle, divides the destination size.
// A text without characters renders nothing and leaves the glyph image.
// The metallic text maker derives from it and supplies the rectangles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/text/QonFLogoSharp.h"
#include "QonBasicLibs/QonY/text/QonYTextRotater.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/QonZDIB.h"
#include "QonBasicLibs/drawing/QonZPenLens.h"

class QonZScaleOffset;
class QonZTccb;

// Columns (characters of the line with the most bytes, at least 1; a lead
// byte of code page 932 counts with the next byte) and lines (split at line
// feeds, no empty last line after a final one) of a text; 0 x 0 for an
// empty text.
void MeasureTextGrid(int32_t* columns, int32_t* lines, const char* text);
// The size of a w x h rectangle turned by the angle (degrees): exact at
// multiples of 90, else the integer bounds of the turned rectangle.
void RotatedExtent(int32_t w, int32_t h, double angle, int32_t* outW, int32_t* outH);

// The process-wide environment pictures of the relief pen. Nothing fills
// them, so the pen keeps its own.
QonZDIB& QonYMetalEnvironmentA();
QonZDIB& QonYMetalEnvironmentB();
QonZDIB& QonYMetalEnvironmentC();

class QonYTextToMetal : public QonYTextRotater {
public:
  static constexpr double kGammaValues[6] = {0.1, 0.3, 0.6, 0.8, 1.0, 2.0};

  QonYTextToMetal();
  QonYTextToMetal(const QonYTextToMetal& other);
  QonYTextToMetal& operator=(const QonYTextToMetal&) = delete;
  ~QonYTextToMetal() override;

  virtual int32_t GetStyle() const { return style; }
  // The draw rectangle (the layout rectangle when not empty, else the text
  // rectangle), the layout rectangle and the text rectangle.
  virtual void GetDrawRect(QonZRect* out) const = 0;
  virtual void GetLayoutRect(QonZRect* out) const = 0;
  virtual void GetTextRect(QonZRect* out) const = 0;

  // Renders the relief of the glyph image in place. The transform is not
  // used. 0, also for a text without characters (nothing changes); the
  // filter's status when it cannot run; kFilterNoMemory without memory.
  int16_t RenderMetal(const char* text, QonZTccb* glyph, const QonZRect& dest, const QonZPoint& windowOffset,
                      const QonZScaleOffset* transform, bool wholeImage, QonZTccb* texture, double textureScale,
                      const QonZPoint& textureOffset);

  // The steps of a render, open for the owner and for checks.
  // The work rectangle A of the glyph image for the offset.
  static QonZRect WorkRect(QonZTccb* glyph, const QonZPoint& windowOffset, bool wholeImage);
  // The heights of A through the disc filter, before the gamma table.
  int16_t HeightField(const char* text, QonZTccb* glyph, const QonZRect& dest, const QonZRect& work,
                      std::vector<uint16_t>* heights);
  // Rebuilds the table for a valid gamma index, then maps every height.
  void ApplyGamma(std::vector<uint16_t>* heights);
  // The texture bitmap T of w x h for styles 4 to 7.
  static void FillTextureBitmap(QonZTccb* texture, double textureScale, const QonZPoint& offset, int32_t w, int32_t h,
                                std::vector<uint32_t>* out);
  // Writes w x h pixels (blue, green, red, alpha words) into the image over
  // (0, 0, w, h) with the opacity and antialias rules.
  int16_t WriteResult(QonZTccb* glyph, int32_t w, int32_t h, const uint32_t* pixels) const;

  bool PrepareSupersampling(const char* text, const QonZScaleOffset& transform, const QonZRect& textRect,
                            const QonZRect& requested, double* scale, QonZRect* work, QonZRect* mapped) const;
  // Odd, 3 .. 63: the side the render's disc takes.
  int32_t KernelSize(const char* text, const QonZRect& dest) const;
  // The cell size the disc follows; 0 x 0 for a text without characters.
  void CellSize(const char* text, const QonZRect& dest, int32_t* cellWidth, int32_t* cellHeight) const;
  // (((depth * 58) / 255 + 5) * 8192) / 640.
  int32_t BlurStrength() const;
  const uint16_t* GetGammaTable() const { return gammaTable_.get(); }

  int32_t opacity = 255;
  int32_t gammaIndex = 0;
  double gammaValues[6] = {0.1, 0.3, 0.6, 0.8, 1.0, 2.0};
  int32_t style = 1;
  int32_t depth = 127;
  int32_t cellWidth = 32;
  int32_t cellHeight = 64;
  uint8_t antialias = 1;

protected:
  QonZPenLensMaterial material_;
  std::unique_ptr<QonZPenMetaEraser> pen_;
  std::unique_ptr<QonFLogoSharp> filter_;
  LogoSharpParam filterParam_{};
  FilterInfo filterInfo_{0, 256};

private:
  static int16_t ReadGlyphLine(void* context, void* buffer);

  QonZRect workRect_;
  QonZRect placedRect_;
  int32_t lineCounter_ = 0;
  QonZTccb* source_ = nullptr;
  std::unique_ptr<uint16_t[]> gammaTable_;
};
