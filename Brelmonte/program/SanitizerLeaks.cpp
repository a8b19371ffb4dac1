// Sanitizer builds only: the leak checker passes over fontconfig's
// one-time allocations, which live until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:_XimOpenIM\n"; }
