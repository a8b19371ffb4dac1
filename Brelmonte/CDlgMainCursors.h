// The main dialog's cursors: the program's own (ids 144, 145 and 457 to
// 463, pictures "res/cursor<id>.bmp" of the installation: 32 x 32, magenta
// transparent) and the standard shapes by their usual ids (32512 arrow,
// 32642 to 32646 the sizing arrows).
#pragma once

#include <cstdint>
#include <string>

#include "ui/Cursor.h"

namespace cdlgmain {

// The installation folder whose res/ folder holds the pictures; the
// pictures are read on first use after it is set.
void SetCursorFolder(const std::string& installFolder);
// The shape of an id: the program's own picture when it could be read, a
// standard shape of the same meaning otherwise.
plat::CursorShape CursorShapeOf(int32_t id);
// Whether the picture of an application cursor id was read.
bool HasCursorPicture(int32_t id);

}  // namespace cdlgmain
