// Loading a whole scrambled image file ("name.jpg.$qons1") into a tiled
// image, and the format code of an inner extension that both this loader
// and the line source use to decode the restored bytes.
#pragma once

#include <cstdint>
#include <string>

class QonBGIORAccess;
class QonZTccb;

class QonNScramble {
public:
  explicit QonNScramble(const std::string& keyText = "") : keyText_(keyText) {}
  virtual ~QonNScramble() = default;

  // "jpg", "jpeg", "jpe", "jfif": 1; "bmp": 0; "tif": 18; anything else
  // (also "tiff") -2. Without regard to case; null gives -2.
  static int32_t GetImageKindFromExtension(const char* extension);

  // A new image of the default tile section, or null. Only files with the
  // scrambled-file extension are loaded. *mode nonzero on entry asks the
  // JPEG decoder for its reduced mode; it is 0 on return whenever that mode
  // was not used.
  QonZTccb* Load(const std::string& path, int32_t* mode);

  void SetForceJpeg(bool on) { forceJpeg_ = on; }
  void SetReaderChooser(QonBGIORAccess* readers) { readers_ = readers; }
  // The path the last load took: 1 JPEG, 2 the general path, 0 none.
  int32_t GetLastPath() const { return lastPath_; }
  // How many loads tried the JPEG path (one per load at most).
  int32_t GetJpegTries() const { return jpegTries_; }
  int32_t GetGeneralTries() const { return generalTries_; }

private:
  QonZTccb* LoadJpeg(const uint8_t* data, int32_t size, int32_t* mode);
  QonZTccb* LoadGeneral(const uint8_t* data, int32_t size, int32_t kind, int32_t* mode);

  std::string keyText_;
  bool forceJpeg_ = false;
  QonBGIORAccess* readers_ = nullptr;
  int32_t lastPath_ = 0;
  int32_t jpegTries_ = 0;
  int32_t generalTries_ = 0;
};

// A QonNScramble with the key text loading path.
QonZTccb* LoadScrambledImage(const std::string& path, int32_t* mode, const std::string& keyText);
