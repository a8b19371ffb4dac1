// The slow operations of a record that the render loop and the job threads
// run, reached through one process-wide table so that tests can put slow,
// failing or blocking forms in their place.
#pragma once

#include <cstdint>

class QonGFileData;
class QonZObjRef;
class QonZProgress;
class QonZRect;

struct BrelmonteRecordOps {
  int16_t (*getDisplayBS)(QonGFileData* record, QonZObjRef* out, int32_t level, const QonZRect* target,
                          QonZProgress* progress) = nullptr;
  int16_t (*getScreennail)(QonGFileData* record, QonZObjRef* out, int32_t* selector, bool develop,
                           QonZProgress* progress) = nullptr;
  int16_t (*prepareAutoDevelopParam)(QonGFileData* record, QonZProgress* progress) = nullptr;
};

// The table in force: the record's own operations unless replaced.
BrelmonteRecordOps GetBrelmonteRecordOps();
// Installs a table (null: the record's own again); the previous one.
// Install before any thread runs and restore after the threads end.
BrelmonteRecordOps SetBrelmonteRecordOps(const BrelmonteRecordOps* ops);
