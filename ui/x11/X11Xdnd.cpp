// XDND version 5 of the Xlib back end: other programs' drags over our
// windows reach the layer's drop targets (ExternalDragOver and so on), and
// DoDragDrop over another program's window talks XDND to it.
#include "ui/x11/X11Parts.h"

#include "ui/DragImage.h"
#include "ui/KeyState.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace plat {

// Carries drags in both directions over XDND client messages, with the in fields holding a drag
// that arrives and the out fields one that leaves. For an arriving drag, enter builds a View, a
// position is put to the layer and answered with a status, and leave or drop ends it. For a
// leaving drag, ForeignWindowAt has to run first because it picks outTarget_; ForeignDragOver then
// takes the selection and sends enter and positions, and ForeignDragLeave or ForeignDrop finishes.
// HandleEvent must keep receiving events meanwhile, since the target's status releases the next
// position.
constexpr long kXdndVersion = 5;
constexpr auto kStatusWait = std::chrono::milliseconds(2000);
constexpr auto kFinishWait = std::chrono::milliseconds(5000);

// Another program's drag data: its types, read through XdndSelection when
// a target asks (bounded like every selection read).
class X11Xdnd::View : public DataObject {
public:
  // types_ has to stay declared before formats_: the parameter is already moved from when
  // FormatsOf runs, so it reads the member.
  View(X11Selections& s, Atom selection, std::vector<Atom> types)
      : s_(s), selection_(selection), types_(std::move(types)), formats_(s.FormatsOf(types_)) {}
  std::vector<FormatId> Formats() const override { return formats_; }
  bool HasFormat(FormatId f) const override { return std::find(formats_.begin(), formats_.end(), f) != formats_.end(); }
  std::optional<Bytes> GetData(FormatId f) const override {
    if (!HasFormat(f)) return std::nullopt;
    auto it = cache_.find(f);
    // An empty result is cached too, so a format the source fails to deliver is asked for once per
    // drag, not at each call.
    if (it == cache_.end()) it = cache_.emplace(f, s_.ReadFormat(selection_, types_, f, time)).first;
    return it->second;
  }
  // Set from each position and from the drop, so that reads carry the source's own timestamp;
  // CurrentTime holds only until the first position.
  Time time = CurrentTime;

private:
  X11Selections& s_;
  Atom selection_;
  std::vector<Atom> types_;
  std::vector<FormatId> formats_;
  mutable std::map<FormatId, std::optional<Bytes>> cache_;
};

X11Xdnd::X11Xdnd(Display* dpy, ::Window root, X11Selections& selections, X11Backend& backend)
    : dpy_(dpy), root_(root), selections_(selections), backend_(backend) {
  aware_ = selections_.AtomOf("XdndAware");
  enter_ = selections_.AtomOf("XdndEnter");
  position_ = selections_.AtomOf("XdndPosition");
  status_ = selections_.AtomOf("XdndStatus");
  leave_ = selections_.AtomOf("XdndLeave");
  drop_ = selections_.AtomOf("XdndDrop");
  finished_ = selections_.AtomOf("XdndFinished");
  selection_ = selections_.AtomOf("XdndSelection");
  typeList_ = selections_.AtomOf("XdndTypeList");
  copy_ = selections_.AtomOf("XdndActionCopy");
  move_ = selections_.AtomOf("XdndActionMove");
  link_ = selections_.AtomOf("XdndActionLink");
}

X11Xdnd::~X11Xdnd() = default;

void X11Xdnd::MakeAware(::Window x) {
  long v = kXdndVersion;
  XChangeProperty(dpy_, x, aware_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
}

// One action can be named, so move wins over link and link over copy: a mask of copy and move
// gives XdndActionMove. Other bits, such as scrolling, give None.
Atom X11Xdnd::ActionOf(uint32_t effect) const {
  if (effect & kDropEffectMove) return move_;
  if (effect & kDropEffectLink) return link_;
  if (effect & kDropEffectCopy) return copy_;
  return None;
}

uint32_t X11Xdnd::EffectOf(Atom action) const {
  if (action == move_) return kDropEffectMove;
  if (action == link_) return kDropEffectLink;
  if (action == None) return kDropEffectNone;
  return kDropEffectCopy;  // copy, ask, private: copy
}

// With an empty event mask the server delivers to the client that created the window. The flush
// matters because callers may go on to wait for an answer without another request pushing the
// message out.
void X11Xdnd::Send(::Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy_, to, False, NoEventMask, &e);
  XFlush(dpy_);
}

