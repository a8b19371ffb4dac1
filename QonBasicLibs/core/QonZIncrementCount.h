// One more reference to a reference-counted record (image elements, filter
// holders): the record itself, for chaining; null stays null.
#pragma once

template <class Record>
Record* IncrementCount(Record* record) {
  if (record) record->IncrementCount();
  return record;
}
