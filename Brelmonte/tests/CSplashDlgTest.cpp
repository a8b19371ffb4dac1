// The splash, headless: the shipped picture shown pixel for pixel (checked
// against the file's own rows), the status line without a picture, and
// the application's wait of 1500 ms that sleeps rather than spins and
// delivers what other threads send meanwhile as it comes.
#include "Brelmonte/CSplashDlg.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "platform/RegistryStore.h"
#include "ui/DrawingTypes.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/WindowMessages.h"

namespace {

// Pixel (x, y) of a 24-bit bottom-up BMP, read from its bytes.
plat::ColorRef BmpPixel(const std::string& bmp, int32_t x, int32_t y) {
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16 |
           uint32_t(uint8_t(bmp[at + 3])) << 24;
  };
  const uint32_t offset = u32(10), w = u32(18), h = u32(22);
  const size_t stride = (w * 3 + 3) / 4 * 4;
  const size_t at = offset + (h - 1 - uint32_t(y)) * stride + uint32_t(x) * 3;
  return plat::Rgb(uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at]));
}

TEST(CSplashDlg, ShowsTheShippedPictureWithTheStatusLineUnderIt) {
  const std::string bmp = apptest::ReadFile(QON_RESOURCES_DIR "/res/splash.bmp");
  ASSERT_GT(bmp.size(), 54u);
  CSplashDlg splash;
  ASSERT_TRUE(splash.Create(QON_RESOURCES_DIR));
  ASSERT_TRUE(splash.HasPicture());
  EXPECT_TRUE(splash.IsTopmost());
  const plat::Rect c = splash.GetClientRect();
  EXPECT_EQ(c.right - c.left, splash.PictureWidth());
  EXPECT_EQ(c.bottom - c.top, splash.PictureHeight() + CSplashDlg::kStatusHeight);
  const plat::Rect w = splash.GetWindowRect();
  EXPECT_NEAR((w.left + w.right) / 2, plat::GetSystemMetrics(plat::kSmCxScreen) / 2, 1);
  EXPECT_NEAR((w.top + w.bottom) / 2, plat::GetSystemMetrics(plat::kSmCyScreen) / 2, 1);
  splash.SetStatusText("初期化を開始します...");
  splash.ShowWindow(plat::kSwShowNoActivate);
  auto image = splash.Compose();
  ASSERT_TRUE(image);
  for (const auto& [x, y] : {std::pair{0, 0}, {17, 5}, {200, 110}, {399, 219}, {123, 200}})
    EXPECT_EQ(image->GetPixel(x, y), BmpPixel(bmp, x, y)) << x << "," << y;
}

TEST(CSplashDlg, WithoutAPictureOnlyTheStatusLineIsDrawn) {
  apptest::Scratch empty;
  CSplashDlg splash;
  ASSERT_TRUE(splash.Create(empty.Path()));
  EXPECT_FALSE(splash.HasPicture());
  splash.SetStatusText("リソースを読み込みます...");
  splash.ShowWindow(plat::kSwShowNoActivate);
  auto image = splash.Compose();
  ASSERT_TRUE(image);
  int32_t ink = 0;
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x) ink += image->GetPixel(x, y) != plat::Rgb(255, 255, 255);
  EXPECT_GT(ink, 20);
}

// Closes at once after start-up, measuring the splash's wait on the
// message clock (the timer the wait itself runs on) and its CPU time.
class WaitingApp : public CBrelmonteApp {
public:
  uint64_t waitedMs = 0;
  int64_t wallMs = 0;
  int64_t cpuUs = 0;
  std::string statusDuringWait;
  bool shownDuringWait = false;
  // With sends set, another thread sends that many messages to the main
  // window one after the other during the wait, as the render thread sends
  // its thumbnails (sentMs is how long they took together), then a quit.
  int32_t sends = 0;
  int64_t sentMs = -1;

protected:
  void WaitWithSplash() override {
    statusDuringWait = Splash() ? Splash()->StatusText() : "";
    shownDuringWait = Splash() && Splash()->IsVisible();
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    const uint64_t c0 = plat::MessageClockNowMs();
    const auto t0 = std::chrono::steady_clock::now();
    std::thread sender;
    if (sends > 0)
      sender = std::thread([this, frame = MainFrame()->Handle(), ui = &plat::MessageQueue::Current()] {
        const auto s0 = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < sends; ++i) {
          // The render thread's own work between two thumbnails.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          plat::SendMessage(frame, plat::kWmNull);
        }
        sentMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s0).count();
        // The program asked to end while the splash still shows.
        ui->PostQuit(0);
      });
    CBrelmonteApp::WaitWithSplash();
    if (sender.joinable()) sender.join();
    waitedMs = plat::MessageClockNowMs() - c0;
    wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    ::getrusage(RUSAGE_THREAD, &after);
    auto us = [](const rusage& r) {
      return int64_t(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    cpuUs = us(after) - us(before);
    if (sends > 0) {
      // The sender's quit is taken out of the queue (what comes before it
      // is delivered): the program closes as in the other runs.
      plat::MessageQueue& queue = plat::MessageQueue::Current();
      for (plat::Message m; queue.Get(&m);) queue.Dispatch(m);
    }
    MainFrame()->PostMessage(plat::kWmClose);
  }
};

