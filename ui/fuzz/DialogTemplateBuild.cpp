// Random templates through the template builder into headless dialogs:
// control lists of every class (and unknown ones) with any 16-bit
// positions, sizes and styles, created, painted, composed, driven by a few
// dialog keys and destroyed. Nothing may crash or leak; a control that
// cannot be placed is only reported.
//
// Input: 2 bytes dialog width, 2 height (int16, little-endian), 4 style
// bits, then per control: 1 class, 2 id, 4 x 2 position and size, 4 style,
// 1 text length, the text bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/Dialog.h"
#include "ui/KeyState.h"
#include "ui/LayerTrace.h"
#include "ui/MessageQueue.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool Take(void* out, size_t k) {
    if (n < k) return false;
    std::memcpy(out, p, k);
    p += k;
    n -= k;
    return true;
  }
};

const char* const kClasses[] = {"BUTTON", "STATIC",          "EDIT",           "LISTBOX",          "COMBOBOX",
                                "SCROLLBAR", "msctls_updown32", "msctls_progress32", "msctls_trackbar32", "CheckListBox",
                                "NoSuchClass"};

}  // namespace

// fontconfig 2.14 leaks a few hundred bytes once while it parses the
// system's setup; the leak checker passes over that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (plat::SetLayerTraceHandler([](std::string_view) {}), true);
  (void)quiet;
  Reader r{data, size};
  int16_t cx = 0, cy = 0;
  uint32_t style = 0;
  if (!r.Take(&cx, 2) || !r.Take(&cy, 2) || !r.Take(&style, 4)) return 0;
  // Popups only (a child needs a parent); visible or not as the bits say.
  // The dialog stays small so each run is quick (the size limit itself is
  // a unit test); its controls take any 16-bit values.
  style = (style & ~plat::kWsChild) | plat::kWsPopup;
  cx = int16_t(cx % 120);
  cy = int16_t(cy % 90);
  plat::DialogTemplateBuilder b("fuzz", cx, cy, style);
  for (int i = 0; i < 24; ++i) {
    uint8_t cls = 0, len = 0;
    int16_t id = 0, x = 0, y = 0, w = 0, h = 0;
    uint32_t cs = 0;
    if (!r.Take(&cls, 1) || !r.Take(&id, 2) || !r.Take(&x, 2) || !r.Take(&y, 2) || !r.Take(&w, 2) || !r.Take(&h, 2) ||
        !r.Take(&cs, 4) || !r.Take(&len, 1))
      break;
    std::string text(reinterpret_cast<const char*>(r.p), std::min<size_t>(len, r.n));
    r.p += text.size();
    r.n -= text.size();
    // Window-level bits that make no sense for a control are kept out.
    cs &= ~(plat::kWsPopup | plat::kWsCaption);
    b.Control(kClasses[cls % (sizeof kClasses / sizeof *kClasses)], id, text, x, y, w, h, cs | plat::kWsVisible);
  }
  plat::ResetKeyStates();
  {
    plat::Dialog d;
    if (d.CreateFromTemplate(b.Get(), {})) {
      d.ShowWindow(plat::kSwShow);
      auto& q = plat::MessageQueue::Current();
      q.DispatchPending();
      d.Compose();
      for (int32_t vk : {plat::kVkTab, plat::kVkDown, plat::kVkSpace, plat::kVkTab, plat::kVkReturn, plat::kVkEscape}) {
        if (!d.IsAlive()) break;
        plat::InjectKey(vk, true);
        plat::InjectKey(vk, false);
        q.DispatchPending();
      }
      if (d.IsAlive()) d.Compose();
      d.DestroyWindow();
    }
    plat::Message m;
    while (plat::MessageQueue::Current().Peek(&m, {}, 0, 0, plat::kPmRemove)) {
    }
  }
  return 0;
}
