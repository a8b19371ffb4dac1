// The codec's error objects. Inside the JPEG codec every failure is thrown
// as a QonBHError carrying a kind and a code; the codec's entry points catch
// them and answer a bool or a status, so none leaves the codec.
#pragma once

#include <cstdint>

// Kinds.
constexpr int32_t QON_JPEG_KIND_ERR = 0;      // bad parameters or segments, memory, cancel
constexpr int32_t QON_JPEG_KIND_PROBLEM = 1;  // data the decoder cannot use, end of data
constexpr int32_t QON_JPEG_KIND_MARKER = 2;   // a marker met inside entropy-coded data

// Codes of kind QON_JPEG_KIND_ERR.
constexpr int32_t QON_JPEG_ERR_NULL_IMAGE = 0x1000;
constexpr int32_t QON_JPEG_ERR_FRAME = 0x1001;        // bad frame header values
constexpr int32_t QON_JPEG_ERR_SEGMENT = 0x1002;      // no payload, or a read past it
constexpr int32_t QON_JPEG_ERR_TABLE_INDEX = 0x1003;  // table index above 3
constexpr int32_t QON_JPEG_ERR_TABLE = 0x1004;        // table precision/class/contents unusable
constexpr int32_t QON_JPEG_ERR_MEMORY = 0x1005;
constexpr int32_t QON_JPEG_ERR_CANCELLED = 0x1006;

// Codes of kind QON_JPEG_KIND_PROBLEM.
constexpr int32_t QON_JPEG_PROBLEM_AC_RUN = 0x2000;       // AC run past the last coefficient
constexpr int32_t QON_JPEG_PROBLEM_NO_FRAME = 0x2001;     // scan before any frame header
constexpr int32_t QON_JPEG_PROBLEM_SCAN_COMPS = 0x2002;   // scan neither of all nor of one component
constexpr int32_t QON_JPEG_PROBLEM_SCAN_TABLE = 0x2003;   // scan names an undefined table
constexpr int32_t QON_JPEG_PROBLEM_SCAN_ID = 0x2004;      // scan names an unknown component
constexpr int32_t QON_JPEG_PROBLEM_END = 0x2005;          // end of data
constexpr int32_t QON_JPEG_PROBLEM_WRITE = 0x2006;        // output refused bytes
constexpr int32_t QON_JPEG_PROBLEM_NO_MARKER = 0x2007;    // no marker within 100 bytes

class QonBHError {
public:
  QonBHError(int32_t codeValue, int32_t kindValue) : code(codeValue), kind(kindValue) {}
  virtual ~QonBHError() = default;

  // The marker byte of a marker error, else -1.
  int32_t GetMarker() const { return kind == QON_JPEG_KIND_MARKER ? code : -1; }

  int32_t code;
  int32_t kind;
};

class QonBHJXERR : public QonBHError {
public:
  explicit QonBHJXERR(int32_t codeValue) : QonBHError(codeValue, QON_JPEG_KIND_ERR) {}
};

class QonBHJXPROBLEM : public QonBHError {
public:
  explicit QonBHJXPROBLEM(int32_t codeValue) : QonBHError(codeValue, QON_JPEG_KIND_PROBLEM) {}
};

class QonBHJXMARKER : public QonBHError {
public:
  explicit QonBHJXMARKER(int32_t marker) : QonBHError(marker, QON_JPEG_KIND_MARKER) {}
};

// Throws a plain QonBHError with the error's code and kind, whatever class
// the thrower built: handlers catch QonBHError by reference.
[[noreturn]] void ThrowJpegError(const QonBHError& error);

// Shorthands for the throw sites.
[[noreturn]] inline void ThrowJpegErr(int32_t code) { ThrowJpegError(QonBHJXERR(code)); }
[[noreturn]] inline void ThrowJpegProblem(int32_t code) { ThrowJpegError(QonBHJXPROBLEM(code)); }
[[noreturn]] inline void ThrowJpegMarker(int32_t marker) { ThrowJpegError(QonBHJXMARKER(marker)); }
