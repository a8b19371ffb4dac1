// The layer a frame's preview is drawn from: the develop preview (type 110)
// at the bottom, text captions (type 13) and the trimming mask (type 32)
// above it, and the level warning of the preview. "The" element of a kind is
// the first in list order unless a search from the end is asked for.
//
// The list has no lock of its own: its users call it one at a time. The two
// process-wide prototypes (the text object that captions are cloned from and
// the mask object of the current mask colour) are swapped under their
// holders' lock bytes.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

class QonZBSBase;

class QonGLayer : public QonZLayer {
public:
  static constexpr int32_t kTypePreview = 110;
  static constexpr int32_t kTypeText = 13;
  static constexpr int32_t kTypeMask = 32;
  static constexpr int16_t kFailure = static_cast<int16_t>(0xFFFF);
  // The caption font the controller always asks for.
  static const char* const kDefaultFont;
  // The ink of the captions, blue, green, red and opacity: they lie on the
  // painter's light background beside and below the pictures, where white
  // ink would not read.
  static constexpr uint8_t kCaptionInk[4] = {0, 0, 0, 255};

  QonGLayer();
  // The base copy (every element cloned) and the own fields.
  QonGLayer(const QonGLayer& other);
  QonGLayer& operator=(const QonGLayer&) = delete;
  ~QonGLayer() override = default;

  // Copies the other's warning levels, warning flag, mask colour and area;
  // the elements, name, image and context stay each layer's own.
  void Assign(const QonGLayer& other);
  // Every element cloned, then the own fields; null without memory.
  QonZLayer* Clone() override;

  // The text prototype (null empties it), and both prototypes emptied.
  static void SetTextPrototype(QonZBSBase* text);
  static void ReleasePrototypes();
  // The text prototype as held (inspection).
  static QonZBSBase* GetTextPrototype();

  // A clone of the held preview replaces the first preview and goes to
  // index 0; the insertion status (0xFFFF for an empty holder).
  int16_t SetPreviewElement(const QonZObjRef* preview);
  QonZBSBase* FindPreviewElement();
  int16_t GetPreviewElement(QonZBSBase** out, bool fromEnd);
  int16_t GetTextElement(QonZBSBase** out, bool fromEnd);
  int16_t GetMaskElement(QonZBSBase** out, bool fromEnd);
  QonZRect GetPreviewBoundingRect();
  QonZScaleOffset GetPreviewPlacement();
  // The first preview drops its images; 0xFFFF without one.
  int16_t ReleasePreviewImages();

  int16_t SetWarningLevels(int32_t lower, int32_t upper);
  int32_t GetLowerWarningLevel() const { return lower_; }
  int32_t GetUpperWarningLevel() const { return upper_; }
  int16_t SetLevelWarning(bool show, bool withArea);
  int16_t GetLevelWarning(bool* out);

  // The caption: null text removes it, an existing caption takes the text,
  // else a new caption is appended on top. 0xFFFF for a null placement or
  // when no text object can be made.
  int16_t AppendText(const char* text, const QonZScaleOffset* placement, const char* fontName, int32_t fontSize);
  int16_t SetTextScale(double scale);
  void DeleteElementOfType(int32_t type);

  int16_t SetMaskArea(const QonZRect* area);
  QonZRect GetMaskArea() const { return maskArea_; }
  int16_t SetMaskColor(const uint8_t color[4]);
  const uint8_t* GetMaskColor() const { return maskColor_; }
  int16_t RebuildMask();
  int16_t SetMaskOption(uint8_t value);

private:
  // Index of the first (or last) element of the type, or -1.
  int32_t FindIndexOfType(int32_t type, bool fromEnd);
  int16_t GetElementOfType(int32_t type, QonZBSBase** out, bool fromEnd);
  // A new mask object of the mask colour, translated for the monitor.
  QonZBSBase* MakeMaskPrototype();

  int32_t upper_ = 265;
  int32_t lower_ = -10;
  uint8_t warningShown_ = 0;
  uint8_t maskColor_[4] = {128, 128, 128, 255};
  QonZRect maskArea_;
};
