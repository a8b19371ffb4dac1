// Writer settings for the image saver: a factory of layer-information
// objects whose setting 2 (a 32-bit integer in block 2) is the JPEG quality.
#pragma once

#include <cstdint>

class QonZImageFileIOLayerInfo;

class QonXImageWriterSettingsFactory {
public:
  virtual ~QonXImageWriterSettingsFactory() = default;
  // A new settings object; null when memory runs out.
  virtual QonZImageFileIOLayerInfo* Create();
  // Gives back an object made by Create.
  virtual void Release(QonZImageFileIOLayerInfo* settings);
  // Setting id (a block of the object) set to a 32-bit value; 0 or the
  // object's status.
  static int16_t SetInteger(QonZImageFileIOLayerInfo* settings, int32_t id, int32_t value);
  static constexpr int32_t kJpegQuality = 2;
};

// The process-wide factory the stores ask for settings; the default one from
// start on, null when a test takes it away.
extern QonXImageWriterSettingsFactory* g_ImageWriterSettingsFactory;
