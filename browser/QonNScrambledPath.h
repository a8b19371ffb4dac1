// Names of scrambled image files: an image file name with the additional
// extension "$qons1" (kind 1), compared without regard to case.
#pragma once

#include <cstdint>
#include <string>

// True when the path ends in a scrambled-file extension; kind 1 for
// "$qons1", else 0. The inner name is the path without that extension (and
// its dot), whose own extension tells the image kind.
bool StripScrambledExtension(const std::string& path, int32_t* kind, std::string* innerName);

// The path without its last extension when that is the scrambled-file
// extension (kind 1), else the path unchanged (kind 0).
std::string GetEntryNameOfPath(const std::string& path, int32_t* kind);
