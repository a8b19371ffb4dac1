// Loading a whole scrambled image file ("name.jpg.$qons1") into a tiled image,
// and the format code of an inner extension that both this loader and the line
// source use to decode the restored bytes.
#include "browser/QonNScramble.h"

#include <strings.h>

#include "QonBasicLibs/QonY/QonYFile.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "browser/QonNGIOR.h"
#include "browser/QonNScrambledPath.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJTccbWriter.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

// Load passes through gates before it decodes: the outer extension must be of kind 1, the
// extension under it picks the format, and the whole file is restored into memory. JPEG data then
// goes to LoadJpeg; when that gives no image, the same bytes go to LoadGeneral, as other formats
// do directly. Both share the caller's mode flag, which LoadJpeg may clear before the general path
// runs. The caller gets a finished image or null and never sees which step refused, except through
// the counters and lastPath_.
const uint8_t kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// The section that holds an image deletes it, so an image without a section is left alone, as is
// null.
void DeleteImage(QonZTccb* tccb) {
  if (!tccb) return;
  if (QonZTccbSection* section = tccb->GetSection()) section->DeleteTccb(tccb);
}

}  // namespace

int32_t QonNScramble::GetImageKindFromExtension(const char* extension) {
  if (!extension) return -2;
  for (const char* jpeg : {"jpg", "jpeg", "jpe", "jfif"})
    if (strcasecmp(extension, jpeg) == 0) return 1;
  if (strcasecmp(extension, "bmp") == 0) return 0;
  if (strcasecmp(extension, "tif") == 0) return 18;
  return -2;
}

QonZTccb* LoadScrambledImage(const std::string& path, int32_t* mode, const std::string& keyText) {
  QonNScramble loader(keyText);
  return loader.Load(path, mode);
}

QonZTccb* QonNScramble::Load(const std::string& path, int32_t* mode) {
  lastPath_ = 0;
  int32_t scrambledKind = 0;
  std::string inner;
  if (!StripScrambledExtension(path, &scrambledKind, &inner) || scrambledKind != 1) {
    if (mode) *mode = 0;
    return nullptr;
  }
  const QonZStringEx2 extension = QonYFile::GetExtension(inner.c_str(), false);
  // Forcing JPEG skips the extension test altogether, so an inner name with an unknown extension
  // is still restored and tried.
  const int32_t kind = forceJpeg_ ? 1 : GetImageKindFromExtension(extension.GetString());
  if (kind == -2) {
    if (mode) *mode = 0;
    return nullptr;
  }
  QonZBuffer<uint8_t> plain;
  if (QonNRestoreScrambledFile(path, keyText_, &plain) != 0) {
    if (mode) *mode = 0;
    return nullptr;
  }
  QonZTccb* image = nullptr;
  if (kind == 1) {
    image = LoadJpeg(plain.GetData(), plain.GetCount(), mode);
    if (image) lastPath_ = 1;
  }
  // A JPEG that its own decoder refuses gets a second chance here with kind still 1, so one load
  // can raise both counters.
  if (!image) {
    image = LoadGeneral(plain.GetData(), plain.GetCount(), kind, mode);
    if (image) lastPath_ = 2;
  }
  if (!image && mode) *mode = 0;
  return image;
}

QonZTccb* QonNScramble::LoadJpeg(const uint8_t* data, int32_t size, int32_t* mode) {
  ++jpegTries_;
  QonZStorageMemBrowse memory(data, size);
  QonBHJpegReadStorage reader;
  if (!reader.Attach(&memory, 1)) return nullptr;
  QonBHJImageInfo info;
  if (!reader.ReadHeader(&info, false) || info.width < 1 || info.height < 1 ||
      info.colourKind == QON_JPEG_COLOUR_OTHER)
    return nullptr;
  reader.RewindStorage();
  QonZTccb* image = CreateTccbInDefaultSection(4, kWhite, 4, 0, nullptr);
  if (!image) return nullptr;
  // The reduced mode is dropped when the longer side is under 1200: 1000 x 800 clears the flag,
  // 1600 x 900 keeps it.
  if (mode && (info.width > info.height ? info.width : info.height) < 1200) *mode = 0;
  const bool reduced = mode && *mode != 0;
  bool ok = false;
  try {
    QonBHJTccbWriter sink(&reader.info, image);
    ok = reader.StartDecode(&sink, reduced, false);
    sink.Finish(nullptr);
    // Damaged data or a failed tile write counts as failure even when decoding ran to its end, so
    // a flawed picture goes to the general path.
    ok = ok && reader.GetDamage() == 0 && sink.GetWriteStatus() == 0;
  } catch (const QonBHError&) {
    ok = false;
  }
  if (!ok) {
    DeleteImage(image);
    return nullptr;
  }
  return image;
}

QonZTccb* QonNScramble::LoadGeneral(const uint8_t* data, int32_t size, int32_t kind, int32_t* mode) {
  ++generalTries_;
  if (!readers_) return nullptr;
  QonBGIOR24 reader;
  if (reader.OpenMemory(data, size, kind, readers_) != 0) return nullptr;
  // Lines are read at four bytes a pixel, which the stride test below relies on: a width of 100
  // needs at least 400 bytes.
  if (reader.SetOutputDepth(32) != 0) {
    reader.Close();
    return nullptr;
  }
  const int32_t width = reader.GetWidth(), height = reader.GetHeight(), stride = reader.GetBytesPerLine();
  if (width < 1 || height < 1 || stride < 4 * width) {
    reader.Close();
    return nullptr;
  }
  QonZTccb* image = CreateTccbInDefaultSection(4, kWhite, 4, 0, nullptr);
  if (!image) {
    reader.Close();
    return nullptr;
  }
  QonZBuffer<uint8_t> line(stride, true);
  QonZTccbLineAccess writer;
  int16_t status = line.GetData() ? writer.OpenAt(image, 0, 0, width, 1, true) : int16_t(-1);
  if (status == 0) status = reader.BeginRead();
  // A failed open or BeginRead leaves status nonzero and skips the loop. Unlike LoadJpeg, this
  // path still returns its image after such a stop.
  for (int32_t y = 0; status == 0 && y < height; ++y) {
    int32_t got = 0;
    if (!reader.ReadLines(1, &got, line.GetData()) || got != 1) {
      status = -1;  // the lines written so far stay
      break;
    }
    status = writer.WriteLine(line.GetData());
  }
  writer.Close();
  reader.EndRead();
  reader.Close();
  if (mode) *mode = 0;
  return image;
}
