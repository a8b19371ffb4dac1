// The 48-byte entries of a layer's shared drawing context: a new entry has
// its second half (bytes 24 to 47) zero and its first half untouched; the
// context's array setter copies all 48 bytes of each given entry over it.
#pragma once

#include "QonBasicLibs/drawing/QonZLayer.h"

using QonZSharedContextEntry = QonZLayerSharedContext::Entry;
