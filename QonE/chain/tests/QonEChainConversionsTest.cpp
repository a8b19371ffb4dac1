// White-balance pre-gains by the block's mode and the camera record's entries.
#include "QonE/chain/QonEChainConversions.h"

#include <gtest/gtest.h>

#include "QonE/chain/QonERawInfo.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// Checks the white-balance pre-gains against a record in which every entry is set and no two
// entries share the same red and blue pair, so a mode that picks the wrong entry is noticed. One
// test compares each mode with gains worked out from the record, the other clears a flag or drops
// the record and expects failure.
QonERawInfo RecordWithEntries() {
  QonERawInfo info;
  info.asShotWB.set = 1;
  info.asShotWB.redGain = 2.0;
  info.asShotWB.blueGain = 1.5;
  for (int k = 0; k < QonERawInfo::kPresetCount; ++k) {
    info.presetWB[k].set = 1;
    info.presetWB[k].redGain = 1.0 + 0.1 * k;  // E_k: red 1.k, blue 3 - 0.1k
    info.presetWB[k].blueGain = 3.0 - 0.1 * k;
  }
  return info;
}

}  // namespace

TEST(GetWhiteBalancePreGains, ModesTakeTheBlockTheEntryOrTheirProduct) {
  const QonERawInfo info = RecordWithEntries();
  struct Case {
    int32_t mode;
    int entry;  // -2 none, -1 as-shot, 0..10 E_k
    bool times;
  } cases[] = {{0, -2, false},  {2, -2, true},   {1, -1, false},  {3, -1, true},  {4, 8, false},
               {5, 8, true},    {10, 0, false},  {11, 0, true},   {13, 1, true},  {19, 4, true},
               {21, 5, true},   {24, 7, false},  {25, 7, true},   {26, 9, false}, {27, 9, true},
               {28, 10, false}, {29, 10, true}};
  const double f1 = 1.25, f2 = 0.8;
  for (const Case& c : cases) {
    QonBRawReadParam block;
    block.wbMode = c.mode;
    block.wbFactors[0] = f1;
    block.wbFactors[1] = f2;
    // No expected gain is negative, so -1 shows an output that was not written.
    double r = -1, b = -1;
    ASSERT_EQ(GetWhiteBalancePreGains(&r, &b, &block, &info), 0) << c.mode;
    double er = 1.0, eb = 1.0;
    if (c.entry == -1) {
      er = info.asShotWB.redGain;
      eb = info.asShotWB.blueGain;
    } else if (c.entry >= 0) {
      er = info.presetWB[c.entry].redGain;
      eb = info.presetWB[c.entry].blueGain;
    }
    // Mode 27 with preset 9 gives red 1.9 * 1.25 = 2.375 and blue 2.1 * 0.8 = 1.68. Mode 2 has no
    // entry, so the factors multiply 1.0.
    if (c.times) {
      er *= f1;
      eb *= f2;
    }
    EXPECT_DOUBLE_EQ(r, er) << c.mode;
    EXPECT_DOUBLE_EQ(b, eb) << c.mode;
  }
}

TEST(GetWhiteBalancePreGains, UnknownModesAndMissingEntriesFailWithoutWriting) {
  QonERawInfo info = RecordWithEntries();
  // The gains 1.9 and 2.1 stay in place, so mode 27 has to fail on the flag alone.
  info.presetWB[9].set = 0;
  struct Case {
    int32_t mode;
    const QonERawInfo* record;
  } cases[] = {{6, &info}, {30, &info}, {27, &info}, {3, nullptr}, {11, nullptr}, {-1, &info}};
  for (const Case& c : cases) {
    QonBRawReadParam block;
    block.wbMode = c.mode;
    double r = 7, b = 7;
    EXPECT_EQ(GetWhiteBalancePreGains(&r, &b, &block, c.record), -1) << c.mode;
    EXPECT_EQ(r, 7);
    EXPECT_EQ(b, 7);
  }
}
