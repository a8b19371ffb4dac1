// Installs the classic develop pipeline for the raw-read host.
#include "imaging/QonFDevelopInstall.h"

#include "imaging/QonFDevelop.h"

QonBRawDevelopPipelineFactory QonFDevelopInstallPipelineFactory() {
  return QonBRawInstallDevelopPipelineFactory(QonFDevelopCreatePipeline);
}
