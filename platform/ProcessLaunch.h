// Starting outside programs (the text editor for logs, the web browser for
// help pages): posix_spawnp with an argument list, never through a shell,
// so no outside text is ever parsed as a command.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Starts argv[0] (looked up in PATH) with the arguments, without waiting.
// When reap is set a helper thread collects the child's exit status so that
// no zombie stays; a caller about to end the process passes false. False
// when the program cannot be started.
bool SpawnDetached(const std::vector<std::string>& argv, bool reap = true);

// Opens a file for the user: the desktop's opener ("xdg-open") with the
// path as its one argument, else the editor named by $VISUAL. False when
// neither could be started.
bool OpenWithDesktop(const std::string& path, bool reap = true);

// Starts a program from an argument array prepared beforehand (null
// ended), allocating nothing itself: the form a fault handler may use. The
// child is not reaped. False when it cannot be started.
bool SpawnPrepared(char* const* argv);

}  // namespace plat
