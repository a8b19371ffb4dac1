// brelmonte [FILES or FOLDER]: the desktop program. Opens the X display,
// runs the application object and ends with its exit code.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "Brelmonte/CBrelmonteApp.h"
#if QON_HAVE_X11_BACKEND
#include "platform/x11/X11Backend.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
#if QON_HAVE_X11_BACKEND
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
  return code;
}
