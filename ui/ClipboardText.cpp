// Clipboard text over the clipboard's data objects.
#include "ui/ClipboardText.h"

#include "ui/Clipboard.h"

namespace plat {

bool SetClipboardText(std::string_view text) {
  DataObject data;
  data.SetText(text);
  return SetClipboardObject(data, GetFocus());
}

std::optional<std::string> GetClipboardText() { return GetClipboardObject()->GetText(); }

}  // namespace plat
