// The recorded image size of files made by ImageMagick and exiftool, read
// back through the Exif model and the JPEG frame, against identify and
// exiftool's own answers.
#include <gtest/gtest.h>

#include <string>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "codecs/jpeg/ImageMetadataSize.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

class ImageMetadataSize : public JpegTempFolder {
protected:
  std::string At(const char* name) const { return dir + "/" + name; }
  // The size read from the file's bytes: its Exif data and its JPEG frame.
  QonZPoint Read(const std::string& path, const QonZPoint* own = nullptr) {
    const Bytes bytes = ReadFileBytes(path);
    QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    QonZTiffExif exif;
    const bool haveExif = exif.ReadFrom(&storage) == 0;
    storage.Seek(0, QON_SEEK_BEGIN);
    return GetImageSize(haveExif ? &exif : nullptr, own, &storage);
  }
  std::string Text(const QonZPoint& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
};

TEST_F(ImageMetadataSize, SourcesInOrder) {
  for (const auto& [tool, package] : {std::pair{"convert", "imagemagick"}, std::pair{"identify", "imagemagick"},
                                      std::pair{"exiftool", "libimage-exiftool-perl"}})
    if (!HaveTool(tool)) QON_SKIP_WITHOUT_TOOL(tool, package);
  // A plain JPEG: only its frame knows the size.
  RunTool("convert -size 37x21 gradient:red-blue " + At("plain.jpg"));
  EXPECT_EQ(Text(Read(At("plain.jpg"))), RunTool("identify -format '%w %h' " + At("plain.jpg")));
  // Exif pixel dimensions win over the frame.
  RunTool("cp " + At("plain.jpg") + " " + At("exif.jpg") + " && exiftool -q -overwrite_original -ExifImageWidth=3000 " +
          "-ExifImageHeight=2000 " + At("exif.jpg"));
  EXPECT_EQ(Text(Read(At("exif.jpg"))),
            RunTool("exiftool -s3 -p '$ExifImageWidth $ExifImageHeight' " + At("exif.jpg")).substr(0, 9));
  // The size the caller knows wins over everything.
  const QonZPoint own(5, 7);
  EXPECT_EQ(Text(Read(At("exif.jpg"), &own)), "5 7");
  const QonZPoint half(5, 0);
  EXPECT_EQ(Text(Read(At("exif.jpg"), &half)), "3000 2000");
  // A TIFF: its main IFD's tags.
  RunTool("convert -size 19x11 xc:red -compress none " + At("t.tif"));
  EXPECT_EQ(Text(Read(At("t.tif"))), RunTool("identify -format '%w %h' " + At("t.tif")));
}

TEST_F(ImageMetadataSize, NothingRecorded) {
  EXPECT_EQ(Text(GetImageSize(nullptr, nullptr, nullptr)), "-1 -1");
  const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00};
  QonZStorageMemBrowse storage(junk, sizeof junk);
  QonZTiffExif empty;
  EXPECT_EQ(Text(GetImageSize(&empty, nullptr, &storage)), "-1 -1");
}

}  // namespace
