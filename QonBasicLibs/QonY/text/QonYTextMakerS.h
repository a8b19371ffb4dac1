// The metallic text maker: lays an 8-bit text out as glyph outlines at the
// design height, fits the font so that every extent stays within 32000
// outline units, bends the outline through its morph, can warp it into one
// of six envelope shapes, groups its closed figures by text line and
// rotates it. It keeps the fill settings (its fill tool), the outline
// settings and everything the metallic drawing needs. Always made on the
// heap (it is large); owned by its layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextFigureLineList.h"
#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/QonY/text/QonYTextMakerTccbTool.h"
#include "QonBasicLibs/QonY/text/QonYTextOutlineInfo.h"
#include "QonBasicLibs/QonY/text/QonYTextToMetal.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZVector2.h"

// Lines of a text: the carriage-return line-feed pairs, plus one when any
// character but a carriage return stands after the last pair; 0 for an
// empty text.
int32_t QonYCountMetalLines(const char* text);

class QonYTextMakerS : public QonYTextToMetal, public QonYTextMakerTccbTool, public QonYTextOutlineInfo {
public:
  static constexpr int32_t kLimit = 32000;
  static constexpr int32_t kSmallestHeight = 320;

  QonYTextMakerS();
  QonYTextMakerS(const QonYTextMakerS& other);
  QonYTextMakerS& operator=(const QonYTextMakerS&) = delete;
  ~QonYTextMakerS() override;

  void GetDrawRect(QonZRect* out) const override;
  void GetLayoutRect(QonZRect* out) const override;
  void GetTextRect(QonZRect* out) const override;
  // A copy made by the copy constructor; null without memory.
  virtual QonYTextMakerS* Clone() const;
  // Lays the text out; 1, or 0 when nothing usable was made (an empty text,
  // one that cannot be fitted, an empty path): the previous path, lists and
  // extents then stay, except lineCount, pathWidth and pathHeight.
  virtual int32_t Make(const char* text, int32_t updateReference);

  void SetLayoutRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetLayoutRectD(const QonZVector2& topLeft, const QonZVector2& bottomRight);
  void GetLayoutRectD(QonZVector2* topLeft, QonZVector2* bottomRight) const;
  // ceil(lineHeight / fittedHeight * 360 - 1e-10), saturated to int32.
  int32_t GetLineSpacing() const;
  // False for a style above 3.
  bool SetEdgeStyle(uint8_t style);

  int32_t GetDesignHeight() const { return designHeight; }
  int32_t GetLineCount() const { return lineCount; }
  uint8_t GetCharSet() const { return charSet; }
  int32_t GetOversample() const { return oversample; }
  uint8_t GetAlignment() const { return alignment; }
  int32_t GetShape() const { return shape; }
  uint8_t GetEdgeStyle() const { return edgeStyle; }
  const uint8_t* GetEdgeColour() const { return edgeColour; }

  // The steps of a make, open for the owner and for checks.
  // Warps every point into envelope shape 0..5 over refWidth x refHeight
  // (other shapes, an empty polyline or an empty extent leave the path).
  void ApplyEnvelope(int32_t shapeIndex);
  // Figures by line: a figure's top plus layoutOffsetY (the path's shift
  // back to the frame the lines were laid out in) divided by lineHeight,
  // held to the lines there are.
  void GroupFigureLines(int32_t layoutOffsetY = 0);
  void RebuildFigures();

  // The maker's parts of the metallic text's stored form, at the stream's
  // position: the font block, path and layout block; the five edge bytes;
  // the figures, figure lines and (withMorpher) the morpher. 0 or the
  // stream's status; a read that would pass the chunk's end answers -10707
  // and a path without memory -1, leaving the maker part-read.
  int16_t WriteOutline(QonZFileFormat* stream) const;
  int16_t ReadOutline(QonZFileFormat* stream);
  int16_t WriteEdge(QonZFileFormat* stream) const;
  int16_t ReadEdge(QonZFileFormat* stream);
  int16_t WriteFigures(QonZFileFormat* stream) const;
  int16_t ReadFigures(QonZFileFormat* stream, bool withMorpher);

  int32_t designHeight = 7200;
  double layoutScale = 1.0;
  int32_t lineCount = 1;
  int32_t lineHeight = 0;
  int32_t fittedHeight = 0;
  int32_t layoutRectSet = 0;
  QonZRect layoutRect;
  double layoutRectD[4] = {0, 0, 0, 0};
  int32_t heightMode = 2;
  uint8_t charSet = 128;
  int32_t oversample = 1;
  uint8_t alignment = 0;
  int32_t shape = -1;
  int32_t pathWidth = 0;
  int32_t pathHeight = 0;
  int32_t refWidth = 0;
  int32_t refHeight = 0;
  std::vector<QonYTextFigureData> figures;
  QonYTextFigureLineList figureLines;
  uint8_t edgeStyle = 0;
  uint8_t edgeColour[4] = {255, 255, 255, 255};
};
