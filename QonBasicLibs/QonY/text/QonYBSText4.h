// The text layer of the display's overlays (object type 13): it draws its
// metallic text maker flat (a mask over the fill tool's colour, gradient or
// texture) or, with metal set, as relief; styles 4 to 7 shade the relief
// over a copy of what lies below the layer. Without its maker (no memory)
// every operation answers failure and the creators answer null.
//
// Stream form (little-endian): a 20-byte head {version 4 (1 to 4 read),
// head size 20, offset of the maker part, font block size 144 (at least 144
// read), offset of the texture or 0 (version 1: none)}, the base part of
// the text drawing object, then the maker part: font block, path count,
// points, types, layout block, edge style and colour, the texture as one
// tile stream (fill mode 2 with a texture only), the figures, the figure
// lines, the morpher (versions 3 and 4), fittedHeight, metal, the metal
// style and storedValue (version 4).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "QonBasicLibs/QonY/text/QonYBSText2IF.h"
#include "QonBasicLibs/QonY/text/QonYMadeTextDraw.h"
#include "QonBasicLibs/QonY/text/QonYTextMakerS.h"

class QonYBSText4 : public QonYBSText2IF {
public:
  static constexpr int32_t kType = 13;
  static constexpr int16_t kFailed = -1;

  explicit QonYBSText4(QonZTccb* cache);
  // With makers made beforehand (the creators make them first, so that a
  // failure leaves the cache image to its caller).
  QonYBSText4(QonZTccb* cache, std::unique_ptr<QonYTextMaker2> base, std::unique_ptr<QonYTextMakerS> maker);
  QonYBSText4(const QonYBSText4& other);
  ~QonYBSText4() override;

  int32_t GetObjectType() override { return kType; }
  QonZBSBase* Clone() override;
  void GetRect(QonZRect* out) override;
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  int16_t SetText(const char* text, int32_t flag = 1) override;
  int16_t RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement) override;

  void SetTextColour(uint32_t colour) override;
  uint32_t GetTextColour() override;
  void SetBold(bool bold) override;
  bool IsBold() override;
  void SetItalic(uint8_t italic) override;
  uint8_t IsItalic() override;
  void SetFaceName(const std::string& name, uint8_t charSet) override;
  std::string GetFaceName() override;
  void SetCharSet(uint8_t charSet) override;
  void SetAlignment(uint8_t alignment, bool rebuild) override;
  uint8_t GetAlignment() override;
  int32_t GetLineSpacing() override;
  void SetOversample(int32_t on) override;
  int32_t GetOversample() override;
  void SetFontSize(int32_t width, int32_t height) override;
  void GetFontSize(int32_t* width, int32_t* height) override;
  void SetFaceSubstituted(int32_t on) override;
  int32_t IsFaceSubstituted() override;
  std::string GetRequestedFaceName() override;
  void SetAngle(double degrees, bool rebuild) override;
  double GetAngle() override;
  void GetOutlineBox(double out[4]) override;
  void GetOutlineCentre(double out[2]) override;
  void GetOutlineOrigin(double out[2]) override;
  int32_t GetLineCount() override;
  int32_t GetScaledFontSize(const QonZScaleOffset* outer) override;
  int32_t GetDesignHeight() override;
  void SetLayoutRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void SetLayoutRectD(double left, double top, double right, double bottom) override;
  void GetLayoutRectD(double out[4]) override;
  int16_t MakeOutline(uint8_t keepExtent) override;
  // The maker exists, metal is set and the metal style lies in 4..7.
  bool IsMetalActive() override;

  uint8_t SetAutoRebuild(uint8_t on) override { return autoRebuild_ = on; }
  uint8_t GetAutoRebuild() const { return autoRebuild_; }
  uint8_t GetEdgeStyle() override;
  uint32_t GetEdgeColour() override;
  bool SetEdgeStyle(uint8_t style) override;
  uint32_t SetEdgeColour(uint32_t colour) override;
  void SetFillMode(int32_t mode) override;
  int32_t GetFillMode() override;
  int32_t SetCornerColour(int32_t index, uint32_t colour) override;
  int32_t GetCornerColour(int32_t index, uint32_t* colour) override;
  int32_t SetTexture(QonZTccb* image) override;
  QonZTccb* GetTexture() override;
  void SetShape(int32_t shape) override;
  int32_t GetShape() override;
  void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  QonZRect GetClipRect() const { return clipRect_; }

  void SetMetal(uint8_t on) { metal_ = on; }
  uint8_t IsMetal() const { return metal_; }
  int32_t GetStoredValue() const { return storedValue_; }
  void SetStoredValue(int32_t v) { storedValue_ = v; }
  // Renders what lies below this object in its layer into the image for
  // the rectangle (the transform maps this object's coordinates to the
  // image's); its status, -1 without an image or an object below.
  virtual int16_t RenderUnderlay(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& transform);

  QonYTextMakerS* GetMakerS() { return makerS_.get(); }
  // The view the flat drawing works from.
  QonYMadeText MadeText() const;

  // The maker part of the record (for the stored form and its checks).
  int16_t WriteMakerPart(QonZFileFormat* stream, int64_t start, uint32_t* textureOffset);

private:
  std::unique_ptr<QonYTextMakerS> makerS_;
  uint8_t autoRebuild_ = 1;
  QonZRect clipRect_;
  uint8_t metal_ = 0;
  int32_t storedValue_ = 0;
};

// The metallic drawing of the maker's text into the rectangle, over the
// background for styles 4 to 7 (may be null): 1, or 0 when the mask cannot
// be made.
int32_t QonYBSText4DrawMetal(QonYTextMakerS& m, const char* text, QonZTccb* dest, const QonZRect& rect,
                             const QonZScaleOffset& transform, QonZTccb* background);
// How the metallic drawings of the process placed their relief: zoomed
// down from the supersampled glyph image, or copied at its own size
// (inspection).
struct QonYMetalPlacements {
  std::atomic<uint64_t> zoomed{0};
  std::atomic<uint64_t> copied{0};
};
QonYMetalPlacements& QonYBSText4MetalPlacements();
