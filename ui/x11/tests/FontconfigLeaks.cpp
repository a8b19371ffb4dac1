// The tests draw text, so fontconfig parses the system's setup once and
// keeps a few hundred bytes for good; the leak checker of sanitizer builds
// passes over allocations made inside that library only.
//
// libX11 keeps one input-method record of its own (made in _XimOpenIM) once
// an input-method server announced itself to an instantiate callback; every
// method the back end opens is closed (checked), so that record is passed
// over too.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:_XimOpenIM\n"; }
