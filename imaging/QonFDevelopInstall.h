// Start-up of the programs that read raw files through the raw-read host:
// installs the classic develop pipeline as the host's pipeline factory.
#pragma once

#include "codecs/raw/host/QonBRawDevelopPipeline.h"

// Installs QonFDevelopCreatePipeline and answers the factory it replaces.
QonBRawDevelopPipelineFactory QonFDevelopInstallPipelineFactory();
