// A test fixture of the X11 tests: one private Xvfb of width x height for
// the suite, the back end opened on it and installed for each test (the
// test is skipped, saying so, when Xvfb is absent), and a pump that lets
// the server's answers come back as messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"
#include "ui/x11/X11Backend.h"
#include "ui/x11/tests/XvfbServer.h"
#include "platform/tests/RequiredTool.h"

namespace plat_test {

template <int Width, int Height>
class XvfbFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new XvfbServer(Width, Height); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_->Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    backend_ = plat::X11Backend::Open(server_->Display().c_str());
    ASSERT_TRUE(backend_) << "cannot open " << server_->Display();
    backend_->Install();
    plat::ResetKeyStates();
  }
  void TearDown() override {
    if (backend_) backend_->Uninstall();
  }
  void Pump() {
    plat::MessageQueue::Current().DispatchPending();
    backend_->Sync();
    backend_->ProcessEvents();
    plat::MessageQueue::Current().DispatchPending();
  }

  // The X id of a window as xprop and import take it.
  std::string Id(plat::WindowHandle h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", backend_->XWindowOf(h));
    return buf;
  }
  // Pixels of the X window that differ from the headless composition
  // (import's screenshot), -1 when import could not read it.
  long ScreenshotDifference(plat::Window& w) {
    auto img = w.Compose();
    backend_->Sync();
    std::string rgb = RunAndRead({"import", "-display", server_->Display(), "-window", Id(w.Handle()), "-depth", "8", "rgb:-"});
    if (!img || rgb.size() != size_t(img->Width()) * size_t(img->Height()) * 3) return -1;
    long differing = 0;
    for (int32_t y = 0; y < img->Height(); ++y)
      for (int32_t x = 0; x < img->Width(); ++x) {
        plat::ColorRef c = img->GetPixel(x, y);
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * size_t(img->Width()) + size_t(x)) * 3;
        differing += p[0] != plat::RedOf(c) || p[1] != plat::GreenOf(c) || p[2] != plat::BlueOf(c);
      }
    return differing;
  }

  static inline XvfbServer* server_ = nullptr;
  std::unique_ptr<plat::X11Backend> backend_;
};

}  // namespace plat_test
