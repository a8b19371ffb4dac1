// Byte classes of a character set as a table of 256 flags: 1 = the byte may
// start a double-byte character, 2 = it may be the second byte of one.
// QonZTextEncode describes a single-byte set, QonZTextEncode_SJIS Shift-JIS.
#pragma once

#include <cstdint>

class QonZTextEncode {
public:
  enum : uint8_t { kLead = 1, kTrail = 2 };

  virtual ~QonZTextEncode() = default;
  // The class's constant table of byte flags, indexed by byte value.
  virtual const uint8_t* GetTable() const;
  virtual int MaxBytesPerChar() const { return 1; }

  // The one process-wide instance.
  static const QonZTextEncode& Instance();
};

class QonZTextEncode_SJIS : public QonZTextEncode {
public:
  const uint8_t* GetTable() const override;
  int MaxBytesPerChar() const override { return 2; }

  static const QonZTextEncode_SJIS& Instance();
};
