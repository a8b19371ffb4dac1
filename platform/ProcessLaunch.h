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

// The program's file as a path to execute: a name with a "/" as it stands,
// else the first executable regular file of that name in PATH; "" when
// there is none. Used to prepare SpawnPrepared's argument arrays.
std::string FindProgram(const char* name);

// Starts a program from an argument array prepared beforehand (null
// ended; argv[0] a path as FindProgram gives it) by fork and execve, using
// only async-signal-safe calls: the form a fault handler may use. The
// child is not reaped. False when it cannot be started (execve's failure
// is reported back to the caller through a close-on-exec pipe).
bool SpawnPrepared(char* const* argv);

}  // namespace plat
