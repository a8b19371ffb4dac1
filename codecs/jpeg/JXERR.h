// Error objects of the older stand-alone JPEG decoder. Each carries one
// 32-bit code; all three derive from JXBase so a caller may catch them
// together.
//   JXERR     hard error: 0 no SOI, 1 unsupported frame or DIB, 2 bad segment
//             length, 3 table index above 3, 4 bad table class, precision or
//             Huffman code lengths, 5 out of memory, 6 cancelled by Progress
//   JXPROBLEM data problem: 1 scan without frame, 2 scan components neither
//             all nor one, 3 table selector outside the defined tables,
//             4 unknown component, 5 end of data or AC scan while shrinking
//   JXMARKER  unexpected marker in entropy-coded data (code = marker byte)
#pragma once

#include <cstdint>

class JXBase {
public:
  explicit JXBase(int32_t c) : code(c) {}
  virtual ~JXBase() = default;
  int32_t code;
};

class JXERR : public JXBase {
public:
  explicit JXERR(int32_t c) : JXBase(c) {}
};

class JXPROBLEM : public JXBase {
public:
  explicit JXPROBLEM(int32_t c) : JXBase(c) {}
};

class JXMARKER : public JXBase {
public:
  explicit JXMARKER(int32_t c) : JXBase(c) {}
};
