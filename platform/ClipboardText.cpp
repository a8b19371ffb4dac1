// Clipboard text: the in-process store and the installed one.
#include "platform/ClipboardText.h"

#include <atomic>
#include <mutex>

namespace plat {
namespace {

class InProcessStore : public ClipboardStore {
public:
  bool SetText(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mu_);
    text_ = std::string(text);
    return true;
  }
  std::optional<std::string> GetText() override {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }

private:
  std::mutex mu_;
  // Holds no value until the first SetText, so GetText can tell nothing stored from an empty text.
  std::optional<std::string> text_;
};

InProcessStore& Local() {
  // Never deleted, so destructors that run at exit can still use it.
  static auto* s = new InProcessStore;
  return *s;
}
std::atomic<ClipboardStore*> g_store{nullptr};

ClipboardStore& Store() {
  // Looked up on each call, so a switch takes effect at once; text in the previous store is not
  // carried over.
  ClipboardStore* s = g_store.load();
  return s ? *s : Local();
}

}  // namespace

void SetClipboardStore(ClipboardStore* store) { g_store.store(store); }
bool SetClipboardText(std::string_view text) { return Store().SetText(text); }
std::optional<std::string> GetClipboardText() { return Store().GetText(); }

}  // namespace plat
