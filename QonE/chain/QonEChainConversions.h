// Conversions of the raw-read parameter block and the RAW information record
// into the values the develop chain applies. Plain functions without state;
// 0 on success, -1 (0xFFFF) on failure.
#pragma once

#include <cstdint>

class QonBRawReadParam;
class QonERawInfo;

// The white-balance gains (red, blue; green 1) the develop applies for the
// block's white-balance mode: 1.0 for mode 0, the block's own gains for mode
// 2, a camera entry alone (modes 1, 4, 10, 12 ... 28) or the block's gains
// times a camera entry (modes 3, 5, 11, 13 ... 29). -1 and the outputs left
// alone for an unknown mode or an entry the record lacks (no record, or the
// entry's flag clear). Either output may be null. The develop parameters use
// it as the gains a colour matrix is computed for (GetWBGainsForMatrix).
int16_t GetWhiteBalancePreGains(double* redGain, double* blueGain, const QonBRawReadParam* block,
                                const QonERawInfo* info);
