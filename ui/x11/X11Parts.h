// Inside the Xlib back end: the selections (clipboard and drag data, ICCCM
// with TARGETS, MULTIPLE and INCR), XDND and the input method. Only the
// back end's sources include this.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Clipboard.h"
#include "ui/DataObject.h"
#include "ui/DragDrop.h"
#include "ui/x11/X11Backend.h"
// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plat {

using Deadline = std::chrono::steady_clock::time_point;

// Selections owned and read through one hidden window.
class X11Selections : public ClipboardBackend {
public:
  X11Selections(Display* dpy, ::Window root);
  ~X11Selections() override;

  // SelectionRequest, SelectionClear, PropertyNotify of transfers and
  // XFixes notices; false for other events.
  bool HandleEvent(XEvent& e);

  // ClipboardBackend.
  bool Publish(std::shared_ptr<const DataObject> data) override;
  bool ForeignOwner() override;
  std::vector<FormatId> ForeignFormats() override;
  std::optional<Bytes> ForeignData(FormatId format) override;

  // Offers data under a selection (XdndSelection for a drag); false when
  // the server refused.
  bool Own(Atom selection, std::shared_ptr<const DataObject> data, Time time);
  void Disown(Atom selection);
  // A selection's targets and one format of it (bounded by the clipboard
  // limits, from now).
  std::vector<Atom> ReadTargets(Atom selection, Time time);
  std::optional<Bytes> ReadFormat(Atom selection, const std::vector<Atom>& targets, FormatId format, Time time);
  std::vector<FormatId> FormatsOf(const std::vector<Atom>& targets) const;
  // Targets we offer for data (TARGETS, TIMESTAMP, MULTIPLE first).
  std::vector<Atom> TargetsOf(const DataObject& data) const;
  // A server time stamp now (a property change on our window).
  Time ServerTime();

  ::Window HiddenWindow() const { return window_; }
  Atom AtomOf(const char* name) { return XInternAtom(dpy_, name, False); }
  // Waits until match takes an event, which is removed from the queue and
  // put in out (selection requests are handled meanwhile), or the deadline
  // passes. match only looks: it runs inside Xlib, where no Xlib call may be
  // made.
  bool WaitFor(const std::function<bool(const XEvent&)>& match, Deadline deadline, XEvent* out = nullptr);

private:
  struct Transfer {
    ::Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    int format = 8;
    Bytes data;
    size_t offset = 0;
    Deadline expires;
  };
  struct Owned {
    std::shared_ptr<const DataObject> data;
    Time time = 0;
  };
  std::optional<Bytes> Render(const DataObject& data, Atom target, Atom* type, int* format) const;
  std::optional<Bytes> Read(Atom selection, Atom target, Time time, Atom* type, Deadline deadline);
  bool ReadProperty(Atom property, Bytes* out, Atom* type, int* format, size_t limit);
  void Answer(const XSelectionRequestEvent& req);
  bool PutOnRequestor(::Window requestor, Atom property, Atom target, const DataObject& data);
  std::string MimeOf(FormatId format) const;
  FormatId FormatOfMime(const std::string& name) const;

  Display* dpy_;
  ::Window root_;
  ::Window window_ = 0;
  Atom clipboard_, targets_, timestamp_, multiple_, incr_, atomPair_, utf8_, textPlainUtf8_, text_, uriList_,
      copiedFiles_, transferProp_ = 0;
  int fixesEvent_ = -1;
  int clipboardDisowns_ = 0;  // our own releases of CLIPBOARD whose XFixes notice is still to come
  size_t chunk_ = 0;
  uint32_t readCount_ = 0;
  std::map<Atom, Owned> owned_;
  std::vector<Transfer> transfers_;
  ::Window cachedOwner_ = 0;
  std::vector<Atom> cachedTargets_;
};

}  // namespace plat

namespace plat {

// XDND version 5, as target on our managed windows and as source for
// DoDragDrop over other programs' windows. The data of a drag travels
// through the selections (XdndSelection).
class X11Xdnd : public DragDropBackend {
public:
  X11Xdnd(Display* dpy, ::Window root, X11Selections& selections, X11Backend& backend);
  ~X11Xdnd() override;

  // Marks a managed window as a drop target (XdndAware).
  void MakeAware(::Window x);
  // XDND client messages; false for other events.
  bool HandleEvent(XEvent& e);

  // DragDropBackend.
  bool ForeignWindowAt(Point screen) override;
  uint32_t ForeignDragOver(const DataObject& data, Point screen, uint32_t keyState, uint32_t allowed) override;
  void ForeignDragLeave() override;
  uint32_t ForeignDrop(const DataObject& data, Point screen, uint32_t keyState, uint32_t allowed) override;
  void DragEnded() override;

private:
  class View;
  Atom ActionOf(uint32_t effect) const;
  uint32_t EffectOf(Atom action) const;
  void Send(::Window to, Atom type, long l0, long l1, long l2, long l3, long l4);
  void SendPosition();
  uint32_t KeysNow();
  // Whether top is one of our windows, or holds one (a window manager's
  // frame) within depth levels.
  bool OursUnder(::Window top, Point p, int depth);
  static constexpr int kFrameDepth = 3;

  Display* dpy_;
  ::Window root_;
  X11Selections& selections_;
  X11Backend& backend_;
  Atom aware_, enter_, position_, status_, leave_, drop_, finished_, selection_, typeList_, copy_, move_, link_;
  // As target: the drag of another program over one of ours.
  ::Window inSource_ = 0;
  ::Window inWindow_ = 0;
  std::shared_ptr<View> inView_;
  Point inPoint_;
  uint32_t inAllowed_ = 0;
  uint32_t inEffect_ = 0;
  // As source: the foreign window under the pointer.
  ::Window outTarget_ = 0;
  int outVersion_ = 0;
  bool outEntered_ = false;
  bool outAwaiting_ = false;
  bool outPending_ = false;
  uint32_t outStatus_ = 0;
  Point outPoint_;
  Atom outAction_ = 0;
  Time outTime_ = 0;
  std::shared_ptr<const DataObject> outData_;
  const DataObject* outFor_ = nullptr;
};

}  // namespace plat
