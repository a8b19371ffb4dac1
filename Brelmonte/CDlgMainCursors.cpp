// The main dialog's cursors from the installation's pictures.
#include "Brelmonte/CDlgMainCursors.h"

#include <map>
#include <mutex>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/drawing/QonZDIB.h"
#include "ui/Bitmap.h"
#include "ui/Icon.h"

namespace cdlgmain {
namespace {

// Turns a cursor id into a shape, either a standard one or a cursor built from a bitmap in the
// installation folder. SetCursorFolder stores the folder and drops the shapes built so far; the
// next lookup of an id outside the standard ones builds the whole table through LoadAll and Load.
// Folder, flag and table share gLock, which those two expect their caller to hold. The fallback of
// an entry takes the place of a picture that cannot be used.
struct Own {
  int32_t id;
  int32_t hotX, hotY;
  plat::CursorShape fallback;
};
// Hot spots of the pictures (make_cursors.py draws them there).
const Own kOwn[] = {
    {144, 16, 16, plat::CursorShape::Hand},   {145, 1, 30, plat::CursorShape::Cross},
    {457, 12, 12, plat::CursorShape::Cross},  {458, 12, 12, plat::CursorShape::Cross},
    {459, 12, 12, plat::CursorShape::Cross},  {460, 16, 16, plat::CursorShape::Hand},
    {461, 16, 16, plat::CursorShape::Hand},   {462, 1, 1, plat::CursorShape::Arrow},
    {463, 16, 16, plat::CursorShape::SizeAll},
};

std::mutex gLock;
std::string gFolder;
bool gLoaded = false;
std::map<int32_t, plat::CursorShape> gMade;

plat::CursorShape Load(const Own& own) {
  std::string path = gFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "res/cursor" + std::to_string(own.id) + ".bmp";
  QonZStorageFile file(path.c_str());
  if (file.Open(QON_FILE_READ) != 0) return own.fallback;
  QonZDIB dib;
  const bool read = dib.ReadBmp(&file) == 0;
  file.Close();
  // The loops and both bitmaps below are fixed at 32 x 32, so a picture of another size is refused
  // instead of scaled.
  if (!read || dib.GetWidth() != 32 || dib.GetHeight() != 32) return own.fallback;
  plat::IconInfo info;
  info.isIcon = false;
  info.hotX = own.hotX;
  info.hotY = own.hotY;
  info.colour = plat::Bitmap::CreateSection(32, 32, 32);
  info.mask = plat::Bitmap::CreateSection(32, 32, 1);
  if (!info.colour || !info.mask) return own.fallback;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      uint32_t v = 0;
      dib.GetPixelColor(x, y, &v);
      // Compares the low 24 bits only, ignoring the top byte. The match is exact: 0xFE00FF is
      // drawn as a colour.
      const bool clear = (v & 0xFFFFFF) == 0xFF00FF;
      info.colour->SetPixel(x, y, clear ? 0 : plat::Rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)));
      // By the usual icon convention, a white mask over black colour leaves the screen showing
      // through, and a black mask draws the colour.
      info.mask->SetPixel(x, y, clear ? 0xFFFFFF : 0);
    }
  auto icon = plat::Icon::Create(info);
  return icon ? plat::CreateCursor(icon) : own.fallback;
}

void LoadAll() {
  if (gLoaded) return;
  // Set even if pictures then fail to load, so a missing file is not tried again at each lookup,
  // only after SetCursorFolder.
  gLoaded = true;
  for (const Own& own : kOwn) gMade[own.id] = gFolder.empty() ? own.fallback : Load(own);
}

}  // namespace

void SetCursorFolder(const std::string& installFolder) {
  std::lock_guard<std::mutex> g(gLock);
  gFolder = installFolder;
  gLoaded = false;
  gMade.clear();
}

plat::CursorShape CursorShapeOf(int32_t id) {
  // Standard ids are answered before the lock is taken and never cause the pictures to be read.
  switch (id) {
    case 32512: return plat::CursorShape::Arrow;
    case 32642: return plat::CursorShape::SizeNWSE;
    case 32643: return plat::CursorShape::SizeNESW;
    case 32644: return plat::CursorShape::SizeWE;
    case 32645: return plat::CursorShape::SizeNS;
    case 32646: return plat::CursorShape::SizeAll;
    default: break;
  }
  std::lock_guard<std::mutex> g(gLock);
  LoadAll();
  auto it = gMade.find(id);
  return it != gMade.end() ? it->second : plat::CursorShape::Arrow;
}

bool HasCursorPicture(int32_t id) {
  const plat::CursorShape s = CursorShapeOf(id);
  // Tells a built cursor from a fallback by its value: built ones start at kCustomCursorFirst. The
  // question itself loads the pictures if that is still to be done.
  return int32_t(s) >= plat::kCustomCursorFirst;
}

}  // namespace cdlgmain
