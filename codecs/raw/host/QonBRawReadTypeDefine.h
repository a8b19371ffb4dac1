// Constants of the raw-kind dispatcher and the table that maps the
// pseudo-extensions at the end of a file name to raw kind codes.
//
// A caller names a raw kind either by number or by a pseudo-extension such as
// ".crw" or ".olympus_raw0"; the comparison ignores ASCII case and looks at
// the text from the last dot of the whole name.
#pragma once

#include <cstdint>
#include <string_view>

class QonBRawReadTypeDefine {
public:
  // No raw kind (no pseudo-extension matched, or the caller gave none).
  static constexpr int32_t kNoKind = -1;
  // ReadRaw for kind -1.
  static constexpr int16_t kStatusNoKind = -10007;
  // General failure of the raw side.
  static constexpr int16_t kStatusFailure = static_cast<int16_t>(0xFFFF);

  // Which operation maps the name: OpenRawFile knows every row but
  // ".pentax_raw1" and ".rgb"; ReadRawFile tests ".rgb" first and also knows
  // ".pentax_raw1".
  enum class NameTable { kOpenRaw, kReadRaw };

  // The kind of the pseudo-extension that ends the name, or kNoKind.
  static int32_t KindFromName(std::string_view name, NameTable table);
};
