// Lock-free root class with a four-character type code (the drawing code's
// area objects derive from it), and the process-wide object hook.
#pragma once

#include <cstdint>

class QonZObject {
public:
  virtual ~QonZObject() = default;
  // The concrete class's own code.
  virtual uint32_t GetClassCode() const = 0;
  // 'ZOBJ' for the base.
  virtual uint32_t GetTypeCode() const { return 0x5A4F424Au; }
  // Makes a new object for a class code; the base makes none.
  virtual QonZObject* CreateObject(uint32_t /*classCode*/) { return nullptr; }
};

// What the installed resolver's CreateObject gives for id; null without one.
QonZObject* QonZCallHook(uint32_t id);
// Installs (or with null removes) the process-wide resolver; not owned.
void QonZInstallCallHook(QonZObject* resolver);