uint32_t X11Xdnd::KeysNow() {
  // The keys as the server has them (a drag of another program carries none).
  ::Window r, c;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask);
  uint32_t k = 0;
  if (mask & Button1Mask) k |= kMkLButton;
  // X counts the middle button as 2 and the right one as 3.
  if (mask & Button3Mask) k |= kMkRButton;
  if (mask & Button2Mask) k |= kMkMButton;
  if (mask & ShiftMask) k |= kMkShift;
  if (mask & ControlMask) k |= kMkControl;
  return k;
}

// True means the message was XDND's, even when it was ignored as stale; false leaves the event to
// other handlers.
bool X11Xdnd::HandleEvent(XEvent& e) {
  if (e.type != ClientMessage) return false;
  const XClientMessageEvent& m = e.xclient;
  Atom t = m.message_type;
  if (t == enter_) {
    // An enter without a leave before it: the layer's old target is told first, while the old view
    // is still there.
    if (inView_) ExternalDragLeave();
    inSource_ = ::Window(m.data.l[0]);
    inWindow_ = m.window;
    std::vector<Atom> types;
    // Bit 0 says the source has more than three types and lists them in a property on its window;
    // otherwise they are in the message itself, with zero in unused slots.
    if (m.data.l[1] & 1) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* raw = nullptr;
      if (XGetWindowProperty(dpy_, inSource_, typeList_, 0, 1024, False, XA_ATOM, &type, &format, &n, &after, &raw) ==
              Success &&
          raw && format == 32) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits.
        auto* atoms = reinterpret_cast<long*>(raw);
        for (unsigned long i = 0; i < n; ++i) types.push_back(Atom(atoms[i]));
      }
      if (raw) XFree(raw);
    } else {
      for (int i = 2; i < 5; ++i)
        if (m.data.l[i]) types.push_back(Atom(m.data.l[i]));
    }
    inView_ = std::make_shared<View>(selections_, selection_, types);
    return true;
  }
  if (t == position_) {
    if (!inView_ || ::Window(m.data.l[0]) != inSource_) return true;
    // Root coordinates share one long, x in the upper half: 19661000 is 300 * 65536 + 200, the
    // point (300, 200).
    inPoint_ = Point{int32_t((m.data.l[2] >> 16) & 0xFFFF), int32_t(m.data.l[2] & 0xFFFF)};
    inView_->time = Time(m.data.l[3]);
    inAllowed_ = EffectOf(Atom(m.data.l[4]));
    // The scroll bit is dropped because an answer of that bit alone would otherwise be non-zero
    // and count as acceptance in the status below.
    inEffect_ = ExternalDragOver(inView_, inPoint_, KeysNow(), inAllowed_) & ~kDropEffectScroll;
    // Accepted or not, and positions wanted everywhere (an empty box).
    Send(inSource_, status_, long(m.window), (inEffect_ ? 1 : 0) | 2, 0, 0, long(ActionOf(inEffect_)));
    return true;
  }
  if (t == leave_) {
    if (inView_) ExternalDragLeave();
    inView_.reset();
    inSource_ = 0;
    return true;
  }
  if (t == drop_) {
    if (!inView_ || ::Window(m.data.l[0]) != inSource_) return true;
    inView_->time = Time(m.data.l[2]);
    ::Window source = inSource_;
    // The data is read inside ExternalDrop, before finished goes out, because the source may give
    // up its data after that. If the last position was refused, the layer gets a leave instead of
    // a drop.
    uint32_t done = inEffect_ ? (ExternalDrop(inPoint_, KeysNow(), inAllowed_) & ~kDropEffectScroll) : kDropEffectNone;
    if (!inEffect_) ExternalDragLeave();
    inView_.reset();
    inSource_ = 0;
    // Sent for a refused drop as well, with success 0 and action None, since the source waits for
    // it.
    Send(source, finished_, long(inWindow_), done ? 1 : 0, long(done ? ActionOf(done) : None), 0, 0);
    return true;
  }
  if (t == status_) {
    // A late status from a window the pointer has left must not change the state of the current
    // target.
    if (::Window(m.data.l[0]) != outTarget_) return true;
    outStatus_ = (m.data.l[1] & 1) ? EffectOf(Atom(m.data.l[4])) : kDropEffectNone;
    outAwaiting_ = false;
    if (outPending_) SendPosition();
    return true;
  }
  if (t == finished_) return true;  // waited for in ForeignDrop
  return false;
}

