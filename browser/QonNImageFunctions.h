// The browser's image library: the process-wide choosers of the general
// format layer, a test for JPEG file names, the extensions the readers
// support, an image's size read cheaply, a whole image loaded into a tiled
// image band by band, and a tiled image or bitmap surface written to an
// image file.
//
// The choosers are set at engine start-up and replaced when a caller passes
// its own; each is an atomic pointer, so a thread that reads one while
// another replaces it sees either the old or the new chooser. The extension
// list is built once, behind a once-only guard, with the chooser of the
// first call that has one.
#pragma once

#include <cstdint>
#include <string>

class QonBGIORAccess;
class QonBGIOWAccess;
class QonBMDeviceAccess;
class QonBProgress;
class QonZDIB;
class QonZTccb;

QonBGIORAccess* QonNGetReaderChooser();
void QonNSetReaderChooser(QonBGIORAccess* readers);
QonBGIOWAccess* QonNGetWriterChooser();
void QonNSetWriterChooser(QonBGIOWAccess* writers);
QonBMDeviceAccess* QonNGetDeviceChooser();
void QonNSetDeviceChooser(QonBMDeviceAccess* devices);

// 1 when the extension (given, else the name's, without the dot) is "jpg",
// "jpeg", "jpe" or "jfif" in any case, else 0.
int32_t IsJpegFileName(const std::string& name, const char* extension);
// The readers of the chooser: index 0, 1, ... until it gives none.
int32_t GetReaderCount(QonBGIORAccess* readers);
// The reader's extension text (option 0x73000001) or description (option
// 0x73000003), at most 128 bytes; "" without a reader or option.
std::string GetReaderExtension(QonBGIORAccess* readers, int32_t index);
std::string GetReaderDescription(QonBGIORAccess* readers, int32_t index);
// 1 when a reader handles the extension (the given chooser, else the
// process-wide one; neither: 0). Letters compare without case.
int32_t IsSupportedExtension(const std::string& extension, QonBGIORAccess* readers);
// How many times the extension list was built in this process (0 or 1).
int32_t GetExtensionListBuilds();
// IsSupportedExtension of the name's extension, with the process-wide
// chooser when there is one, else the given one; the extension into out.
int32_t IsSupportedImageFile(const std::string& name, QonBGIORAccess* readers, std::string* extension);
// The image's size, (0, 0) on failure. A BMP or TIFF size comes from the
// file's header without a reader. A given chooser replaces the process-wide
// one.
void GetImageFileSize(const std::string& name, QonBGIORAccess* readers, QonBMDeviceAccess* devices, int32_t* width,
                      int32_t* height);
// 1 with the size of layer 0, 0 on failure.
int32_t ReadImageSize(const std::string& name, int32_t* width, int32_t* height, QonBGIORAccess* readers,
                      QonBMDeviceAccess* devices);
// Reads the whole image into the tiled image in bands of a twentieth of its
// height (at least one line): 1 when every line arrived, else 0.
int32_t LoadImageBands(const std::string& name, QonZTccb* tccb, uint32_t openOptionFlag, QonBGIORAccess* readers,
                       QonBMDeviceAccess* devices, int32_t targetWidth, int32_t targetHeight, int32_t sizeMode,
                       int32_t layer, QonBProgress* progress);
// Writes the tiled image's valid rectangle as 24-bit lines through the
// writer for the name: 0, else a nonzero status (-1 without device, writer
// or image). Write flag bit 0 sets option 0x73000006, bit 1 0x7300000B.
int16_t WriteTccbToImageFile(const std::string& name, QonZTccb* tccb, QonBGIOWAccess* writers,
                             QonBMDeviceAccess* devices, int32_t quality, uint32_t flags);
// The same for a bitmap surface; -1 when no tiled image could be made.
int16_t WriteDibToImageFile(const std::string& name, const QonZDIB& dib, QonBGIOWAccess* writers,
                            QonBMDeviceAccess* devices, int32_t quality, uint32_t flags);
