// What the decoder and encoder registries share: the extensions a codec
// declares with their filter texts, and the ASCII-only extension match.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "codecs/formats/codec/QonBGCodecBase.h"

// The path in ASCII lower case (other bytes as they are).
inline std::string QonBGLowerAscii(const char* path) {
  std::string lower(path);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Whether the lower-cased path ends in the (non-empty) extension.
inline bool QonBGEndsWithExtension(const std::string& lowerPath, const std::string& extension) {
  if (extension.empty() || extension.size() > lowerPath.size()) return false;
  return lowerPath.compare(lowerPath.size() - extension.size(), extension.size(), extension) == 0;
}

// Extension i of a decoder or encoder and its filter text ("ext [*.ext]"
// when the codec gives none); false when the codec has no such extension.
template <class Codec>
bool QonBGReadCodecExtension(Codec* codec, int32_t i, std::string* extension, std::string* filterText) {
  char ext[260] = {};
  if (codec->GetProperty(QON_BG_PROP_EXTENSION, ext, i, 0, -1) != 0) return false;
  ext[sizeof ext - 1] = '\0';
  char filter[2 * sizeof ext + 8] = {};  // room for the fallback text
  if (codec->GetProperty(QON_BG_PROP_FILTER_TEXT, filter, i, 0, -1) != 0)
    std::snprintf(filter, sizeof filter, "%s [*.%s]", ext, ext);
  filter[sizeof filter - 1] = '\0';
  *extension = ext;
  *filterText = filter;
  return true;
}