// Looks at top itself and then up to depth levels below it, stopping at the first window of ours.
bool X11Xdnd::OursUnder(::Window top, Point p, int depth) {
  if (backend_.WindowOfX(top)) return true;
  if (depth == 0) return false;
  // A window manager's frame (and its decorations) holding one of ours:
  // the child under the point first, then every child.
  ::Window child = 0;
  int cx, cy;
  if (XTranslateCoordinates(dpy_, root_, top, p.x, p.y, &cx, &cy, &child) && child && backend_.WindowOfX(child))
    return true;
  ::Window rootRet, parent, *children = nullptr;
  unsigned n = 0;
  bool ours = false;
  if (XQueryTree(dpy_, top, &rootRet, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !ours; ++i) ours = OursUnder(children[i], p, depth - 1);
    if (children) XFree(children);
  }
  return ours;
}

bool X11Xdnd::ForeignWindowAt(Point p) {
  ::Window image = 0;
  if (DragImage* di = DragImage::ActiveImage()) image = backend_.XWindowOf(di->Handle());
  // The top-level window under the point, front first.
  ::Window rootRet, parent, *children = nullptr;
  unsigned n = 0;
  ::Window top = 0;
  if (XQueryTree(dpy_, root_, &rootRet, &parent, &children, &n)) {
    // XQueryTree lists children from back to front, so counting down meets the frontmost first.
    for (unsigned i = n; i-- > 0 && !top;) {
      ::Window w = children[i];
      // The drag image follows the pointer and would hide the window really under it.
      if (w == image || w == selections_.HiddenWindow()) continue;
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy_, w, &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
      if (p.x >= a.x && p.y >= a.y && p.x < a.x + a.width && p.y < a.y + a.height) top = w;
    }
    if (children) XFree(children);
  }
  // Ours, directly or inside a window manager's frame: the direct path.
  bool foreign = top && !OursUnder(top, p, kFrameDepth);
  ::Window target = 0;
  int version = 0;
  if (foreign) {
    // The window itself, or the client inside a window manager's frame.
    ::Window w = top;
    // Goes down through the child under the point, at most four windows counting top, until one
    // carries XdndAware with version 3 or later.
    for (int depth = 0; depth < 4 && w && !target; ++depth) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* raw = nullptr;
      if (XGetWindowProperty(dpy_, w, aware_, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &raw) ==
              Success &&
          raw && count) {
        version = int(*reinterpret_cast<long*>(raw));
        if (version >= 3) target = w;
      }
      if (raw) XFree(raw);
      if (target) break;
      ::Window child = 0;
      int cx, cy;
      if (!XTranslateCoordinates(dpy_, root_, w, p.x, p.y, &cx, &cy, &child)) break;
      w = child;
    }
  }
  // The leave goes to the old target, so it must come before outTarget_ changes.
  if (target != outTarget_ && outTarget_) ForeignDragLeave();
  if (target != outTarget_) {
    outTarget_ = target;
    // Both sides speak the lower version: a target with 4 gives 4, one with 6 gives 5.
    outVersion_ = std::min<int>(version, int(kXdndVersion));
    outEntered_ = false;
    outStatus_ = kDropEffectNone;
  }
  // True also when the other program's window takes no XDND; outTarget_ is then 0 and
  // ForeignDragOver answers with no effect.
  return foreign;
}

void X11Xdnd::SendPosition() {
  if (!outTarget_) return;
  outPending_ = false;
  outAwaiting_ = true;
  Send(outTarget_, position_, long(selections_.HiddenWindow()), 0, long((outPoint_.x << 16) | (outPoint_.y & 0xFFFF)),
       long(outTime_), long(outAction_));
}

