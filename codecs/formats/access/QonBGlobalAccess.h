// The process-wide reader, writer and device choosers that the general
// image layer uses when a caller names none. The three defaults are made on
// first use and live until exit.
#pragma once

#include <cstdint>

class QonBGIORAccess;
class QonBGIOWAccess;
class QonBMDeviceAccess;

// A non-null chooser becomes current; null rescans the default and makes it
// current.
void SetGlobalReaderAccess(QonBGIORAccess* chooser);
void SetGlobalWriterAccess(QonBGIOWAccess* chooser);
int16_t SetGlobalDeviceAccess(QonBMDeviceAccess* chooser);
// Installs device, reader and writer choosers once per process (null: the
// default); later calls do nothing. Always 0.
int16_t InitGlobalAccess(QonBGIORAccess* reader, QonBGIOWAccess* writer, QonBMDeviceAccess* device);

// The current choosers (null until installed).
QonBGIORAccess* GetGlobalReaderAccess();
QonBGIOWAccess* GetGlobalWriterAccess();
QonBMDeviceAccess* GetGlobalDeviceAccess();
// The defaults.
QonBGIORAccess* GetDefaultReaderAccess();
QonBGIOWAccess* GetDefaultWriterAccess();
QonBMDeviceAccess* GetDefaultDeviceAccess();
