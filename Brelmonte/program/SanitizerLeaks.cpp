// Sanitizer builds only: the leak checker passes over fontconfig's
// one-time allocations, which live until the process ends, and does not
// list the suppressions it used at the exit (the program's standard error
// stays its own: the desktop tests read it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:_XimOpenIM\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
