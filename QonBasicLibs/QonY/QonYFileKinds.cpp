// Tables of file kinds.
#include "QonBasicLibs/QonY/QonYFileKinds.h"

#include <strings.h>

namespace {

// Maps file extensions to numeric kind codes and back, and codes to display names, all from one
// constant table. Extension lookup and listing read the rows directly, while the display name
// first reduces a detailed code to its base kind and then takes the first row with that code.
// Nothing here is modified after start, so the functions share no changing state and need no call
// order.
struct KindRow {
  int32_t code;
  const char* extension;
  const char* name;
};

// Extensions in their order within each kind; no extension occurs twice.
constexpr KindRow kKinds[] = {
    {100, ".tif", "Tiff Image"},
    {100, ".tiff", "Tiff Image"},
    {101, ".jpg", "Jpeg Image"},
    {101, ".jpeg", "Jpeg Image"},
    {101, ".jpe", "Jpeg Image"},
    {102, ".thm", "Thumbnail Image"},
    {110, ".raw", "Unknown"},
    {120, ".dng", "Digital Negative"},
    {150, ".psd", "Photoshop Document"},
    {202, ".crw", "Canon Raw Image"},
    {204, ".cr2", "Canon Raw Image Vol.2"},
    {212, ".nef", "Nikon Raw Image"},
    {222, ".orf", "Olympus Raw Image"},
    {232, ".mrw", "Minolta Raw Image"},
    {242, ".pef", "Pentax Raw Image"},
    {252, ".raf", "Fuji Raw Image"},
    {272, ".dcr", "Kodak Raw Image"},
    {282, ".mef", "Mamiya Raw Image"},
    {283, ".prv", "Mamiya Raw(PRV) Image"},
    {302, ".erf", "Epson Raw Image"},
    {500, ".mvd", "Unknown"},
    {501, ".mvt", "Unknown"},
    {502, ".mvj", "Unknown"},
    {503, ".mvo", "Unknown"},
    {510, ".mvi", "Unknown"},
};

}  // namespace

int32_t QonYKindOfExtension(const char* extension) {
  if (!extension || !*extension) return 0;
  for (const KindRow& row : kKinds) {
    if (strcasecmp(row.extension, extension) == 0) return row.code;
  }
  return -1;
}

int16_t ListExtensionsOfKind(QonZListTemplate<QonYPathSpecFileKind>& list, int32_t baseKind) {
  list.DeleteAll();
  // The bounds also turn away 500 to 510, which do have rows in the table. A code inside them
  // without a row, such as 203, passes here and gets its -1 from the empty list at the end.
  if (baseKind < 100 || baseKind > 302) return -1;
  for (const KindRow& row : kKinds) {
    if (row.code == baseKind && !list.AddTail(QonYPathSpecFileKind(row.extension))) {
      // A failed append drops the extensions already added, so the caller gets no partial list.
      list.DeleteAll();
      return -10003;
    }
  }
  return list.IsEmpty() ? -1 : 0;
}

int32_t NormalizeFileKind(int32_t code) {
  switch (code) {
    case 100: case 200: case 210: case 220: case 230: case 240:
    case 250: case 260: case 270: case 280: case 300: case 400:
      return 100;
    case 101: case 201: case 211: case 221: case 231: case 241:
    case 251: case 261: case 271: case 281: case 301: case 401:
      return 101;
    case 102: return 102;
    case 110: case 262: case 292: return 110;
    case 120: case 121: return 120;
    case 150: return 150;
    // These codes are their own base kind, so each stays distinct and keeps its own row and name.
    case 202: case 204: case 212: case 222: case 232: case 242:
    case 252: case 272: case 282: case 283: case 302:
      return code;
    default: return -1;
  }
}

QonZStringEx2 GetFileKindDisplayName(int32_t code) {
  // 203 and 312 have no base kind and would end as "Unknown" below, so they are answered before
  // the reduction.
  if (code == 203) return "Canon Raw Tiff Image";
  if (code == 312) return "Panasonic Raw Image";
  // For example 261 reduces to 101 and gives "Jpeg Image"; 500 reduces to -1, which matches no
  // row, and falls through to "Unknown".
  int32_t base = NormalizeFileKind(code);
  for (const KindRow& row : kKinds) {
    if (row.code == base) return row.name;
  }
  return "Unknown";
}
