// The file list in a test window on a private Xvfb (started with
// -displayfd by the fixture, which stops only that server): import's
// screenshot of the window equals the picture the same list composes on
// the headless back end, by ImageMagick's compare (AE, no differing pixel).
// Skipped, saying so, when Xvfb, cjpeg, import or compare is missing.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "browser/QonNFileList3.h"
#include "browser/tests/FileListTestScene.h"
#include "platform/Font.h"
#include "platform/MessageQueue.h"
#include "platform/tests/TempFolder.h"
#include "platform/x11/tests/XvfbFixture.h"

#ifndef QON_GOLDEN_DIR
#define QON_GOLDEN_DIR QON_BROWSER_SOURCE_DIR "/tests/golden"
#endif
#include "platform/tests/GoldenImage.h"

namespace {

class QonNFileList3X11 : public plat_test::XvfbFixture<800, 600> {};

struct Shown {
  qon_test::ListParent parent;
  QonNFileList3 list;
  bool Make(const std::string& folder) {
    list.desktopFolder = "/nonexistent-desktop";
    list.SetViewMode(5);
    if (!parent.Create(0, "files", plat::kWsVisible, plat::Rect{40, 40, 40 + 640, 40 + 200}, {})) return false;
    if (!list.Create(plat::Rect{0, 0, 640, 200}, parent.Handle())) return false;
    QonNMFolderUpdate d;
    if (!d.SetFromPath(folder)) return false;
    list.ChangeFolder(d);
    return true;
  }
};

TEST_F(QonNFileList3X11, TheScreenshotEqualsTheHeadlessPicture) {
  for (const char* tool : {"import", "compare", "cjpeg"})
    if (plat_test::FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed: X11 file list test skipped";
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  for (int i = 0; i < 3; ++i) {
    const std::string p = dir.File("frame" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(qon_test::MakeJpeg(p, 30 + 10 * i, 20 + 10 * i));
    qon_test::SetTime(p, "2023-04-0" + std::to_string(i + 1) + " 12:00:00");
  }
  std::filesystem::create_directory(dir.File("picked"));
  qon_test::SetTime(dir.File("picked"), "2023-01-01 00:00:00");

  std::shared_ptr<plat::Bitmap> headless;
  backend_->Uninstall();
  {
    Shown h;
    ASSERT_TRUE(h.Make(dir.Path()));
    plat::MessageQueue::Current().DispatchPending();
    h.parent.RecomposeAll();
    headless = h.parent.Compose();
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  ASSERT_TRUE(headless);

  Shown x;
  ASSERT_TRUE(x.Make(dir.Path()));
  for (int i = 0; i < 20; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  x.parent.RecomposeAll();
  x.parent.Compose();
  backend_->Sync();
  const std::string expected = dir.File("headless.png"), shot = dir.File("shot.png");
  ASSERT_TRUE(plat_test::WritePng(expected, headless->Width(), headless->Height(), plat_test::RgbOf(*headless)));
  int status = 0;
  plat_test::RunAndRead({"import", "-display", server_->Display(), "-window", Id(x.parent.Handle()), "-depth", "8",
                         "png24:" + shot},
                        &status);
  ASSERT_EQ(status, 0) << "import failed";
  // compare writes the metric to stderr; 0 differing pixels.
  const std::string ae = qon_test::RunRead("compare -metric AE " + qon_test::Quote(expected) + " " +
                                           qon_test::Quote(shot) + " null: 2>&1");
  EXPECT_EQ(ae, "0") << "compare -metric AE of the screenshot against the headless picture";
  EXPECT_EQ(ScreenshotDifference(x.parent), 0);
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
