// Physical memory figures of the machine, from the kernel.
#pragma once

#include <cstdint>

namespace plat {

// Installed physical memory in bytes (never 0).
uint64_t TotalPhysicalMemory();
// Memory the kernel could hand out now without swapping ("MemAvailable"),
// in bytes; the free page count when the kernel gives no such line.
uint64_t AvailablePhysicalMemory();

// Reads the figure of one "Name:  value kB" line from a meminfo-format text.
// False when the line is missing or malformed.
bool ParseMeminfoValue(const char* text, const char* name, uint64_t* bytes);

}  // namespace plat
