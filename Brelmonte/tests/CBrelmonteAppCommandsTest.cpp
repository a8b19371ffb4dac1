// The application's commands: Shift chooses the function, the move command
// takes the copy command's state, and the web page opens only http, https
// and file addresses through a fake opener on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

namespace {

class RecordingMain : public BrelmonteMainHeadless {
public:
  std::vector<int32_t> calls;
  int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c) override {
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 0);
    calls.push_back(id);
    return 0;
  }
};

TEST(CBrelmonteAppCommands, ShiftChoosesTheFunctionAndNothingRunsWithoutAMainDialog) {
  struct Case {
    uint32_t id;
    int32_t plain, shifted;
  };
  const Case cases[] = {{32863, 43, 42}, {32783, 43, 42}, {32864, 63, 63}, {32865, 64, 64},
                        {32942, 62, 61}, {32943, 65, 65}, {32944, 66, 66}};
  CBrelmonteApp app;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(app.OnCommand(c.id));  // no main dialog: handled, nothing runs
    RecordingMain main;
    app.SetMainDialog(&main);
    plat::SetKeyDown(plat::kVkShift, false);
    EXPECT_TRUE(app.OnCommand(c.id));
    plat::SetKeyDown(plat::kVkShift, true);
    EXPECT_TRUE(app.OnCommand(c.id));
    plat::SetKeyDown(plat::kVkShift, false);
    EXPECT_EQ(main.calls, (std::vector<int32_t>{c.plain, c.shifted}));
    app.SetMainDialog(nullptr);
  }
  EXPECT_FALSE(app.OnCommand(12345));
}

// An application that records which functions' states its commands ask
// for, with every function enabled but those listed off.
class StateRecordingApp : public CBrelmonteApp {
public:
  mutable std::vector<int32_t> asked;
  std::vector<int32_t> off;

protected:
  bool FunctionEnabled(int32_t function) const override {
    asked.push_back(function);
    return std::find(off.begin(), off.end(), function) == off.end();
  }
};

// Each command is enabled by the state of the function it names: the move
// commands by the copy command's (63), delete by 42, the next frame by 61;
// without a main dialog, or for other ids, nothing is asked.
TEST(CBrelmonteAppCommands, EachCommandTakesTheStateOfItsFunction) {
  struct Case {
    uint32_t id;
    int32_t stateOf;
  };
  const Case cases[] = {{32863, 42}, {32783, 42}, {32864, 63}, {32781, 63}, {32865, 63},
                        {32782, 63}, {32942, 61}, {32943, 65}, {32944, 66}};
  StateRecordingApp app;
  EXPECT_FALSE(app.IsCommandEnabled(32865));  // no main dialog
  EXPECT_TRUE(app.asked.empty());
  RecordingMain main;
  app.SetMainDialog(&main);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    app.asked.clear();
    app.off.clear();
    EXPECT_TRUE(app.IsCommandEnabled(c.id));
    EXPECT_EQ(app.asked, std::vector<int32_t>{c.stateOf});
    app.off = {c.stateOf};
    EXPECT_FALSE(app.IsCommandEnabled(c.id));
  }
  // Switching off the move function's own state leaves the move command on.
  app.off = {64};
  EXPECT_TRUE(app.IsCommandEnabled(32865));
  app.asked.clear();
  EXPECT_FALSE(app.IsCommandEnabled(12345));
  EXPECT_TRUE(app.asked.empty());
  app.SetMainDialog(nullptr);
}

TEST(CBrelmonteAppCommands, WebAddressOpensOnlyWithAnAllowedSchemeAsOneArgument) {
  apptest::Scratch scratch;
  apptest::EnvScope env;
  const std::string bin = scratch.Folder("bin");
  const std::string marker = scratch.Path() + "/args";
  ASSERT_TRUE(apptest::WriteFile(bin + "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + marker + "'\n"));
  ASSERT_EQ(::chmod((bin + "xdg-open").c_str(), 0755), 0);
  env.Set("PATH", (bin + ":/usr/bin:/bin").c_str());
  struct Case {
    const char* address;
    bool opens;
  };
  const Case cases[] = {{"javascript:x", false}, {"-x", false},         {"", false},
                        {"ftp://host/", false},  {"https://", false},   {"https://example.org/a b", true},
                        {"http://h/", true},     {"file:///tmp/x", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ::unlink(marker.c_str());
    EXPECT_EQ(CBrelmonteApp::OpenWebAddress(c.address), c.opens);
    std::string got;
    for (int i = 0; i < 200 && c.opens && got.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      got = apptest::ReadFile(marker);
    }
    if (c.opens)
      EXPECT_EQ(got, std::string("1|") + c.address + "|");
    else
      EXPECT_FALSE(std::filesystem::exists(marker));
  }
}

}  // namespace
