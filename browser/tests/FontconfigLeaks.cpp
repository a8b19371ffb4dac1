// The resizer and edit tests draw text, so fontconfig parses the system's
// setup once and keeps a few hundred bytes for good; the leak checker of
// sanitizer builds passes over allocations made inside that library only,
// and over the one input-method record libX11 keeps once an input-method
// server announced itself (the Xvfb test opens the back end).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:_XimOpenIM\n"; }
