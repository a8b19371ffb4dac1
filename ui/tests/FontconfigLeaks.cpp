// fontconfig 2.14 leaks a few hundred bytes once while it parses the
// system's setup; the leak checker of sanitizer builds is told to pass over
// allocations made inside that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
