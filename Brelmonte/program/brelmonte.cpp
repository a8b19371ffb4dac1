// brelmonte [FILES or FOLDER]: the desktop program. Opens the X display,
// runs the application object and ends with its exit code.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelmonteApp.h"
#include "platform/MessageBox.h"
#include "platform/StopSignals.h"
#include "ui/MessageQueue.h"
#include "ui/ModalMessageBox.h"
#include "ui/Window.h"
#if QON_HAVE_X11_BACKEND
#include "ui/x11/X11Backend.h"
#endif

namespace {

bool g_boxes = true;

// How long the program may take to end as its menu's exit does after a stop
// signal before its work files are removed and it ends by the signal.
constexpr int32_t kStopGraceMs = 5000;
plat::MessageQueue* g_uiQueue = nullptr;
uint32_t g_endRequest = 0;

// On the watch's thread: the user-interface thread ends the run.
void AskToEnd(int) {
  plat::Message m;
  m.message = g_endRequest;
  g_uiQueue->Post(m);
}

// The display is gone (its server ended: a logout): nothing can be shown or
// asked any more, so the program ends as far as its menu's exit can
// without one. Its work files (the tile store's swap files and locks, the
// instance's lock and socket) go; the parameter files it wrote stay as they
// are. It ends at once, without the static destructors, which would
// destroy what the thumbnail workers and the stop watch still use: by the
// stop signal when one came (the watch may have asked for the end
// already), else with 1.
void OnDisplayLost() {
  static const char kText[] = "brelmonte: the connection to the X display was lost\n";
  if (::write(STDERR_FILENO, kText, sizeof kText - 1) < 0) {
    // Nowhere left to say it.
  }
  plat::UnlinkWorkFiles();
  if (const int signal = plat::StopSignalWatch::Received()) plat::EndBySignal(signal);
  ::_exit(1);
}

// Every message also goes to standard error; with BRELMONTE_MESSAGES=stderr
// (runs without a user at the screen) no box is shown and the default
// answer is taken.
int32_t ShowMessage(const plat::MessageBoxRequest& request) {
  std::fprintf(stderr, "brelmonte: %s\n", request.text ? request.text : "");
  if (!g_boxes) return plat::DefaultAnswer(request);
  // A box without a caption of its own carries the program's name.
  plat::MessageBoxRequest titled = request;
  if (!titled.caption || !*titled.caption) titled.caption = CBrelmonteApp::kProductName;
  return plat::RunModalMessageBoxRequest(titled);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f, a quota) fails with EFBIG
  // like a write to a full disk, and the save says so, instead of the
  // program being ended by the signal with the folder's work half done.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGTERM (a session's logout), SIGINT and SIGHUP end the program as its
  // menu's exit does: the work files go, then it ends by the signal.
  g_uiQueue = &plat::MessageQueue::Current();
  g_endRequest = plat::RegisterWindowMessage(CBrelmonteApp::kEndRequestName);
  plat::StopSignalWatch stopWatch;
  stopWatch.Start(&AskToEnd, kStopGraceMs);
  const char* messages = std::getenv("BRELMONTE_MESSAGES");
  g_boxes = !(messages && std::string(messages) == "stderr");
  plat::SetMessageBoxRequestHandler(&ShowMessage);
  std::vector<std::string> args(argv, argv + argc);
#if QON_HAVE_X11_BACKEND
  plat::X11Backend::SetDisplayLostHandler(&OnDisplayLost);
  std::unique_ptr<plat::X11Backend> backend = plat::X11Backend::Open(nullptr);
  if (!backend) {
    std::fprintf(stderr, "brelmonte: cannot open the X display (is DISPLAY set?)\n");
    return 1;
  }
  backend->Install();
#else
  std::fprintf(stderr, "brelmonte: built without a display back end\n");
  return 1;
#endif
  int code = 1;
  {
    CBrelmonteApp app;
    code = app.Main(args);
  }
#if QON_HAVE_X11_BACKEND
  backend->Uninstall();
#endif
  stopWatch.Stop();
  if (const int signal = plat::StopSignalWatch::Received()) plat::EndBySignal(signal);
  return code;
}
