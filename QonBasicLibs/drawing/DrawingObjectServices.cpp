// The creators and calls of drawing-object classes that live above the drawing
// layer.
#include "QonBasicLibs/drawing/DrawingObjectServices.h"

namespace {

// Filled at start-up before other threads make drawing objects.
DrawingObjectServices g_services{};

}  // namespace

void SetDrawingObjectServices(const DrawingObjectServices* services) {
  g_services = services ? *services : DrawingObjectServices{};
}

const DrawingObjectServices& GetDrawingObjectServices() { return g_services; }
