// The kind table of the reader factory.
#include "codecs/raw/host/QonBRawReaderFactory.h"

#include <iterator>

#include "codecs/raw/host/QonBRawReadBase.h"
#include "codecs/raw/readers/QonBRawReadCanonCRW.h"
#include "codecs/raw/readers/QonBRawReadFixedLayout.h"
#include "codecs/raw/readers/QonBRawReadMamiya1.h"
#include "codecs/raw/readers/QonBRawReadMamiyaCrop.h"
#include "codecs/raw/readers/QonBRawReadMinoltaMRW.h"
#include "codecs/raw/readers/QonBRawReadNikonNEF.h"
#include "codecs/raw/readers/QonBRawReadOlympusORF.h"
#include "codecs/raw/readers/QonBRawReadPentax.h"
#include "codecs/raw/readers/QonBRawReadPentax1.h"
#include "codecs/raw/readers/QonBRawReadPentaxPEF.h"
#include "codecs/raw/readers/QonBRawReadRGB.h"

namespace {

// Every raw kind code the dispatcher knows, with its reader class and its
// creator.
QonBRawReaderFactory::Row gRows[] = {
    {0, nullptr, nullptr},
    {10, nullptr, nullptr},
    {20, nullptr, nullptr},
    {21, "QonBRawReadNikonD1", CreateQonBRawReadNikonD1},
    {22, "QonBRawReadNikonNEF", CreateQonBRawReadNikonNEF},
    {30, "QonBRawReadFuji", CreateQonBRawReadFuji},
    {40, "QonBRawReadPentax", CreateQonBRawReadPentax},
    {41, "QonBRawReadPentax1", CreateQonBRawReadPentax1},
    {42, "QonBRawReadPentaxPEF", CreateQonBRawReadPentaxPEF},
    {50, "QonBRawReadMamiya", CreateQonBRawReadMamiya},
    {51, "QonBRawReadMamiya1", CreateQonBRawReadMamiya1},
    {52, "QonBRawReadMamiya2", CreateQonBRawReadMamiya2},
    {53, "QonBRawReadMamiya3", CreateQonBRawReadMamiya3},
    {60, "QonBRawReadOlympus", CreateQonBRawReadOlympus},
    {61, "QonBRawReadOlympusORF", CreateQonBRawReadOlympusORF},
    {70, "QonBRawReadKyocera", CreateQonBRawReadKyocera},
    {72, "QonBRawReadKyocera16", CreateQonBRawReadKyocera16},
    {73, "QonBRawReadKyocera16", CreateQonBRawReadKyocera16},
    {74, "QonBRawReadKyocera", CreateQonBRawReadKyocera},
    {80, "QonBRawReadSanyo", CreateQonBRawReadSanyo},
    {90, "QonBRawReadCheez", CreateQonBRawReadCheez},
    {100, "QonBRawReadChinon", CreateQonBRawReadChinon},
    {101, "QonBRawReadChinon", CreateQonBRawReadChinon},
    {200, "QonBRawReadPanasonic0", CreateQonBRawReadPanasonic0},
    {210, "QonBRawReadMinoltaMRW", CreateQonBRawReadMinoltaMRW},
    {220, "QonBRawReadCanonCRW", CreateQonBRawReadCanonCRW},
    {1000, "QonBRawReadRGB", CreateQonBRawReadRGB},
};

// Hands out a pointer into gRows itself, so a write through it changes what later Create calls do.
// The kinds in the table are unique, so the first match is the only one; a new row must keep that,
// or it would be hidden behind the earlier one.
QonBRawReaderFactory::Row* FindMutable(int32_t kind) {
  for (QonBRawReaderFactory::Row& row : gRows)
    if (row.kind == kind) return &row;
  return nullptr;
}

}  // namespace

QonBRawReadBase* QonBRawReaderFactory::Create(int32_t kind) {
  const Row* row = FindRow(kind);
  // The creator is tested apart from the class name because SetCreator can store null in a row
  // that has a reader class.
  if (!row || !row->readerClass || !row->create) return nullptr;
  return row->create();
}

// On false, *previous stays as the caller left it. To undo a replacement, pass the saved creator
// back for the same kind.
bool QonBRawReaderFactory::SetCreator(int32_t kind, Creator create, Creator* previous) {
  Row* row = FindMutable(kind);
  // A row without a class name cannot be given a creator, so kinds 0, 10 and 20 stay without a
  // reader even for tests.
  if (!row || !row->readerClass) return false;
  // The old creator must be read out before the next line overwrites it.
  if (previous) *previous = row->create;
  row->create = create;
  return true;
}

// The row is the live one, not a copy: a pointer kept by the caller shows the creator that a later
// SetCreator installs.
const QonBRawReaderFactory::Row* QonBRawReaderFactory::FindRow(int32_t kind) { return FindMutable(kind); }

// Bounds a walk over GetRows; taken from the array, so it follows when rows are added.
int32_t QonBRawReaderFactory::GetRowCount() { return static_cast<int32_t>(std::size(gRows)); }

const QonBRawReaderFactory::Row* QonBRawReaderFactory::GetRows() { return gRows; }