uint32_t X11Xdnd::ForeignDragOver(const DataObject& data, Point screen, uint32_t keyState, uint32_t allowed) {
  if (!outTarget_) return kDropEffectNone;
  // The drag is recognised by the address of its data, so the formats are copied and the selection
  // taken once, until DragEnded clears both fields.
  if (outFor_ != &data || !outData_) {
    // Our data goes under XdndSelection for the whole drag.
    auto copy = std::make_shared<DataObject>();
    for (FormatId f : data.Formats())
      if (auto b = data.GetData(f)) copy->SetData(f, std::move(*b));
    outData_ = copy;
    outFor_ = &data;
    outTime_ = selections_.ServerTime();
    selections_.Own(selection_, outData_, outTime_);
  }
  if (!outEntered_) {
    std::vector<Atom> types = selections_.TargetsOf(*outData_);
    types.erase(types.begin(), types.begin() + 3);  // TARGETS, TIMESTAMP, MULTIPLE
    std::vector<long> list(types.begin(), types.end());
    // Written before enter is sent, as the target may read the list as soon as it gets that
    // message.
    XChangeProperty(dpy_, selections_.HiddenWindow(), typeList_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list.data()), int(list.size()));
    long l[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && i < types.size(); ++i) l[i] = long(types[i]);
    // The version sits in the top byte and bit 0 flags a longer list: version 5 with four types
    // gives 0x05000001.
    Send(outTarget_, enter_, long(selections_.HiddenWindow()), (long(outVersion_) << 24) | (types.size() > 3 ? 1 : 0),
         l[0], l[1], l[2]);
    outEntered_ = true;
    outAwaiting_ = false;
  }
  Atom action = ActionOf(DropEffectFromKeys(keyState, allowed));
  // One position is in flight at a time. If the pointer passes (10,10), (11,10) and (12,10) before
  // a status comes, the first is sent, the second is overwritten and the third goes out when the
  // status arrives.
  if (screen.x != outPoint_.x || screen.y != outPoint_.y || action != outAction_ || (!outAwaiting_ && !outPending_)) {
    outPoint_ = screen;
    outAction_ = action;
    if (outAwaiting_) outPending_ = true;
    else SendPosition();
  }
  // The latest answer received, which may belong to an earlier position.
  return outStatus_ & allowed;
}

void X11Xdnd::DragEnded() {
  outData_.reset();
  outFor_ = nullptr;
  outTarget_ = 0;
  selections_.Disown(selection_);
}

// Sends a leave only if enter was sent. outTarget_ stays set; callers replace or clear it.
void X11Xdnd::ForeignDragLeave() {
  if (outTarget_ && outEntered_) Send(outTarget_, leave_, long(selections_.HiddenWindow()), 0, 0, 0, 0);
  outEntered_ = false;
  outAwaiting_ = outPending_ = false;
  outStatus_ = kDropEffectNone;
}

uint32_t X11Xdnd::ForeignDrop(const DataObject& data, Point screen, uint32_t keyState, uint32_t allowed) {
  (void)data, (void)screen, (void)keyState;
  if (!outTarget_ || !outEntered_) return kDropEffectNone;
  // The answer to the last position first. Events are matched while Xlib
  // holds them and handled once it has let go.
  auto statusFromTarget = [&](const XEvent& e) {
    return e.type == ClientMessage && e.xclient.message_type == status_ && ::Window(e.xclient.data.l[0]) == outTarget_;
  };
  auto statusDeadline = std::chrono::steady_clock::now() + kStatusWait;
  XEvent e;
  while ((outAwaiting_ || outPending_) && selections_.WaitFor(statusFromTarget, statusDeadline, &e)) HandleEvent(e);
  // If the wait ran out, the last status received decides.
  if (!(outStatus_ & allowed)) {
    ForeignDragLeave();
    outTarget_ = 0;
    return kDropEffectNone;
  }
  ::Window target = outTarget_;
  Send(target, drop_, long(selections_.HiddenWindow()), 0, long(outTime_), 0, 0);
  uint32_t done = kDropEffectNone;
  auto finishDeadline = std::chrono::steady_clock::now() + kFinishWait;
  auto fromTarget = [&](const XEvent& ev) {
    return ev.type == ClientMessage && (ev.xclient.message_type == status_ || ev.xclient.message_type == finished_) &&
           ::Window(ev.xclient.data.l[0]) == target;
  };
  // The deadline is fixed before the loop, so late statuses do not prolong the wait. On timeout
  // done stays none.
  while (selections_.WaitFor(fromTarget, finishDeadline, &e)) {
    if (e.xclient.message_type == status_) {
      HandleEvent(e);
      continue;
    }
    bool ok = outVersion_ < 5 || (e.xclient.data.l[1] & 1);
    // Before version 5 finished carries no result, so the last status stands in for it.
    done = ok ? (outVersion_ < 5 ? outStatus_ : EffectOf(Atom(e.xclient.data.l[2]))) : kDropEffectNone;
    break;
  }
  // Only now may the selection go: the target reads the data between drop and finished.
  DragEnded();
  outTarget_ = 0;
  outEntered_ = false;
  outStatus_ = kDropEffectNone;
  return done & allowed;
}

}  // namespace plat
