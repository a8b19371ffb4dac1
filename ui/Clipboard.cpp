// The clipboard: open/empty/set/close, the owner, the viewer chain and the
// listeners, over an installed back end or the in-process data.
#include "ui/Clipboard.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace plat {
namespace {

struct ClipboardState {
  std::mutex mu;
  bool open = false;
  WindowHandle openedBy;
  bool emptied = false;
  std::shared_ptr<DataObject> pending;
  bool weOwn = false;
  WindowHandle owner;
  std::shared_ptr<const DataObject> local;
  WindowHandle viewer;
  std::vector<WindowHandle> listeners;
  ClipboardLimits limits;
  ClipboardBackend* backend = nullptr;
};

ClipboardState& S() {
  static auto* s = new ClipboardState;
  return *s;
}

// Another program's data, read when asked and kept.
class ForeignView : public DataObject {
public:
  explicit ForeignView(ClipboardBackend* backend) : backend_(backend) { formats_ = backend->ForeignFormats(); }
  std::vector<FormatId> Formats() const override { return formats_; }
  bool HasFormat(FormatId f) const override { return std::find(formats_.begin(), formats_.end(), f) != formats_.end(); }
  std::optional<Bytes> GetData(FormatId f) const override {
    if (!HasFormat(f)) return std::nullopt;
    auto it = cache_.find(f);
    if (it == cache_.end()) it = cache_.emplace(f, backend_->ForeignData(f)).first;
    return it->second;
  }

private:
  ClipboardBackend* backend_;
  std::vector<FormatId> formats_;
  mutable std::map<FormatId, std::optional<Bytes>> cache_;
};

// The data readers see now: ours, another program's, or none.
std::shared_ptr<const DataObject> Current() {
  ClipboardState& s = S();
  ClipboardBackend* backend;
  std::shared_ptr<const DataObject> local;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.weOwn) local = s.local;
    backend = s.backend;
  }
  // Another program may have taken it before its notice came in.
  if (backend && backend->ForeignOwner()) return std::make_shared<ForeignView>(backend);
  return local;
}

void SendNotices() {
  ClipboardState& s = S();
  WindowHandle viewer;
  std::vector<WindowHandle> listeners;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    viewer = s.viewer;
    listeners = s.listeners;
  }
  if (viewer) SendMessage(viewer, kWmDrawClipboard, 0, 0);
  for (WindowHandle l : listeners) PostMessage(l, kWmClipboardUpdate, 0, 0);
}

// The owner loses the clipboard (WM_DESTROYCLIPBOARD, sent outside the lock).
WindowHandle DropOwnershipLocked(ClipboardState& s) {
  WindowHandle old = s.weOwn ? s.owner : WindowHandle{};
  s.weOwn = false;
  s.owner = {};
  s.local.reset();
  return old;
}

}  // namespace

bool OpenClipboard(WindowHandle owner) {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.open && s.openedBy != owner) return false;
  s.open = true;
  s.openedBy = owner;
  s.emptied = false;
  s.pending.reset();
  return true;
}

bool EmptyClipboard() {
  ClipboardState& s = S();
  WindowHandle old;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.open) return false;
    old = DropOwnershipLocked(s);
    s.emptied = true;
    s.pending = std::make_shared<DataObject>();
  }
  if (old) SendMessage(old, kWmDestroyClipboard, 0, 0);
  return true;
}

bool SetClipboardData(FormatId format, Bytes data) {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.open || !s.emptied || !format) return false;
  s.pending->SetData(format, std::move(data));
  return true;
}

bool CloseClipboard() {
  ClipboardState& s = S();
  std::shared_ptr<const DataObject> published;
  ClipboardBackend* backend;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.open) return false;
    s.open = false;
    if (!s.emptied) return true;
    s.emptied = false;
    s.weOwn = true;
    s.owner = s.openedBy;
    s.local = std::move(s.pending);
    published = s.local;
    backend = s.backend;
  }
  if (backend) backend->Publish(published);
  SendNotices();
  return true;
}

std::optional<Bytes> GetClipboardData(FormatId format) {
  auto d = Current();
  return d ? d->GetData(format) : std::nullopt;
}

bool IsClipboardFormatAvailable(FormatId format) {
  auto d = Current();
  return d && d->HasFormat(format);
}

std::vector<FormatId> ClipboardFormats() {
  auto d = Current();
  return d ? d->Formats() : std::vector<FormatId>{};
}

WindowHandle GetClipboardOwner() {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.weOwn && s.owner && !IsWindow(s.owner)) return {};
  return s.weOwn ? s.owner : WindowHandle{};
}

bool SetClipboardObject(const DataObject& data, WindowHandle owner) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  for (FormatId f : data.Formats())
    if (auto b = data.GetData(f)) SetClipboardData(f, std::move(*b));
  return CloseClipboard();
}

std::unique_ptr<DataObject> GetClipboardObject() {
  auto d = Current();
  if (!d) return std::make_unique<DataObject>();
  // Another program's: the view Current() built, with the targets it read
  // (one read, so a silent owner costs one time limit).
  if (auto* foreign = dynamic_cast<const ForeignView*>(d.get())) return std::make_unique<ForeignView>(*foreign);
  return std::make_unique<DataObject>(*d);
}

WindowHandle SetClipboardViewer(WindowHandle viewer) {
  ClipboardState& s = S();
  WindowHandle next;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    next = s.viewer;
    s.viewer = viewer;
  }
  if (viewer) SendMessage(viewer, kWmDrawClipboard, 0, 0);
  return next;
}

WindowHandle GetClipboardViewer() {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.viewer;
}

bool ChangeClipboardChain(WindowHandle remove, WindowHandle next) {
  ClipboardState& s = S();
  WindowHandle head;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    head = s.viewer;
    if (head == remove) {
      s.viewer = next;
      return true;
    }
  }
  if (head) SendMessage(head, kWmChangeCbChain, WParam(remove.value), LParam(next.value));
  return true;
}

bool AddClipboardFormatListener(WindowHandle window) {
  if (!IsWindow(window)) return false;
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (std::find(s.listeners.begin(), s.listeners.end(), window) == s.listeners.end()) s.listeners.push_back(window);
  return true;
}

bool RemoveClipboardFormatListener(WindowHandle window) {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = std::find(s.listeners.begin(), s.listeners.end(), window);
  if (it == s.listeners.end()) return false;
  s.listeners.erase(it);
  return true;
}

void SetClipboardLimits(const ClipboardLimits& limits) {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.limits = limits;
}

ClipboardLimits GetClipboardLimits() {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.limits;
}

void SetClipboardBackend(ClipboardBackend* backend) {
  ClipboardState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.backend = backend;
}

void ClipboardTakenByOtherProgram() {
  ClipboardState& s = S();
  WindowHandle old;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    old = DropOwnershipLocked(s);
  }
  if (old) SendMessage(old, kWmDestroyClipboard, 0, 0);
  SendNotices();
}

}  // namespace plat
