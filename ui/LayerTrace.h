// The window layer's trace: one line of text for each event a program's
// trace log should keep (a dialog template control that cannot be placed,
// for one). The layer sits below the trace log, so the program connects
// the two at start-up; without a handler the lines go to standard error.
#pragma once

#include <functional>
#include <string_view>

namespace plat {

using LayerTraceHandler = std::function<void(std::string_view line)>;
// Installs a handler (null: standard error again) and answers the one
// installed before.
LayerTraceHandler SetLayerTraceHandler(LayerTraceHandler handler);
void LayerTrace(std::string_view line);

}  // namespace plat
