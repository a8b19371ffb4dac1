// A test fixture of the X11 tests: one private Xvfb of width x height for
// the suite, the back end opened on it and installed for each test (the
// test is skipped, saying so, when Xvfb is absent), and a pump that lets
// the server's answers come back as messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/KeyState.h"
#include "platform/MessageQueue.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/tests/XvfbServer.h"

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
    if (server_->Display().empty()) GTEST_SKIP() << "Xvfb is not installed (or did not start): X11 tests skipped";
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

  static inline XvfbServer* server_ = nullptr;
  std::unique_ptr<plat::X11Backend> backend_;
};

}  // namespace plat_test
