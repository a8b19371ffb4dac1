// The window layer's trace line sink.
#include "ui/LayerTrace.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace plat {
namespace {

std::mutex g_mu;
LayerTraceHandler& Handler() {
  static auto* h = new LayerTraceHandler;
  return *h;
}

}  // namespace

LayerTraceHandler SetLayerTraceHandler(LayerTraceHandler handler) {
  std::lock_guard<std::mutex> lock(g_mu);
  LayerTraceHandler old = std::move(Handler());
  Handler() = std::move(handler);
  return old;
}

void LayerTrace(std::string_view line) {
  LayerTraceHandler h;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    h = Handler();
  }
  if (h) h(line);
  else std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

}  // namespace plat
