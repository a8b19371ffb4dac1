// The two paint callbacks the layer display installs in its painter while it
// composes: the direct one fills a rectangle of a device context with the
// background colour and has every display layer draw into it; the
// off-screen one has the layers draw into the painter's band at a source
// point and copies that region onto the target, through a device-independent
// bitmap when the target has colour management on. Both return 0 (the
// painter then neither fills nor copies again) and read no status.
//
// The context is the layer display as a TccbLayerDisplay pointer.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DrawingTypes.h"

namespace plat {
class DeviceContext;
}

using TccbPaintDirectFn = int16_t (*)(void* context, plat::DeviceContext* dc, const QonZRect& rect,
                                      const plat::ColorRef* colour);
using TccbPaintOffscreenFn = int16_t (*)(void* context, plat::DeviceContext* target, const QonZRect& targetRect,
                                         const QonZPoint& sourcePoint, plat::DeviceContext* source);

// Fills rect with *colour (the device context's background colour when
// colour is null), then every display layer draws over it in order.
int16_t DrawLayersDirect(void* context, plat::DeviceContext* dc, const QonZRect& rect, const plat::ColorRef* colour);
// The display layers draw into source around sourcePoint, and the region of
// targetRect's size at sourcePoint is copied to targetRect's top-left.
int16_t DrawLayersOffscreen(void* context, plat::DeviceContext* target, const QonZRect& targetRect,
                            const QonZPoint& sourcePoint, plat::DeviceContext* source);
