// Scrambled fixtures made by the landed scrambled-file transfer, and a
// python3 struct reading of their 256-byte header.
#pragma once

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "codecs/formats/jpeg/tests/JpegTestFiles.h"

namespace qon_test {

// plain scrambled with key into out; true on success.
inline bool ScrambleFile(const std::string& plain, const std::string& out, const std::string& key) {
  QonZScrambleKey k;
  SetHashedName(&k, key.c_str());
  QonZStorageFile source(plain.c_str()), destination(out.c_str());
  if (source.Open(QON_FILE_READ) != 0 || destination.Create(QON_FILE_WRITE) != 0) return false;
  return ConvertScrambledFile(k, &source, &destination, 1, nullptr, nullptr, 0) == 0;
}

// The header as python3 reads it: "magic mode headerSize keyCheck extra exif
// crc", with crc the zlib CRC-32 of the key, or "" when python3 is missing.
inline std::string PythonHeaderFields(const std::string& path, const std::string& key) {
  const std::string script =
      "import struct,sys,zlib\n"
      "h=open(sys.argv[1],'rb').read(256)\n"
      "m=h[:25].decode('ascii','replace')\n"
      "mode,size,check,extra,exif=struct.unpack_from('<5I',h,68)\n"
      "print('%s|%d|%d|%d|%d|%d|%d'%(m,mode,size,check&0xFFFF,extra,exif,zlib.crc32(sys.argv[2].encode())&0xFFFF))\n";
  if (!Sh("command -v python3")) return "";
  return OutputAnyStatus(QON_TEST_PYTHON " -c \"" + script + "\" '" + path + "' '" + key + "'");
}

}  // namespace qon_test
