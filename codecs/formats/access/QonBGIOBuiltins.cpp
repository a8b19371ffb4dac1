// The built-in reader and writer lists, with stand-ins for every format not
// built yet.
#include "codecs/formats/access/QonBGIOBuiltins.h"

#include <new>

#include "codecs/formats/access/QonBGIOPlaceholder.h"
#include "codecs/formats/codec/QonBGIOR_G3NoExifDLL.h"
#include "codecs/formats/fpx/QonBGIOR_FPX.h"
#include "codecs/formats/fpx/QonBGIOW_FPX.h"
#include "codecs/formats/pcd/QonBGIOR_PCD.h"

namespace {

int32_t g_gifReaderSwitch = 1;
int32_t g_gifWriterSwitch = 1;

struct Texts {
  const char* classText;
  const char* extension;
  const char* filter;
};

QonBGIOR* Placeholder(const Texts& t) { return new (std::nothrow) QonBGIORPlaceholder(t.classText, t.extension, t.filter); }

// The decoder-backed reader of a format id (0: the decoder is chosen by
// extension, then content).
QonBGIOR* CodecReader(int32_t formatId) {
  auto* reader = new (std::nothrow) QonBGIOR_G3NoExifDLL;
  if (reader) reader->SetFormatId(formatId);
  return reader;
}

QonBGIOR* PictReader(int32_t variant) {
  return variant == 0 ? Placeholder({"PICT Images [*.pic]", "pic", "PICT Images [*.pic]"})
                      : Placeholder({"PICT Images [*.pct]", "pct", "PICT Images [*.pct]"});
}

QonBGIOR* PsdReader(int32_t variant) {
  return variant == 0 ? Placeholder({"QonBGIOR_PSD", "psd", "Photoshop Document [*.psd]"})
                      : Placeholder({"QonBGIOR_PSD", "pdd", "PhotoDeluxe Data [*.pdd]"});
}

QonBGIOR* PcxReader(int32_t variant) {
  return variant == 0 ? Placeholder({"QonBGIOR_PCX", "pcx", "PC PaintBrush Format[*.pcx]"})
                      : Placeholder({"QonBGIOR_DCX", "dcx", "PC PaintBrush Format[*.dcx]"});
}

QonBGIOW* WriterPlaceholder(const Texts& t) {
  return new (std::nothrow) QonBGIOWPlaceholder(t.classText, t.extension, t.filter);
}

}  // namespace

int32_t QonBGifReaderSwitch() { return g_gifReaderSwitch; }
int32_t QonBGifWriterSwitch() { return g_gifWriterSwitch; }
void SetGifSwitchesForTesting(int32_t reader, int32_t writer) {
  g_gifReaderSwitch = reader;
  g_gifWriterSwitch = writer;
}

QonBGIOR* QonBNewJpegReader(int32_t variant) {
  switch (variant) {
    case 0: return Placeholder({"JPEG [*.jpg]", "jpg", "JPEG [*.jpg]"});
    case 1: return Placeholder({"JPEG [*.jpeg]", "jpeg", "JPEG [*.jpeg]"});
    case 2: return Placeholder({"JPEG [*.jfif]", "jfif", "JPEG [*.jfif]"});
    case 3: return Placeholder({"JPEG [*.jpe]", "jpe", "JPEG [*.jpe]"});
    default: return nullptr;
  }
}

QonBGIOR* QonBNewBuiltinReader(int32_t index) {
  switch (index) {
    case 0: return Placeholder({"QonBGIOR_BMP", "bmp", "Bitmap Image[*.bmp]"});
    case 1: return QonBNewJpegReader(0);
    case 2: return new (std::nothrow) QonBGIOR_FPX;
    case 3: return new (std::nothrow) QonBGIOR_PCD;
    case 4: return PictReader(0);
    case 5: return PsdReader(0);
    case 6: return Placeholder({"QonBGIOR_IMG", "img", "WrenCollage2 image file[*.img]"});
    case 7: return Placeholder({"QonBGIOR_TGA", "tga", "Targa[*.tga]"});
    case 8: return PcxReader(0);
    case 9: return PictReader(1);
    case 10: return PcxReader(1);
    case 11: return QonBNewJpegReader(1);
    case 12: return CodecReader(0);  // decoder found by extension, then content
    case 13: return CodecReader(14);
    case 14: return CodecReader(21);
    case 15: return CodecReader(22);
    case 16: return CodecReader(25);
    case 17: return CodecReader(19);
    case 18: return CodecReader(31);
    case 19: return PsdReader(1);
    case 20: return QonBNewJpegReader(2);
    case 21: return QonBNewJpegReader(3);
    case 22: return g_gifReaderSwitch ? CodecReader(12) : nullptr;
    default: return nullptr;
  }
}

QonBGIOW* QonBNewJpegWriter(int32_t variant) {
  switch (variant) {
    case 0: return WriterPlaceholder({"JPEG [*.jpg]", "jpg", "JPEG [*.jpg]"});
    case 1: return WriterPlaceholder({"JPEG [*.jpeg]", "jpeg", "JPEG [*.jpeg]"});
    case 2: return WriterPlaceholder({"JPEG [*.jfif]", "jfif", "JPEG [*.jfif]"});
    case 3: return WriterPlaceholder({"JPEG [*.jpe]", "jpe", "JPEG [*.jpe]"});
    default: return nullptr;
  }
}

QonBGIOW* QonBNewBuiltinWriter(int32_t index) {
  switch (index) {
    case 0: return WriterPlaceholder({"QonBGIOW_BMP", "bmp", "Bitmap Image[*.bmp]"});
    case 1: return new (std::nothrow) QonBGIOW_FPX;
    case 2: return WriterPlaceholder({"QonBGIOW_PCX", "pcx", "PC PaintBrush Format[*.pcx]"});
    case 3: return WriterPlaceholder({"QonBGIOW_DCX", "dcx", "PC PaintBrush Format[*.dcx]"});
    case 4: return QonBNewJpegWriter(0);
    case 5: return QonBNewJpegWriter(1);
    case 6: return WriterPlaceholder({"Tag Image Format[*.tif]", "tif", "Tag Image Format[*.tif]"});
    case 7: return WriterPlaceholder({"Portable Network Graphics[*.png]", "png", "Portable Network Graphics[*.png]"});
    case 8:
      return g_gifWriterSwitch
                 ? WriterPlaceholder({"Graphics Interchange Format[*.GIF]", "gif", "Graphics Interchange Format[*.GIF]"})
                 : nullptr;
    default: return nullptr;
  }
}
