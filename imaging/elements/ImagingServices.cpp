// The imaging library's start-up.
#include "imaging/elements/ImagingServices.h"

#include "imaging/elements/QonFBSImage.h"
#include "imaging/elements/QonXImageElement.h"

namespace {

// Hands the layer image services a factory whose image elements come from one manager, made on
// first use.
QonFImageElement* NewApplicationElement() {
  static QonXImageManager manager;
  return manager.CreateElement();
}

}  // namespace

void QonFInstallImagingServices() { QonFInstallLayerImageServices(NewApplicationElement); }
