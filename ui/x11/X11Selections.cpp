// Selections of the Xlib back end: our data offered under CLIPBOARD (and
// XdndSelection) with TARGETS, TIMESTAMP, MULTIPLE and INCR, other
// programs' data read with a size and a time limit, and ownership changes
// through XFixes.
#include "ui/x11/X11Parts.h"

#include "platform/CodePage.h"
#include "ui/SelectionData.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace plat {
namespace {

// Offers the program's data to other X clients and fetches theirs, with one hidden window serving
// as owner and as requestor. Outgoing requests arrive in HandleEvent, which has Answer write the
// reply properties straight away or queue a Transfer that later property deletions drive piece by
// piece. Incoming reads go through Read, which asks for a conversion and blocks in WaitFor. That
// wait goes on answering requests made to us, so two programs reading from each other do not
// stall. The timestamp stored with each owned selection decides which requests and loss notices
// still apply to it.
constexpr const char* kMimePrefix = "application/x-brelmonte.";
// Restarted with each piece sent, so it limits how long a requestor may stay silent and not how
// long a whole transfer may take.
constexpr auto kTransferLife = std::chrono::seconds(10);

// Makes a format name fit for use in an atom name: "My Data" becomes "My%20Data". Iterating as
// unsigned char matters, since a UTF-8 byte such as 0xC3 must index the digit table as 12 and 3
// and not as a negative number.
std::string PercentEncode(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Undoes PercentEncode. Run IsHex first: std::stoi throws when the two characters after a '%' do
// not start a hex number.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Tells whether each '%' has two hex digits after it. "a%20" passes, while "a%2" fails because the
// second digit would lie past the end. A string without any '%' passes too.
bool IsHex(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '%' && (i + 2 >= s.size() || !std::isxdigit(uint8_t(s[i + 1])) || !std::isxdigit(uint8_t(s[i + 2]))))
      return false;
  return true;
}

std::string TextOf(const DataObject& data) { return data.GetText().value_or(""); }

// Builds the Unicode text layout: UTF-16 code units, low byte first, closed by a two-byte zero.
// "é" (U+00E9) gives E9 00 00 00, and empty text still gives the two zero bytes.
Bytes Utf16Text(const std::string& utf8) {
  std::u16string w;
  MultiByteToUtf16(kCodePageUtf8, utf8.data(), utf8.size(), w);
  Bytes b;
  for (char16_t c : w) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

X11Selections::X11Selections(Display* dpy, ::Window root) : dpy_(dpy), root_(root) {
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  // An InputOnly window is never drawn but can own selections and hold properties.
  // PropertyChangeMask is essential: ServerTime and the INCR loop in Read both wait for
  // PropertyNotify on this window.
  window_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
  clipboard_ = AtomOf("CLIPBOARD");
  targets_ = AtomOf("TARGETS");
  timestamp_ = AtomOf("TIMESTAMP");
  multiple_ = AtomOf("MULTIPLE");
  incr_ = AtomOf("INCR");
  atomPair_ = AtomOf("ATOM_PAIR");
  utf8_ = AtomOf("UTF8_STRING");
  textPlainUtf8_ = AtomOf("text/plain;charset=utf-8");
  text_ = AtomOf("TEXT");
  uriList_ = AtomOf("text/uri-list");
  copiedFiles_ = AtomOf("x-special/gnome-copied-files");
  // The extended size is 0 when the server lacks big requests, and then the core limit applies.
  long maxRequest = XExtendedMaxRequestSize(dpy_);
  if (!maxRequest) maxRequest = XMaxRequestSize(dpy_);
  // Request sizes count 4-byte units, and 1024 bytes are left for the request's own header. A
  // limit of 65535 units gives 262140 - 1024 = 261116 bytes; larger limits are capped at 256 KiB.
  // Data above this size goes out by INCR.
  chunk_ = std::min<size_t>(size_t(maxRequest) * 4 - 1024, size_t(256) << 10);
  int ev = 0, err = 0;
  if (XFixesQueryExtension(dpy_, &ev, &err)) {
    // Extension events are numbered from a base the server assigns, so the value is known only at
    // run time. fixesEvent_ staying -1 means no XFixes, and HandleEvent then relies on
    // SelectionClear alone.
    fixesEvent_ = ev + XFixesSelectionNotify;
    XFixesSelectSelectionInput(dpy_, window_, clipboard_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
}

X11Selections::~X11Selections() {
  // Destroying the window also makes the server drop any selection it still owns.
  if (window_) XDestroyWindow(dpy_, window_);
}

// Gives the target name of one of the program's own formats, or an empty string when the format
// has no name; callers take that as "cannot be offered or asked for".
std::string X11Selections::MimeOf(FormatId format) const {
  std::string name = ClipboardFormatName(format);
  return name.empty() ? "" : kMimePrefix + PercentEncode(name);
}

// The reverse of MimeOf. Returns 0 for a foreign prefix, an empty remainder, malformed escapes or
// a name that is not registered.
FormatId X11Selections::FormatOfMime(const std::string& name) const {
  if (name.rfind(kMimePrefix, 0) != 0) return 0;
  std::string rest = name.substr(std::strlen(kMimePrefix));
  if (rest.empty() || !IsHex(rest)) return 0;
  // Looked up only: names another program offers never fill the registry
  // (a format no code here registered is one nothing here asks for).
  return FindClipboardFormat(PercentDecode(rest));
}

std::vector<Atom> X11Selections::TargetsOf(const DataObject& data) const {
  std::vector<Atom> out{targets_, timestamp_, multiple_};
  auto add = [&](Atom a) {
    // Several formats can lead to the same targets: data with both kCfText and kCfUnicodeText
    // still lists the four text targets once.
    if (a && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
  };
  for (FormatId f : data.Formats()) {
    if (f == kCfText || f == kCfUnicodeText) {
      add(utf8_);
      add(textPlainUtf8_);
      add(XA_STRING);
      add(text_);
    } else if (f == kCfHDrop) {
      add(uriList_);
      add(copiedFiles_);
    } else {
      std::string mime = MimeOf(f);
      if (!mime.empty()) add(XInternAtom(dpy_, mime.c_str(), False));
    }
  }
  return out;
}

// Converts the data to one target and reports the property type and format to write with it.
// Nothing comes back when the data lacks the matching format or the target is unknown, and the
// requestor is then refused.
std::optional<Bytes> X11Selections::Render(const DataObject& data, Atom target, Atom* type, int* format) const {
  *format = 8;
  *type = target;
  if (target == utf8_ || target == textPlainUtf8_ || target == text_ || target == XA_STRING) {
    if (!data.HasFormat(kCfText) && !data.HasFormat(kCfUnicodeText)) return std::nullopt;
    std::string t = TextOf(data);
    // STRING is Latin-1 by the ICCCM, so the UTF-8 text is re-encoded for it; the other text
    // targets carry UTF-8 unchanged.
    if (target == XA_STRING) return BytesOf(EncodeLatin1(t));
    // TEXT leaves the encoding to the owner, so the reply's type has to name the one actually
    // used.
    if (target == text_) *type = utf8_;
    return BytesOf(t);
  }
  if (target == uriList_ || target == copiedFiles_) {
    auto paths = data.GetFileList();
    if (!paths) return std::nullopt;
    if (target == uriList_) return BytesOf(EncodeUriList(*paths));
    // Without a preferred drop effect the files count as copied. The move bit alone turns the list
    // into a cut, even if other bits are set beside it.
    bool cut = (data.GetPreferredDropEffect().value_or(kDropEffectCopy) & kDropEffectMove) != 0;
    return BytesOf(EncodeCopiedFiles(*paths, cut));
  }
  char* name = XGetAtomName(dpy_, target);
  if (!name) return std::nullopt;
  FormatId f = FormatOfMime(name);
  XFree(name);
  if (!f) return std::nullopt;
  return data.GetData(f);
}

// Maps another program's targets to the layer's formats, keeping the order of the targets and
// dropping duplicates. TEXT alone yields no text format, in line with ReadFormat, which does not
// request it.
std::vector<FormatId> X11Selections::FormatsOf(const std::vector<Atom>& targets) const {
  std::vector<FormatId> out;
  auto add = [&](FormatId f) {
    if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  };
  for (Atom a : targets) {
    if (a == utf8_ || a == textPlainUtf8_ || a == XA_STRING) {
      add(kCfText);
      add(kCfUnicodeText);
    } else if (a == uriList_ || a == copiedFiles_) {
      add(kCfHDrop);
      // Only this target says whether the files were cut or copied, so only it brings the drop
      // effect format along.
      if (a == copiedFiles_) add(RegisterClipboardFormat(kPreferredDropEffectName));
    } else if (a != None) {
      char* name = XGetAtomName(dpy_, a);
      if (name) {
        add(FormatOfMime(name));
        XFree(name);
      }
    }
  }
  return out;
}

Time X11Selections::ServerTime() {
  unsigned char none = 0;
  Atom stamp = AtomOf("QON_TIMESTAMP");
  // Appending zero bytes leaves the property as it was but still makes the server send a
  // PropertyNotify, and that event carries the server's current time.
  XChangeProperty(dpy_, window_, stamp, XA_INTEGER, 8, PropModeAppend, &none, 0);
  XFlush(dpy_);
  XEvent e;
  if (!WaitFor(
          [&](const XEvent& ev) {
            return ev.type == PropertyNotify && ev.xproperty.window == window_ && ev.xproperty.atom == stamp;
          },
          std::chrono::steady_clock::now() + std::chrono::seconds(1), &e))
    return CurrentTime;
  return e.xproperty.time;
}

// Takes a selection and keeps its data for later requests. Null data releases the selection
// instead and counts as success.
bool X11Selections::Own(Atom selection, std::shared_ptr<const DataObject> data, Time time) {
  if (!data) {
    Disown(selection);
    return true;
  }
  // A real time is wanted here, because Answer and the SelectionClear handling compare against the
  // stored value, and TIMESTAMP hands it to other programs. Should ServerTime run out of time,
  // CurrentTime (0) is stored and every request counts as recent enough.
  if (time == CurrentTime) time = ServerTime();
  XSetSelectionOwner(dpy_, selection, window_, time);
  // XSetSelectionOwner reports nothing back, and the server ignores it when the time is older than
  // the last change of owner. Asking for the owner is how a refusal is noticed; data held from an
  // earlier ownership is then dropped as well.
  if (XGetSelectionOwner(dpy_, selection) != window_) {
    owned_.erase(selection);
    return false;
  }
  owned_[selection] = Owned{std::move(data), time};
  XFlush(dpy_);
  return true;
}

void X11Selections::Disown(Atom selection) {
  auto it = owned_.find(selection);
  if (it == owned_.end()) return;
  // Released only while still ours, so that a program which took the selection in the meantime
  // does not lose it.
  if (XGetSelectionOwner(dpy_, selection) == window_) {
    XSetSelectionOwner(dpy_, selection, None, it->second.time);
    // The server's notice of no owner that follows is our own doing.
    if (selection == clipboard_ && fixesEvent_ >= 0) ++clipboardDisowns_;
  }
  owned_.erase(it);
  XFlush(dpy_);
}

// Puts the program's clipboard on CLIPBOARD. The time passed is CurrentTime, which Own replaces
// with one from the server.
bool X11Selections::Publish(std::shared_ptr<const DataObject> data) {
  if (!data || data->Empty()) {
    // Owning an empty clipboard: other programs see no data.
    Disown(clipboard_);
    return true;
  }
  return Own(clipboard_, std::move(data), CurrentTime);
}

bool X11Selections::ForeignOwner() {
  ::Window owner = XGetSelectionOwner(dpy_, clipboard_);
  return owner != None && owner != window_;
}

std::vector<FormatId> X11Selections::ForeignFormats() {
  ::Window owner = XGetSelectionOwner(dpy_, clipboard_);
  if (owner == None || owner == window_) return {};
  // Remembered so that ForeignData can fetch several formats without asking for the targets again.
  // HandleEvent resets cachedOwner_ to 0 on an XFixes notice, which also covers the same window
  // offering new content.
  cachedOwner_ = owner;
  cachedTargets_ = ReadTargets(clipboard_, CurrentTime);
  return FormatsOf(cachedTargets_);
}

std::optional<Bytes> X11Selections::ForeignData(FormatId format) {
  ::Window owner = XGetSelectionOwner(dpy_, clipboard_);
  if (owner == None || owner == window_) return std::nullopt;
  if (owner != cachedOwner_) ForeignFormats();
  return ReadFormat(clipboard_, cachedTargets_, format, CurrentTime);
}

std::vector<Atom> X11Selections::ReadTargets(Atom selection, Time time) {
  Atom type = 0;
  Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetClipboardLimits().timeoutMs);
  auto b = Read(selection, targets_, time, &type, deadline);
  std::vector<Atom> out;
  // Some owners label the list TARGETS rather than ATOM, so both are accepted; any other type
  // gives an empty list.
  if (!b || (type != XA_ATOM && type != targets_)) return out;
  // Format 32 properties come as longs.
  for (size_t i = 0; i + sizeof(long) <= b->size(); i += sizeof(long)) {
    long v;
    std::memcpy(&v, b->data() + i, sizeof v);
    out.push_back(Atom(v));
  }
  return out;
}

// Fetches one format by trying the targets that can supply it. A single deadline, set at the
// start, covers all the attempts together, so falling back to a second target does not extend the
// wait.
std::optional<Bytes> X11Selections::ReadFormat(Atom selection, const std::vector<Atom>& targets, FormatId format,
                                               Time time) {
  auto has = [&](Atom a) { return std::find(targets.begin(), targets.end(), a) != targets.end(); };
  Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetClipboardLimits().timeoutMs);
  Atom type = 0;
  if (format == kCfText || format == kCfUnicodeText) {
    std::optional<std::string> text;
    // Ordered by preference: the two UTF-8 targets come before STRING, which holds Latin-1 only. A
    // failed read moves on to the next target, while the first successful one ends the search.
    for (Atom t : {utf8_, textPlainUtf8_, Atom(XA_STRING)}) {
      if (!has(t)) continue;
      if (auto b = Read(selection, t, time, &type, deadline)) {
        std::string_view raw(reinterpret_cast<const char*>(b->data()), b->size());
        // The type the owner replied with, not the target asked for, selects the decoding, as an
        // owner may answer with a different type.
        text = DecodeSelectionText(raw, type != XA_STRING);
        break;
      }
    }
    if (!text) return std::nullopt;
    if (format == kCfUnicodeText) return Utf16Text(*text);
    Bytes out = BytesOf(*text);
    out.push_back(0);
    return out;
  }
  FormatId preferred = RegisterClipboardFormat(kPreferredDropEffectName);
  if (format == kCfHDrop || format == preferred) {
    std::vector<std::string> paths;
    bool cut = false, ok = false, fromCopied = false;
    // The plain URI list is tried for the files only. It cannot tell cut from copy, so a request
    // for the drop effect goes directly to the copied-files target.
    if (format == kCfHDrop && has(uriList_)) {
      if (auto b = Read(selection, uriList_, time, &type, deadline))
        ok = DecodeUriList(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()), &paths) ==
             UriListStatus::Ok;
    }
    // Also the fallback for files when the URI list is absent, could not be read or did not
    // decode.
    if (!ok && has(copiedFiles_)) {
      if (auto b = Read(selection, copiedFiles_, time, &type, deadline))
        ok = fromCopied = DecodeCopiedFiles(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()),
                                            &paths, &cut) == UriListStatus::Ok;
    }
    if (!ok) return std::nullopt;
    if (format == kCfHDrop) return BuildDropFiles(paths, true);
    if (!fromCopied) return std::nullopt;
    uint32_t e = cut ? kDropEffectMove : kDropEffectCopy;
    // The effect as a 32-bit number, low byte first.
    return Bytes{uint8_t(e), 0, 0, 0};
  }
  std::string mime = MimeOf(format);
  if (mime.empty()) return std::nullopt;
  Atom target = XInternAtom(dpy_, mime.c_str(), False);
  if (!has(target)) return std::nullopt;
  return Read(selection, target, time, &type, deadline);
}

// Polls the connection until a matching event turns up or the deadline passes. The queue is
// searched before the clock is checked, so an event that has already arrived is found even when
// the deadline is over.
bool X11Selections::WaitFor(const std::function<bool(const XEvent&)>& match, Deadline deadline, XEvent* out) {
  for (;;) {
    XEvent e;
    // Requests to us are answered while we wait (another program may ask
    // us first); everything else stays queued for the event loop.
    while (XCheckTypedEvent(dpy_, SelectionRequest, &e)) HandleEvent(e);
    // The predicate runs inside Xlib with the display locked: it only
    // looks at the event; whatever the caller does with it comes after.
    struct Ctx {
      const std::function<bool(const XEvent&)>* match;
    } ctx{&match};
    auto check = [](Display*, XEvent* ev, XPointer arg) -> Bool {
      auto* c = reinterpret_cast<Ctx*>(arg);
      return (*c->match)(*ev) ? True : False;
    };
    if (XCheckIfEvent(dpy_, &e, check, reinterpret_cast<XPointer>(&ctx))) {
      if (out) *out = e;
      return true;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The cast rounds down, so 0.4 ms left would become 0 and poll would not wait at all; adding 1
    // makes it 1 ms.
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    XFlush(dpy_);
    // Sleeps only when Xlib holds no events, since poll sees the socket and not what Xlib has
    // already read from it. Each sleep lasts at most 50 ms before the queue is searched again.
    if (XEventsQueued(dpy_, QueuedAfterFlush) == 0) ::poll(&p, 1, std::min(ms, 50));
    XEventsQueued(dpy_, QueuedAfterReading);
  }
}

// Reads a whole property of the hidden window and deletes it; during INCR that deletion is the
// owner's signal to send the next piece. A property that does not exist is a success with type
// None and no bytes, which Read depends on. Data beyond limit fails, and the property is deleted
// then too.
bool X11Selections::ReadProperty(Atom property, Bytes* out, Atom* type, int* format, size_t limit) {
  long offset = 0;
  out->clear();
  for (;;) {
    Atom t = 0;
    int f = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Deleted by the same request once read whole, so a piece written
    // after this read can never be deleted unread.
    if (XGetWindowProperty(dpy_, window_, property, offset, 1 << 20, True, AnyPropertyType, &t, &f, &n, &after,
                           &data) != Success) {
      return false;
    }
    // The size in our memory, where format 32 items are longs. The offset further down needs the
    // server's size instead: 1 << 20 items of format 32 take 8 MiB here on 64-bit Linux but
    // advance the offset by (1 << 20) * 4 / 4 units.
    size_t unit = f == 32 ? sizeof(long) : size_t(f / 8);
    size_t bytes = size_t(n) * unit;
    bool fits = out->size() + bytes <= limit;
    if (fits && data) out->insert(out->end(), data, data + bytes);
    if (data) XFree(data);
    *type = t;
    *format = f;
    if (!fits) {
      XDeleteProperty(dpy_, window_, property);
      return false;
    }
    if (!after) break;
    // Offsets count 32-bit units of the property's own bytes.
    offset += long(size_t(n) * size_t(f / 8) / 4);
  }
  return true;
}

// Requests one conversion and collects the result, in one piece or by INCR. Nothing is returned on
// refusal, on data over the clipboard limit or when the deadline passes, and the deadline spans
// the entire transfer rather than each piece.
std::optional<Bytes> X11Selections::Read(Atom selection, Atom target, Time time, Atom* type, Deadline deadline) {
  size_t limit = GetClipboardLimits().maxBytes;
  // A property of its own for each read, so the pieces of a transfer we
  // gave up (too big, too slow) can never mix into this one.
  std::string name = "QON_SELECTION_" + std::to_string(readCount_++ % 256);
  transferProp_ = AtomOf(name.c_str());
  XDeleteProperty(dpy_, window_, transferProp_);
  XConvertSelection(dpy_, selection, target, transferProp_, window_, time);
  XFlush(dpy_);
  XEvent notice;
  bool got = WaitFor(
      [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.selection == selection;
      },
      deadline, &notice);
  // A notice without a property is the owner's refusal.
  if (!got || notice.xselection.property == None) return std::nullopt;
  Bytes out;
  int format = 0;
  // For an INCR reply this read also deletes the announcement, which tells the owner to begin
  // sending.
  if (!ReadProperty(transferProp_, &out, type, &format, limit)) return std::nullopt;
  if (*type != incr_) return out;
  // INCR: the size comes first (a lower bound), then the pieces, each
  // after we deleted the one before, and an empty one at the end.
  if (out.size() >= sizeof(long)) {
    long hint;
    std::memcpy(&hint, out.data(), sizeof hint);
    // Gives up before any piece is fetched when even the announced lower bound is too large.
    if (size_t(uint32_t(hint)) > limit) return std::nullopt;
  }
  Bytes all;
  for (;;) {
    bool piece = WaitFor(
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == transferProp_ &&
                 e.xproperty.state == PropertyNewValue;
        },
        deadline);
    if (!piece) return std::nullopt;
    Bytes part;
    // Only the room still left is allowed for each piece, so the total stays within the limit
    // whatever size was announced.
    if (!ReadProperty(transferProp_, &part, type, &format, limit - all.size())) return std::nullopt;
    // A notice of a property already gone (ours deleted) is no piece.
    if (*type == None) continue;
    if (part.empty()) break;
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Writes one target's data into the requestor's property, or starts an INCR transfer for it. False
// means nothing was written, and the caller reports None for that target.
bool X11Selections::PutOnRequestor(::Window requestor, Atom property, Atom target, const DataObject& data) {
  Atom type;
  int format;
  std::vector<long> longs;
  Bytes bytes;
  if (target == targets_) {
    for (Atom a : TargetsOf(data)) longs.push_back(long(a));
    XChangeProperty(dpy_, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(longs.data()), int(longs.size()));
    return true;
  }
  auto r = Render(data, target, &type, &format);
  if (!r) return false;
  if (r->size() > chunk_) {
    // Too big for one request: INCR.
    XSelectInput(dpy_, requestor, PropertyChangeMask);
    long size = long(r->size());
    XChangeProperty(dpy_, requestor, property, incr_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
    Transfer t;
    t.requestor = requestor;
    t.property = property;
    t.type = type;
    t.format = format;
    // The transfer keeps its own bytes, so it can finish even if the selection changes hands
    // halfway.
    t.data = std::move(*r);
    t.expires = std::chrono::steady_clock::now() + kTransferLife;
    transfers_.push_back(std::move(t));
    return true;
  }
  XChangeProperty(dpy_, requestor, property, type, format, PropModeReplace, r->data(), int(r->size()));
  return true;
}

// Handles one SelectionRequest. The property is filled first and the notice sent last, because the
// requestor reads as soon as it is told. A notice goes out in every case, with property None as
// refusal, so the requestor need not wait for its own timeout.
void X11Selections::Answer(const XSelectionRequestEvent& req) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = req.display;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  reply.property = None;
  Atom property = req.property == None ? req.target : req.property;  // obsolete clients
  auto it = owned_.find(req.selection);
  // A request dated before we took the selection was meant for the previous owner and is refused.
  bool inTime = it != owned_.end() && (req.time == CurrentTime || req.time >= it->second.time);
  if (inTime && it->second.data) {
    const DataObject& data = *it->second.data;
    if (req.target == timestamp_) {
      long t = long(it->second.time);
      XChangeProperty(dpy_, req.requestor, property, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&t), 1);
      reply.property = property;
    } else if (req.target == multiple_) {
      // Pairs of (target, property); a pair we cannot fill gets None.
      Atom t = 0;
      int f = 0;
      unsigned long n = 0, after = 0;
      unsigned char* raw = nullptr;
      if (req.property != None &&
          XGetWindowProperty(dpy_, req.requestor, req.property, 0, 1 << 16, False, AnyPropertyType, &t, &f, &n, &after,
                             &raw) == Success &&
          raw && f == 32) {
        // The list arrives as longs and is changed in place: a target that fails has its property
        // set to None. With (A, p1), (B, p2) and B not available, the requestor gets back (A, p1),
        // (B, None). MULTIPLE inside MULTIPLE is refused, which rules out recursion.
        std::vector<long> pairs(reinterpret_cast<long*>(raw), reinterpret_cast<long*>(raw) + n);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
          if (Atom(pairs[i]) == multiple_ || !PutOnRequestor(req.requestor, Atom(pairs[i + 1]), Atom(pairs[i]), data))
            pairs[i + 1] = long(None);
        XChangeProperty(dpy_, req.requestor, req.property, atomPair_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(pairs.data()), int(pairs.size()));
        reply.property = req.property;
      }
      if (raw) XFree(raw);
    } else if (PutOnRequestor(req.requestor, property, req.target, data)) {
      reply.property = property;
    }
  }
  XEvent ev;
  ev.xselection = reply;
  XSendEvent(dpy_, req.requestor, False, NoEventMask, &ev);
  XFlush(dpy_);
}

// Returns true when the event belonged to the selections. A PropertyNotify is claimed only if it
// moved one of our transfers along, so other users of property events still get theirs.
bool X11Selections::HandleEvent(XEvent& e) {
  if (e.type == SelectionRequest) {
    Answer(e.xselectionrequest);
    return true;
  }
  if (e.type == SelectionClear && e.xselectionclear.window == window_) {
    Atom sel = e.xselectionclear.selection;
    auto it = owned_.find(sel);
    // A clear older than our current ownership concerns an earlier one, as when we lost the
    // selection and took it again before the event was read; the new data must stay.
    if (it != owned_.end() && e.xselectionclear.time >= it->second.time) {
      owned_.erase(it);
      // Without XFixes the loss is the only notice of a change.
      if (sel == clipboard_ && fixesEvent_ < 0) ClipboardTakenByOtherProgram();
    }
    return true;
  }
  if (fixesEvent_ >= 0 && e.type == fixesEvent_) {
    auto& n = reinterpret_cast<XFixesSelectionNotifyEvent&>(e);
    // Must come before the general case below, which would report our own release as another
    // program's change. The counter pairs each release made in Disown with one such notice.
    if (n.selection == clipboard_ && n.owner == None && clipboardDisowns_ > 0) {
      // We gave it up (an empty clipboard of ours): nobody took it.
      --clipboardDisowns_;
      cachedOwner_ = 0;
      return true;
    }
    // Notices naming our own window merely echo Own. An owner of None with no release outstanding
    // does count as a change, for instance when the owning program has ended.
    if (n.selection == clipboard_ && n.owner != window_) {
      owned_.erase(clipboard_);
      cachedOwner_ = 0;
      ClipboardTakenByOtherProgram();
    }
    return true;
  }
  // The requestor deletes the property when it has read a piece, which asks for the next one. With
  // a chunk of 262144, 600000 bytes go out as 262144, 262144 and 75712, and the fourth deletion
  // brings the empty piece that marks the end.
  if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
    auto now = std::chrono::steady_clock::now();
    bool ours = false;
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      if (it->requestor == e.xproperty.window && it->property == e.xproperty.atom) {
        ours = true;
        size_t n = std::min(chunk_, it->data.size() - it->offset);
        XChangeProperty(dpy_, it->requestor, it->property, it->type, it->format, PropModeReplace,
                        it->data.data() + it->offset, int(n / size_t(it->format / 8)));
        it->offset += n;
        it->expires = now + kTransferLife;
        // The empty piece that ends it has been written: done.
        if (n == 0) {
          it = transfers_.erase(it);
          continue;
        }
      } else if (now > it->expires) {
        it = transfers_.erase(it);
        continue;
      }
      ++it;
    }
    XFlush(dpy_);
    return ours;
  }
  return false;
}

}  // namespace plat
