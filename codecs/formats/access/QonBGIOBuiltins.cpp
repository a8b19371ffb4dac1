// The built-in reader and writer lists: the class of every place in the
// chooser lists.
#include "codecs/formats/access/QonBGIOBuiltins.h"

#include <new>

#include "codecs/formats/bmp/QonBGIOR_BMP.h"
#include "codecs/formats/bmp/QonBGIOW_BMP.h"
#include "codecs/formats/codec/QonBGIOR_G3NoExifDLL.h"
#include "codecs/formats/codec/QonBGIOW_G3NoExifDLL.h"
#include "codecs/formats/fpx/QonBGIOR_FPX.h"
#include "codecs/formats/fpx/QonBGIOW_FPX.h"
#include "codecs/formats/gif/QonBGIOW_DC1.h"
#include "codecs/formats/jpeg/QonBGIOR_JPG3NoDLL.h"
#include "codecs/formats/jpeg/QonBGIOW_G3_JPGNoExifDLL.h"
#include "codecs/formats/legacy/QonBGIOR_IMG.h"
#include "codecs/formats/legacy/QonBGIOR_PCT.h"
#include "codecs/formats/legacy/QonBGIOR_TGA.h"
#include "codecs/formats/pcd/QonBGIOR_PCD.h"
#include "codecs/formats/pcx/QonBGIOR_PCX.h"
#include "codecs/formats/pcx/QonBGIOW_PCX.h"
#include "codecs/formats/psd/QonBGIOR_PSD.h"

namespace {

// Maps each place in the chooser lists to a newly made reader or writer. QonBNewBuiltinReader and
// QonBNewBuiltinWriter pick the class by index, and small helpers make the object and set its
// variant, since one class often serves several places. The two GIF switches are shared by the
// whole process and are read at each call, so a change affects later calls only. The caller
// receives the new object, or null.
int32_t g_gifReaderSwitch = 1;
int32_t g_gifWriterSwitch = 1;

// The decoder-backed reader of a format id (0: the decoder is chosen by
// extension, then content).
QonBGIOR* CodecReader(int32_t formatId) {
  auto* reader = new (std::nothrow) QonBGIOR_G3NoExifDLL;
  if (reader) reader->SetFormatId(formatId);
  return reader;
}

// Like the other helpers here, it sets the variant only if the allocation succeeded, so running
// out of memory reaches the caller as null.
QonBGIOR* PictReader(int32_t variant) {
  auto* reader = new (std::nothrow) QonBGIOR_PCT;
  if (reader) reader->SetVariant(variant);
  return reader;
}

QonBGIOR* PsdReader(int32_t variant) {
  auto* reader = new (std::nothrow) QonBGIOR_PSD;
  if (reader) reader->SetVariant(variant);
  return reader;
}

// Variant 1 selects DCX mode, any other value plain PCX; list places 8 and 10 use the two.
QonBGIOR* PcxReader(int32_t variant) {
  auto* reader = new (std::nothrow) QonBGIOR_PCX;
  if (reader) reader->SetDcxMode(variant == 1);
  return reader;
}

QonBGIOW* PcxWriter(int32_t variant) {
  auto* writer = new (std::nothrow) QonBGIOW_PCX;
  if (writer) writer->SetDcxMode(variant == 1);
  return writer;
}

// The writer over the encoder front end, of a format row.
QonBGIOW* FrontEndWriter(int32_t formatIndex) {
  auto* writer = new (std::nothrow) QonBGIOW_G3NoExifDLL;
  if (writer) writer->SetFormatIndex(formatIndex);
  return writer;
}

// The GIF and plain-TIFF writer with its format selected.
QonBGIOW* Dc1Writer(int32_t format) {
  auto* writer = new (std::nothrow) QonBGIOW_DC1;
  if (writer) writer->SelectFormat(format);
  return writer;
}

}  // namespace

int32_t QonBGifReaderSwitch() { return g_gifReaderSwitch; }
int32_t QonBGifWriterSwitch() { return g_gifWriterSwitch; }
// Any nonzero value turns a switch on. The values stay until the next call, so a test that changes
// them has to set them back.
void SetGifSwitchesForTesting(int32_t reader, int32_t writer) {
  g_gifReaderSwitch = reader;
  g_gifWriterSwitch = writer;
}

// The range is checked before anything is allocated; the variant goes to the reader as its format
// index.
QonBGIOR* QonBNewJpegReader(int32_t variant) {
  if (variant < 0 || variant > 3) return nullptr;
  auto* reader = new (std::nothrow) QonBGIOR_JPG3NoDLL;
  if (reader) reader->SetFormatIndex(variant);
  return reader;
}

// The places are a fixed numbering, so a new reader must not shift the existing ones. Variants of
// one class are not adjacent: the JPEG reader sits at 1, 11, 20 and 21.
QonBGIOR* QonBNewBuiltinReader(int32_t index) {
  switch (index) {
    case 0: return new (std::nothrow) QonBGIOR_BMP;
    case 1: return QonBNewJpegReader(0);
    case 2: return new (std::nothrow) QonBGIOR_FPX;
    case 3: return new (std::nothrow) QonBGIOR_PCD;
    case 4: return PictReader(0);
    case 5: return PsdReader(0);
    case 6: return new (std::nothrow) QonBGIOR_IMG;
    case 7: return new (std::nothrow) QonBGIOR_TGA;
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
    // The GIF entry is the last place, so turning it off leaves the places 0 to 21 unchanged.
    case 22: return g_gifReaderSwitch ? CodecReader(12) : nullptr;
    default: return nullptr;
  }
}

// Accepts all four variants, though the writer list below uses only 0 and 1; the other two are
// reached by calling this directly.
QonBGIOW* QonBNewJpegWriter(int32_t variant) {
  if (variant < 0 || variant > 3) return nullptr;
  auto* writer = new (std::nothrow) QonBGIOW_G3_JPGNoExifDLL;
  if (writer) writer->SetFormatIndex(variant);
  return writer;
}

// Numbered independently of the readers: place 1 is FPX here but JPEG in the reader list, so an
// index must not be carried from one to the other.
QonBGIOW* QonBNewBuiltinWriter(int32_t index) {
  switch (index) {
    case 0: return new (std::nothrow) QonBGIOW_BMP;
    case 1: return new (std::nothrow) QonBGIOW_FPX;
    case 2: return PcxWriter(0);
    case 3: return PcxWriter(1);
    case 4: return QonBNewJpegWriter(0);
    case 5: return QonBNewJpegWriter(1);
    case 6: return FrontEndWriter(2);
    case 7: return FrontEndWriter(3);
    case 8:
      // Last place again, so the switch does not renumber the writers before it.
      return g_gifWriterSwitch ? Dc1Writer(QON_DC1_FORMAT_GIF) : nullptr;
    default: return nullptr;
  }
}
