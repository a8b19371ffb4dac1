// The process-wide factory of the classic develop pipeline.
#include "codecs/raw/host/QonBRawDevelopPipeline.h"

#include <atomic>

namespace {
// Holds one atomic factory pointer that the installer swaps and the creator calls.
std::atomic<QonBRawDevelopPipelineFactory> gFactory{nullptr};
}  // namespace

QonBRawDevelopPipelineFactory QonBRawInstallDevelopPipelineFactory(QonBRawDevelopPipelineFactory factory) {
  return gFactory.exchange(factory);
}

QonBRawDevelopPipeline* QonBRawCreateDevelopPipeline() {
  // Loaded once, so a concurrent removal cannot null it between test and call.
  const QonBRawDevelopPipelineFactory factory = gFactory.load();
  return factory ? factory() : nullptr;
}
