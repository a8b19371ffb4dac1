// Mix-in bases shared by the MV2 objects (no members of their own).
#pragma once

#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZStorage.h"

class QonZMV2BasicFunctions {};
class QonZMV2TypeDefine {};

// The common bases of the MV2 objects.
class QonZMV2Object : public QonZMV2BasicFunctions,
                      public QonZMV2TypeDefine,
                      public QonZStorageTools,
                      public QonZObjContents {};
