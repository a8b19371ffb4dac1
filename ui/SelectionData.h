// The texts other programs exchange file lists and text in: text/uri-list
// (RFC 2483: one URI a line, CRLF, "#" lines comments),
// x-special/gnome-copied-files ("copy" or "cut", then one URI a line) and
// the X text types. Decoding is strict: a file list is taken only when
// every URI in it is a file:// URI of a local path (empty host or
// "localhost"), decoded from its percent-escapes into an absolute UTF-8
// path without NUL, control characters or "." / ".." segments; anything
// else refuses the whole list. Nothing decoded here is ever run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class UriListStatus : int16_t {
  Ok = 0,
  Empty = 1,         // no URI at all
  NotFileUri = 2,    // another scheme, or no scheme
  RemoteHost = 3,    // file://host/ of another host
  BadEscape = 4,     // a "%" not followed by two hex digits
  BadPath = 5,       // relative, NUL or control characters, dot segments
  NotUtf8 = 6,       // the decoded bytes are not UTF-8
  TooLong = 7,       // a path over 4096 bytes or over 65536 entries
  BadHeader = 8,     // gnome-copied-files without "copy" or "cut"
};

// Absolute UTF-8 paths as file:// URIs, each line ended by CRLF; bytes
// other than unreserved ones and "/" percent-escaped.
std::string EncodeUriList(const std::vector<std::string>& paths);
UriListStatus DecodeUriList(std::string_view text, std::vector<std::string>* paths);

// "copy" or "cut", "\n", then the URIs one a line ("\n", no last one).
std::string EncodeCopiedFiles(const std::vector<std::string>& paths, bool cut);
UriListStatus DecodeCopiedFiles(std::string_view text, std::vector<std::string>* paths, bool* cut);

// Text of an X selection as UTF-8: utf8 true for UTF8_STRING and
// text/plain;charset=utf-8 (invalid sequences become U+FFFD), false for
// STRING (ISO 8859-1). NUL bytes are dropped.
std::string DecodeSelectionText(std::string_view bytes, bool utf8);
// UTF-8 text as STRING: characters outside ISO 8859-1 become "?".
std::string EncodeLatin1(std::string_view utf8);

}  // namespace plat
