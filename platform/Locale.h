// The process's locale for a user interface: the character type from the
// environment (LANG, LC_ALL, LC_CTYPE), or "C.UTF-8" when the environment
// names none that exists or one that is not UTF-8, since the layer's
// multibyte text is UTF-8; numbers always in the "C" locale ("." as the
// decimal point).
#pragma once

#include <string>

namespace plat {

// Sets LC_CTYPE and LC_NUMERIC as above; answers the LC_CTYPE name in use.
std::string SetUpLocale();

}  // namespace plat