// A private data folder and an installation the program finds.
struct Installed {
  apptest::Scratch scratch;
  apptest::EnvScope env;
  plat::RegistryStore registry{""};
  Installed() {
    env.Set("XDG_DATA_HOME", (scratch.Path() + "/data").c_str());
    env.Set("XDG_RUNTIME_DIR", scratch.Folder("run").c_str());
    registry.SetValue(CBrelmonteApp::kInstallKey, CBrelmonteApp::kInstallValue, QON_RESOURCES_DIR);
  }
};

// Held, the wait runs on a message clock that never moves: it can only end
// through the button, at its first look. Not held, it runs on the system's
// clock and ends at the first look at or past 1500 ms; a loaded machine may
// keep the thread from its next look for a while, hence the generous bound
// above.
TEST(CSplashDlg, StaysAtLeast1500MsAfterTheEndOfInitialisationUnlessTheButtonIsHeld) {
  constexpr uint64_t kSchedulerSlackMs = 3000;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held);
    Installed installed;
    plat::ManualClock frozen(1000);
    if (held) plat::SetMessageClock(&frozen);
    plat::SetKeyDown(plat::kVkLButton, held);
    WaitingApp app;
    app.SetRegistryStore(&installed.registry);
    EXPECT_EQ(app.Main({"brelmonte"}), 0);
    plat::SetKeyDown(plat::kVkLButton, false);
    plat::SetMessageClock(nullptr);
    EXPECT_EQ(app.statusDuringWait, "初期化が終了しました");
    EXPECT_TRUE(app.shownDuringWait);
    EXPECT_EQ(app.Splash(), nullptr);
    if (held) {
      EXPECT_EQ(app.waitedMs, 0u);
    } else {
      EXPECT_GE(app.waitedMs, 1500u);
      EXPECT_LT(app.waitedMs, 1500 + kSchedulerSlackMs);
      // Sleeping, not spinning: under a tenth of a core.
      EXPECT_LT(app.cpuUs, app.wallMs * 100) << app.cpuUs << " us of CPU";
      std::printf("splash wait: %llu ms, %lld us of CPU\n", static_cast<unsigned long long>(app.waitedMs),
                  static_cast<long long>(app.cpuUs));
    }
  }
}

// A message sent to the window during the wait is delivered when it comes,
// not at the wait's next look: fifty sends, 2 ms of the sender's own work
// apart, take far less than the fifty looks 10 ms apart that a loop
// sleeping between looks would need (at least 500 ms). A quit that comes
// meanwhile waits for the end of the wait, which still sleeps.
TEST(CSplashDlg, MessagesSentDuringTheWaitAreDeliveredWhenTheyCome) {
  Installed installed;
  WaitingApp app;
  app.sends = 50;
  app.SetRegistryStore(&installed.registry);
  EXPECT_EQ(app.Main({"brelmonte"}), 0);
  EXPECT_GE(app.waitedMs, 1500u);
  ASSERT_GE(app.sentMs, 0);
  std::printf("fifty sends during the splash wait: %lld ms, %lld us of CPU\n", static_cast<long long>(app.sentMs),
              static_cast<long long>(app.cpuUs));
  EXPECT_LT(app.sentMs, 400);
  EXPECT_LT(app.cpuUs, app.wallMs * 100) << app.cpuUs << " us of CPU";
}

}  // namespace
