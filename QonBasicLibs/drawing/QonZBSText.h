// Base of the text drawing objects: keeps a text string, its record, and
// draws it through the shared cached rendering with the text rules: the
// cache belongs to one render profile, small caches grow to the profile's
// auxiliary size, every painted rectangle has a 4-pixel margin, and the
// whole placed rectangle may be rendered instead of its visible part. This
// class has no typesetting: its rectangle is a fixed 512 x 128 box and it
// paints a placeholder pattern. Object type 2.
//
// Stream form: a 16-byte head (version 1, head length 16, text offset and
// length with the terminator, both 0 without text), the records of
// QonZBSBase, then the text bytes with their terminating zero.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZBSCachedObject.h"

class QonZBSText : public QonZBSCachedObject {
public:
  static constexpr int32_t kType = 2;
  static constexpr int32_t kHeadSize = 16;
  static constexpr int32_t kMargin = 4;

  explicit QonZBSText(QonZTccb* cache);
  QonZBSText(const QonZBSText& other);
  ~QonZBSText() override;

  int32_t GetObjectType() override { return kType; }
  bool IsTextObject() override { return true; }
  QonZBSBase* Clone() override;
  void GetRect(QonZRect* out) override { *out = QonZRect(0, 0, 512, 128); }
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  // Empties the cache first when the profile in force is not the one the
  // cache was made for.
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;

  // Keeps a private copy (null: none) and empties the cache, unless the
  // text is the same as the present one. 0.
  virtual int16_t SetText(const char* text, int32_t unused = 1);
  // Copies the text with its zero into buffer (GetTextLength + 1 bytes);
  // an empty string without text. 0.
  virtual int16_t GetText(char* buffer);
  virtual int32_t GetTextLength();
  // The stored text itself (null: none); valid until the text changes.
  const char* GetTextBytes() const { return text_; }
  // The placeholder: a half-transparent box with a transparent triangle
  // above the diagonal of the box inset by a tenth. 0, or the status of a
  // fill that failed.
  int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) override;
  virtual uint8_t SetWholeRect(uint8_t on) { return wholeRect_ = on; }
  virtual uint8_t IsWholeRect() { return wholeRect_; }

  // The name the text layers give DisposeCache.
  int16_t ResetRendering() { return DisposeCache(); }
  // 1 when the cache was made for the secondary profile.
  uint8_t GetCacheProfile() const { return profile_; }
  // The auxiliary size of the profile in force.
  void GetAuxSizeOfBSObject(QonZBSSize* out) const;

protected:
  bool HasContent() override { return text_ != nullptr; }
  bool RendersWholeRect() override { return wholeRect_ != 0; }
  double CacheFactor(const QonZRect& d, double s, QonZBSSize limit) override;
  bool ModeZeroNeedsPixels() override { return true; }
  int32_t PaintMargin() override { return kMargin; }

private:
  uint8_t profile_ = 0;
  char* text_ = nullptr;
  uint8_t wholeRect_ = 0;
};
