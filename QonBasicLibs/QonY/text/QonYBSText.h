// The drawable text object of the layers (object type 2): a text drawing
// object that owns one outline maker, lays its text out with it and paints
// the outline into its cached image. Most operations forward to the maker;
// those that change the layout rebuild the outline and empty the cache.
//
// Stream form (little-endian 32-bit words): a 20-byte head {version 2 (1
// and 2 read), head size 20 (where the base part starts), offset of the
// font record, its size 144, 0}, the base part of the text drawing object
// (it carries the text), then the 144-byte font record.
//
// Colours as 32-bit values hold the bytes blue, green, red, opacity from
// the lowest byte up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/drawing/QonZBSText.h"

class QonYBSText : public QonZBSText {
public:
  static constexpr int32_t kHeadSize = 20;
  static constexpr int32_t kFontRecordSize = 144;
  static constexpr int16_t kDrawFailed = -21002;
  static constexpr int16_t kBadVersion = -10708;
  static constexpr int16_t kNotReadWhole = -10707;

  // The maker starts with its defaults.
  explicit QonYBSText(QonZTccb* cache);
  // With a maker made beforehand (the creators make it first, so that a
  // failure leaves the cache image to its caller).
  QonYBSText(QonZTccb* cache, std::unique_ptr<QonYTextMaker2> maker);
  // The maker is a deep copy of the source's (texture duplicated).
  QonYBSText(const QonYBSText& other);
  ~QonYBSText() override;

  QonZBSBase* Clone() override;
  // The maker's draw rectangle (layout, else frame, else text rectangle).
  void GetRect(QonZRect* out) override;
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  // The base's SetText, then the outline rebuilt (even for the same text);
  // the first non-zero status.
  int16_t SetText(const char* text, int32_t flag = 1) override;
  // The cached rendering paints through RenderText.
  int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) override;
  // The maker's drawing of the object's text: 0, or -21002.
  virtual int16_t RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement);

  virtual void SetTextColour(uint32_t colour);
  virtual uint32_t GetTextColour();
  virtual void SetBold(bool bold);
  // Only weight 700 counts as bold.
  virtual bool IsBold();
  virtual void SetItalic(uint8_t italic);
  virtual uint8_t IsItalic();
  virtual void SetFaceName(const std::string& name, uint8_t charSet);
  virtual std::string GetFaceName();
  virtual void SetCharSet(uint8_t charSet);
  // With the flag: the rendering reset and, with a text, the outline rebuilt.
  virtual void SetAlignment(uint8_t alignment, bool rebuild);
  virtual uint8_t GetAlignment();
  // lineHeight / fittedHeight x 360, rounded up and held to 32 bits; the
  // smallest value before the first build.
  virtual int32_t GetLineSpacing();
  virtual void SetOutlineValue(int32_t value);
  virtual int32_t GetOutlineValue();
  virtual void SetOutlineColour(uint32_t colour);
  virtual uint32_t GetOutlineColour();
  virtual void SetOutlineFactor(double factor);
  virtual double GetOutlineFactor();
  virtual void SetOversample(int32_t on);
  virtual int32_t GetOversample();
  // The maker's size; the placement becomes height / 7200 at offset 0 and
  // the placed rectangle is mapped back into the layout rectangle, so the
  // object keeps its place.
  virtual void SetFontSize(int32_t width, int32_t height);
  virtual void GetFontSize(int32_t* width, int32_t* height);
  virtual void SetFaceSubstituted(int32_t on);
  virtual int32_t IsFaceSubstituted();
  // The face asked for while the face is substituted, else the face in use.
  virtual std::string GetRequestedFaceName();
  // The rendering reset; with a text and the flag, the outline rebuilt.
  virtual void SetAngle(double degrees, bool rebuild);
  virtual double GetAngle();
  virtual void GetOutlineBox(double out[4]);
  virtual void GetOutlineCentre(double out[2]);
  virtual void GetOutlineOrigin(double out[2]);
  virtual int32_t GetLineCount();
  // designHeight x the placement's scale x 0.005, truncated.
  virtual int32_t GetScaledFontSize(const QonZScaleOffset* outer);
  virtual int32_t GetDesignHeight();
  virtual void SetLayoutRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The double rectangle as given, the integer one truncated toward zero;
  // whether a layout rectangle is set stays as it was.
  virtual void SetLayoutRectD(double left, double top, double right, double bottom);
  virtual void GetLayoutRectD(double out[4]);
  // The maker's build of the object's text (flag: keep the built extent as
  // reference): 0, or -1 when no outline could be built.
  virtual int16_t MakeOutline(uint8_t keepExtent);
  virtual bool IsMetalActive() { return false; }

  QonYTextMaker2* GetMaker() { return maker_.get(); }
  const QonYTextMaker2* GetMaker() const { return maker_.get(); }

protected:
  // Multiplies the placement's scale by the maker's layoutScale (records of
  // version 1 hold their placement at the fitted height).
  void ScalePlacementByLayout();
  // Where the bytes readable from a record end: the chunk's end, else the
  // file's size; -1 when unknown.
  static int64_t ReadableEnd(QonZFileFormat* stream);

  std::unique_ptr<QonYTextMaker2> maker_;
};
