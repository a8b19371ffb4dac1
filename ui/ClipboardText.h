// Clipboard text of the window layer: what edits cut, copy and paste, as
// UTF-8 through the clipboard (Clipboard.h), whose back end shares it with
// other programs when one is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Puts UTF-8 text on the clipboard, owned by the focus window; false when
// the clipboard could not take it.
bool SetClipboardText(std::string_view text);
// The text on the clipboard; none when it holds no text.
std::optional<std::string> GetClipboardText();

}  // namespace plat
