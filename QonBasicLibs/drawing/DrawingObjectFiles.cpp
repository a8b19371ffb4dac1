// One file into one drawing object.
#include "QonBasicLibs/drawing/DrawingObjectFiles.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "platform/MessageBox.h"

// Makes an empty object through the factory first, then picks by extension how to fill it, and
// deletes it again when filling fails, so a caller gets a filled object or null. Containers go
// through one chunk search in which the object reads itself from the first chunk of its type.
// Plain text is read whole into memory and handed to the text service, metafiles go to the GDI
// services, and other images are decoded into a tile image that the bitmap object then takes over.
const char* const kTextTooLongMessage = "文字数が多すぎるのでメモリが足りません";

namespace {

constexpr int16_t kNoChunk = -10707;
constexpr int32_t kChunkBitmap = 2;
constexpr int32_t kChunkText = 3;
// Texts from files are held in one block with a terminating zero; a text
// object takes no more than a 32-bit length.
constexpr int64_t kTextFileLimit = INT32_MAX - 1;

// Changes only the 26 ASCII capitals, so the result does not depend on the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Reads the object from the first chunk of the type: 0, a container or
// object status, or -10707 when the container holds no such chunk.
int16_t ReadFirstChunkOf(QonZBSBase* object, const char* name, int32_t chunkType, QonZProgress* progress) {
  QonZFileFormat file;
  int16_t st = file.OpenRead(name);
  if (st != 0) return st;
  if (progress) {
    const int64_t size = file.GetFileSize();
    // The total is 32 bits wide: a larger size is held at INT32_MAX and a negative one counts as
    // 0.
    progress->SetTotal(size > INT32_MAX ? INT32_MAX : int32_t(size < 0 ? 0 : size), true);
  }
  // Remains the result when ReadNextChunk stops before a match, whether at the end or on an error.
  st = kNoChunk;
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  while (file.ReadNextChunk(&type, &subtype, &length) == 0) {
    if (type == chunkType) {
      // A failed read ends the search too; a later chunk of the same type is not tried.
      st = object->ReadFrom(&file, 0, 0, false);
      break;
    }
  }
  file.Close();
  return st;
}

// The whole text file as a zero-terminated block cut at its first 0x1A;
// null when the size cannot be read, the file cannot be opened, the block
// cannot be had or the file is not read whole.
char* ReadTextFile(const char* name) {
  struct stat info {};
  if (stat(name, &info) != 0 || info.st_size < 0) return nullptr;
  const int64_t size = int64_t(info.st_size);
  if (size > kTextFileLimit) return nullptr;
  FILE* f = std::fopen(name, "rb");
  if (!f) return nullptr;
  auto* text = new (std::nothrow) char[size_t(size) + 1];
  if (!text) {
    std::fclose(f);
    return nullptr;
  }
  // An empty file reads 0 of 0 bytes, counts as whole and gives an empty string.
  const bool whole = std::fread(text, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  if (!whole) {
    delete[] text;
    return nullptr;
  }
  text[size] = 0;
  // The bytes "ab", 0x1A, "cd" become the text "ab"; the block keeps its full size.
  if (void* mark = std::memchr(text, 0x1A, size_t(size))) *static_cast<char*>(mark) = 0;
  return text;
}

}  // namespace

bool HasExtension(const char* name, const char* ext) {
  if (!name || !ext) return false;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (; *dot && *ext; ++dot, ++ext)
    if (LowerAscii(*dot) != LowerAscii(*ext)) return false;
  // Both strings must end together: against ".qbf", neither ".qb" nor ".qbfx" passes, while
  // "a.b.QBF" does.
  return *dot == 0 && *ext == 0;
}

QonFBSBitmap* LoadBitmapObjectFile(const char* name, uint8_t optimizeMode, uint8_t alpha, int32_t bytesPerPixel,
                                   const void* pattern, int32_t patternLength, uint32_t id, const char* tccbName,
                                   int32_t maxWidth, int32_t maxHeight, QonZProgress* progress, bool loadToMemory) {
  if (!name) return nullptr;
  QonFBSBitmap* object = CreateBSBitmapLayer(nullptr, bytesPerPixel, pattern, patternLength, id, tccbName);
  if (!object) return nullptr;
  int16_t st;
  if (HasExtension(name, ".qbf")) {
    st = ReadFirstChunkOf(object, name, kChunkBitmap, progress);
  } else {
    QonZTccb* tccb = LoadImageFileAsTccb(name, optimizeMode, alpha, bytesPerPixel, pattern, patternLength, id,
                                         tccbName, maxWidth, maxHeight, progress);
    if (!tccb) {
      delete object;
      return nullptr;
    }
    st = object->SetTccb(tccb, -1);
    // A refused image still belongs here, so it is deleted. The object goes at the common status
    // check below, after the three setters have run.
    if (st != 0) tccb->DeleteSelf();
    object->SetTransparent(1);
    object->SetRenderMode(3);
    object->SetName(QonZPathFindFileName(name));
  }
  if (st != 0) {
    delete object;
    return nullptr;
  }
  if (loadToMemory) object->LoadImageToMemory(0);
  return object;
}

QonZBSBase* LoadTextObjectFile(const char* name, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* tccbName) {
  if (!name) return nullptr;
  QonZBSBase* object = CreateBSTextLayer(nullptr, bytesPerPixel, pattern, patternLength, id, tccbName);
  if (!object) return nullptr;
  // Starts as a failure, so an unknown extension, an absent setText entry or an unreadable file
  // ends at the common check without a message.
  int16_t st = -1;
  if (HasExtension(name, ".qtf")) {
    st = ReadFirstChunkOf(object, name, kChunkText, nullptr);
  } else if (HasExtension(name, ".txt")) {
    auto* setText = GetDrawingObjectServices().setText;
    if (char* text = setText ? ReadTextFile(name) : nullptr) {
      st = setText(object, text, 1);
      if (st == 0) {
        object->SetTransparent(1);
        object->SetRenderMode(2);
        object->SetName(QonZPathFindFileName(name));
      } else {
        plat::ShowMessageBox(kTextTooLongMessage, "", plat::MessageIcon::None, plat::kAnswerOk);
      }
      // The block goes right after the call, so setText must not keep the pointer.
      delete[] text;
    }
  }
  if (st != 0) {
    delete object;
    return nullptr;
  }
  return object;
}

QonZBSBase* LoadMetafileObject(const char* name, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* tccbName, int32_t option) {
  if (!name) return nullptr;
  QonZBSBase* object = CreateBSGDILayer(nullptr, bytesPerPixel, pattern, patternLength, id, tccbName);
  if (!object) return nullptr;
  const DrawingObjectServices& s = GetDrawingObjectServices();
  bool loaded = false;
  if (HasExtension(name, ".wmf")) {
    // An absent service entry counts as a failed load, as does any extension other than these two.
    loaded = s.loadWmfFile && s.loadWmfFile(object, name, option);
  } else if (HasExtension(name, ".emf")) {
    loaded = s.loadEmfFile && s.loadEmfFile(object, name);
  }
  if (!loaded) {
    delete object;
    return nullptr;
  }
  object->SetTransparent(1);
  return object;
}
