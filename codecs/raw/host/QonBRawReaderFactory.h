// The reader factory of the raw-kind dispatcher: one row per raw kind code
// with the reader class built for it.
//
// The rows of kinds 0, 10 and 20 name no reader class and hold no creator;
// Create then answers null and the dispatcher refuses the kind as one
// without a reader. Every other row holds its reader's creator; tests put
// fakes in (SetCreator) and restore the previous creator afterwards; the
// table is not locked against concurrent changes.
//
// The row of kind 1000 is the RGB reader; its creator also hands the reader
// its fixed size 352 x 287 and the scale 1.0.
#pragma once

#include <cstdint>

class QonBRawReadBase;

class QonBRawReaderFactory {
public:
  using Creator = QonBRawReadBase* (*)();

  struct Row {
    int32_t kind;
    const char* readerClass;  // null: the kind builds no reader
    Creator create;           // null without a reader class
  };

  // A new reader for the kind, or null (no row, no reader class, no creator
  // or no memory).
  static QonBRawReadBase* Create(int32_t kind);
  // Installs the creator of a row and answers the one it replaces; false
  // (nothing changed) for a kind without a reader row.
  static bool SetCreator(int32_t kind, Creator create, Creator* previous = nullptr);
  // The row of the kind, or null.
  static const Row* FindRow(int32_t kind);
  static int32_t GetRowCount();
  static const Row* GetRows();
};
