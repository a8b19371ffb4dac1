// The tests draw text, so fontconfig parses the system's setup once and
// keeps a few hundred bytes for good; the leak checker of sanitizer builds
// passes over allocations made inside that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
