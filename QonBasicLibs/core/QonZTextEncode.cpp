// Byte-class tables of the text encoders.
#include "QonBasicLibs/core/QonZTextEncode.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> MakeSjisTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    // Every lead byte may also be a trail byte, so 0x81 gets 3. 0x41 and 0x80 get only kTrail, 2,
    // while 0x20, 0x7F and 0xFD to 0xFF match no range and stay 0.
    bool trail = lead || (b >= 0x40 && b <= 0x7E) || b == 0x80 || (b >= 0xA0 && b <= 0xDF);
    t[b] = static_cast<uint8_t>((lead ? QonZTextEncode::kLead : 0) | (trail ? QonZTextEncode::kTrail : 0));
  }
  return t;
}

// Value-initialised to zeros: in a single-byte set no byte starts or ends a double-byte character.
constexpr std::array<uint8_t, 256> kSingleByteTable{};
constexpr std::array<uint8_t, 256> kSjisTable = MakeSjisTable();

}  // namespace

const uint8_t* QonZTextEncode::GetTable() const { return kSingleByteTable.data(); }

const QonZTextEncode& QonZTextEncode::Instance() {
  static const QonZTextEncode instance;
  return instance;
}

const uint8_t* QonZTextEncode_SJIS::GetTable() const { return kSjisTable.data(); }

const QonZTextEncode_SJIS& QonZTextEncode_SJIS::Instance() {
  static const QonZTextEncode_SJIS instance;
  return instance;
}
