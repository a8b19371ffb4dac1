// The clipboard of the window layer, shared with other programs through the
// installed back end (the X11 CLIPBOARD selection), else inside the process.
//
// Writing: OpenClipboard (owner window), EmptyClipboard (the owner becomes
// the clipboard's owner with no data), SetClipboardData for each format,
// CloseClipboard (the data is offered from then on); or SetClipboardObject
// in one call. Reading: GetClipboardData and IsClipboardFormatAvailable, or
// GetClipboardObject for a data object whose blocks are read when asked.
// Reads of another program's data are bounded in size (SetClipboardLimits)
// and time, so a peer that never answers costs at most the time limit.
//
// Notices, on the UI thread: every change (ours or another program's)
// sends WM_DRAWCLIPBOARD to the head of the viewer chain
// (SetClipboardViewer; each viewer passes it on to the next one it was
// given, and WM_CHANGECBCHAIN (removed window, its next) to keep the chain
// when one leaves), and WM_CLIPBOARDUPDATE to each window of
// AddClipboardFormatListener. The owner gets WM_DESTROYCLIPBOARD when its
// data is replaced or another program takes the clipboard.
//
// UI-thread functions: call them on the thread that runs the windows (with
// the X11 back end, the thread that installed it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/DataObject.h"
#include "ui/Window.h"

namespace plat {

// False when the clipboard is open already (by another window of the
// thread; OpenClipboard again by the same owner is allowed).
bool OpenClipboard(WindowHandle owner);
bool CloseClipboard();
// Needs the clipboard open; the opener becomes the owner.
bool EmptyClipboard();
// Needs the clipboard open and emptied by this opener.
bool SetClipboardData(FormatId format, Bytes data);
std::optional<Bytes> GetClipboardData(FormatId format);
bool IsClipboardFormatAvailable(FormatId format);
std::vector<FormatId> ClipboardFormats();
// The window that owns the clipboard; none while another program (or no
// one) owns it.
WindowHandle GetClipboardOwner();

// The whole data object at once (empties, sets, closes); false when the
// clipboard is open.
bool SetClipboardObject(const DataObject& data, WindowHandle owner);
// A view of the clipboard now: its formats; each block read when asked.
std::unique_ptr<DataObject> GetClipboardObject();

// The viewer chain: answers the previous head, which the new viewer passes
// WM_DRAWCLIPBOARD on to; sends WM_DRAWCLIPBOARD to the new head at once.
WindowHandle SetClipboardViewer(WindowHandle viewer);
WindowHandle GetClipboardViewer();
// Sends WM_CHANGECBCHAIN (wParam: remove, lParam: next) to the head; the
// head becomes next when remove was it.
bool ChangeClipboardChain(WindowHandle remove, WindowHandle next);
bool AddClipboardFormatListener(WindowHandle window);
bool RemoveClipboardFormatListener(WindowHandle window);

// Limits of a read of another program's data (defaults: 64 MiB, 3000 ms).
struct ClipboardLimits {
  size_t maxBytes = size_t(64) << 20;
  uint32_t timeoutMs = 3000;
};
void SetClipboardLimits(const ClipboardLimits& limits);
ClipboardLimits GetClipboardLimits();

// --- For back ends --------------------------------------------------------

class ClipboardBackend {
public:
  virtual ~ClipboardBackend() = default;
  // Offers the data to other programs from now on (empty: owns nothing).
  virtual bool Publish(std::shared_ptr<const DataObject> data) = 0;
  // Whether another program owns the clipboard.
  virtual bool ForeignOwner() = 0;
  // Another program's formats and blocks (bounded by the limits).
  virtual std::vector<FormatId> ForeignFormats() = 0;
  virtual std::optional<Bytes> ForeignData(FormatId format) = 0;
};
// Null: inside the process again. The caller keeps it alive.
void SetClipboardBackend(ClipboardBackend* backend);
// The back end saw another program take the clipboard (or drop it):
// the owner loses it, notices go out.
void ClipboardTakenByOtherProgram();

}  // namespace plat
