// Data objects of the window layer: what the clipboard and drag and drop
// carry. A data object holds blocks of bytes by format; formats are the
// standard numbers below or names registered for the process.
//
// Text travels as kCfText: UTF-8 (the layer's multibyte code page) with a
// terminating NUL. A file list travels as kCfHDrop: the dropped-file block
// (a 20-byte header: offset of the names 20, point x and y, non-client
// flag, wide flag; then each full path with a NUL, then one more NUL; the
// names UTF-16LE when the wide flag is 1, else UTF-8). Other programs see
// them as their own types (UTF-8 text, text/uri-list and
// x-special/gnome-copied-files; see the X11 back end), and the "Preferred
// DropEffect" block says whether a copied file list was cut.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using FormatId = uint32_t;
using Bytes = std::vector<uint8_t>;

enum : FormatId {
  kCfText = 1,
  kCfUnicodeText = 13,
  kCfHDrop = 15,
  // RegisterClipboardFormat hands out numbers from here to 0xFFFF.
  kCfRegisteredFirst = 0xC000,
};

// The number of a named format, the same for the same name (compared
// case-insensitively, ASCII) for the life of the process; 0 for an empty
// name or when the numbers ran out.
FormatId RegisterClipboardFormat(std::string_view name);
// The name of a registered format, "" for others.
std::string ClipboardFormatName(FormatId format);
// The number of a name registered already (case-insensitive), else 0; never
// registers (for names other programs offer).
FormatId FindClipboardFormat(std::string_view name);

// The drop effects (the published values) that sources allow and targets
// answer.
enum : uint32_t {
  kDropEffectNone = 0,
  kDropEffectCopy = 1,
  kDropEffectMove = 2,
  kDropEffectLink = 4,
  kDropEffectScroll = 0x80000000u,
};

// The name of the block a cut or copy of files puts beside the list: one
// little-endian 32-bit drop effect (move for a cut, copy for a copy).
inline constexpr std::string_view kPreferredDropEffectName = "Preferred DropEffect";

class DataObject {
public:
  DataObject() = default;
  virtual ~DataObject() = default;
  DataObject(const DataObject&) = default;
  DataObject& operator=(const DataObject&) = default;

  // The formats it holds, in the order they were set (a view of another
  // program's data: the formats it offers).
  virtual std::vector<FormatId> Formats() const;
  virtual bool HasFormat(FormatId format) const;
  // A copy of the block; none when the format is absent or could not be
  // read (a view of another program's data reads it now, bounded in size
  // and time).
  virtual std::optional<Bytes> GetData(FormatId format) const;

  // Puts a block (immediate rendering: the object keeps it), replacing one
  // of the same format.
  void SetData(FormatId format, Bytes data);
  void Clear();
  bool Empty() const { return formats_.empty(); }

  // Conveniences over the formats above.
  void SetText(std::string_view utf8);
  std::optional<std::string> GetText() const;
  // The file list (kCfHDrop, wide names) and, when effect is not none, the
  // "Preferred DropEffect" block.
  void SetFileList(const std::vector<std::string>& paths, uint32_t preferredEffect = kDropEffectNone);
  std::optional<std::vector<std::string>> GetFileList() const;
  // The "Preferred DropEffect" value, none when absent or short.
  std::optional<uint32_t> GetPreferredDropEffect() const;

private:
  std::vector<std::pair<FormatId, Bytes>> formats_;
};

// The dropped-file block of the paths (UTF-8): names UTF-16LE when wide,
// else UTF-8.
Bytes BuildDropFiles(const std::vector<std::string>& paths, bool wide);
// Its paths in UTF-8; false for a block that is short, whose name offset
// lies outside it, whose list has no end, or whose UTF-16 is broken.
bool ParseDropFiles(const uint8_t* data, size_t size, std::vector<std::string>* paths);

}  // namespace plat
