// Pseudo-extensions of the raw kinds.
#include "codecs/raw/host/QonBRawReadTypeDefine.h"

#include <iterator>

namespace {

// Turns the ending of a file name into a raw kind code by a linear scan of a constant table that
// ignores ASCII case. Two rows stand outside the table because only the kReadRaw lookup accepts
// them. The extensions all differ, so a name that kOpenRaw resolves gets the same kind from
// kReadRaw.
struct RawKindPseudoExtension {
  const char* extension;
  int32_t kind;
};

// In table order. ".pentax_raw1" and ".rgb" are known to ReadRawFile only
// and are listed apart below.
constexpr RawKindPseudoExtension kCommonNames[] = {
    {".kodak_raw0", 0},    {".sharp_raw0", 10},       {".nikon_raw0", 20},     {".nef", 22},
    {".fuji_raw0", 30},    {".pef", 42},              {".mamiya_raw0", 50},    {".mamiya_raw1", 51},
    {".mamiya_raw2", 52},  {".mamiya_raw3", 53},      {".olympus_raw0", 60},   {".orf", 61},
    {".kyocera_raw0", 70}, {".kyocera_raw1", 72},     {".kyocera_def_raw1", 73}, {".sanyo_raw0", 80},
    {".cheez_raw0", 90},   {".chinon_raw0", 100},     {".chinon_raw1", 101},   {".panasonic_raw0", 200},
    {".mrw", 210},         {".crw", 220},
};
constexpr RawKindPseudoExtension kPentax1 = {".pentax_raw1", 41};
constexpr RawKindPseudoExtension kRgb = {".rgb", 1000};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Unequal lengths end the comparison here, which keeps b[i] in range below and stops
  // ".pentax_raw" from matching ".pentax_raw1".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

int32_t QonBRawReadTypeDefine::KindFromName(std::string_view name, NameTable table) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kNoKind;
  // The tail keeps its dot, as the table rows do. "shot.crw.bak" yields ".bak" and so kNoKind,
  // although ".crw" stands inside the name.
  const std::string_view tail = name.substr(dot);
  const bool readRaw = table == NameTable::kReadRaw;
  if (readRaw && EqualsIgnoringCase(tail, kRgb.extension)) return kRgb.kind;
  for (const RawKindPseudoExtension& row : kCommonNames) {
    if (EqualsIgnoringCase(tail, row.extension)) return row.kind;
    // ReadRawFile tests ".pentax_raw1" right after ".pef".
    if (readRaw && row.kind == 42 && EqualsIgnoringCase(tail, kPentax1.extension)) return kPentax1.kind;
  }
  return kNoKind;
}
