// Developed JPEG files for the image-information and maker-note tests: the
// engine's JPEG writer over a small image whose record is a QonGImageInfo
// (or a plain record, for a camera's own file), with camera metadata read
// from a JPEG that exiftool tagged as a camera would.
#pragma once

#include <memory>
#include <string>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonE/outputs/QonEImageOutputJpeg.h"
#include "QonE/outputs/tests/OutputTestSupport.h"
#include "QonG/QonGImageInfo.h"
#include "platform/tests/RequiredTool.h"

namespace qon_test {

class DevelopedOutputTest : public outtest::OutputTest {
protected:
  static void SetUpTestSuite() {
    OutputTest::SetUpTestSuite();
    cameraReady_ = BuildCamera();
  }
  static void TearDownTestSuite() {
    camera_.reset();
    OutputTest::TearDownTestSuite();
  }
  void SetUp() override {
    OutputTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!cameraReady_) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  }

  // Camera metadata with the tags of the camera's own rendering.
  static bool BuildCamera() {
    const std::string path = Folder() + "/camera.jpg";
    if (outtest::Exec({"convert", "-size", "64x48", "gradient:red-blue", path}) != 0) return false;
    if (outtest::Exec({"exiftool", "-q", "-overwrite_original", "-Make=QonTestCam", "-Model=Model T1",
                       "-WhiteBalance=Manual", "-GainControl=Low gain up", "-Contrast=Soft", "-Saturation=High",
                       "-Sharpness=Hard", "-CustomRendered=Normal", "-ExposureTime=1/125", "-FNumber=4.0", path}) != 0)
      return false;
    camera_ = std::make_unique<QonZTiffExif>();
    return camera_->ReadFromFile(path.c_str()) == 0 && camera_->GetExifIfdCount() >= 1;
  }

  // Writes a 64 x 48 JPEG (Exif kind 3) whose record carries meta (null:
  // none) and, for a developed file, the set (null: none). The writer's
  // status.
  int16_t WriteJpeg(const std::string& path, const QonZTiffExif* meta, bool developed,
                    const QonGDevelopParam* set) {
    QonGImageInfo own;
    QonEImageInfo plain;
    QonEImageInfo& info = developed ? static_cast<QonEImageInfo&>(own) : plain;
    if (meta) {
      info.SetTiffExif(meta);
      info.ReadFromTiffExif();
    }
    if (developed && own.SetDevelopParam(set) != 0) return -1;
    auto node = std::make_unique<QonEImageServerTccb>();
    node->SetImageInfo(&info);
    int32_t format = 32, bayer = 0;
    QonZTccb* image = outtest::MakeImage(4, 64, 48, outtest::Rgba8);
    node->SetTccb(image, nullptr, nullptr, nullptr, &format, &bayer);
    DeleteOutputTccb(image);
    QonEImageOutputJpeg output;
    output.SetSource(node.get());
    output.SetOutputFormat(kOutputFormatJpeg422);
    output.SetExifKind(3);
    int16_t st = output.OpenPath(path.c_str());
    if (st == 0) st = output.Write(nullptr, nullptr);
    const int16_t closed = output.Close();
    return st != 0 ? st : closed;
  }

  static inline std::unique_ptr<QonZTiffExif> camera_;
  static inline bool cameraReady_ = false;
};

}  // namespace qon_test
