// The data a folder keeps about its files, beside them: the image
// information ("$ImgInfo.qaf": rotation, corrections, size of each file),
// the album ("$album.qon": rotation, comment, corrections) and the group
// data ("$qonfldr.fld/$qongrp.dat": groups, representatives).
// When frames are copied or moved into another folder, their entries go
// with them: a copy adds them to the target's files (made when absent), a
// move also takes them out of the source's, and only after the target's
// were written, so a fault never loses them.
#pragma once

#include <string>
#include <vector>

// The files (plain names) of one source folder that travel into a target.
struct BrelmonteFolderDataTrip {
  std::string from, to;  // folders, without the trailing "/"
  std::vector<std::string> names;
};

// Whether the target can take the entries the source holds for the names:
// "" when it can (or there is nothing to take), else why not. Nothing is
// changed on disk.
std::string CheckFolderDataTarget(const BrelmonteFolderDataTrip& trip);

// Carries the entries of the names that arrived. "" when all went well,
// else what could not be written (the source's entries are then kept).
std::string CarryFolderData(const BrelmonteFolderDataTrip& trip, bool move);
