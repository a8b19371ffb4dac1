// Clipboard text of the window layer: what edits cut, copy and paste.
//
// The store is behind a small interface so a back end can put the system's
// selections behind it; until one is installed the text stays inside the
// process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

class ClipboardStore {
public:
  virtual ~ClipboardStore() = default;
  // UTF-8 text; false when the clipboard could not take it.
  virtual bool SetText(std::string_view text) = 0;
  // The text on the clipboard; none when it holds no text.
  virtual std::optional<std::string> GetText() = 0;
};

// Installs a store for the process (null: the in-process store again); the
// caller keeps it alive while installed.
void SetClipboardStore(ClipboardStore* store);

bool SetClipboardText(std::string_view text);
std::optional<std::string> GetClipboardText();

}  // namespace plat
