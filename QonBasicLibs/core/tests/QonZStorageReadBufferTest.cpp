// Tests of QonZStorageReadBuffer: a reader's attachment to a storage.
#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageReadBuffer.h"

TEST(StorageReadBuffer, NumbersAcrossWindowsAndTheEnd) {
  std::vector<uint8_t> bytes(4100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  QonZStorageMemBrowse s(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.Seek(4094, 1);
  QonZStorageReadBuffer r;
  ASSERT_EQ(r.Attach(&s), 0);
  uint32_t v = 0;
  ASSERT_EQ(r.ReadUInt32(&v, 1), 0);  // bytes 4094..4097, across the window edge
  EXPECT_EQ(v, (uint32_t{bytes[4094]} << 24) | (uint32_t{bytes[4095]} << 16) | (bytes[4096] << 8) | bytes[4097]);
  uint16_t w = 0;
  ASSERT_EQ(r.ReadUInt16(&w, 0), 0);
  EXPECT_EQ(w, bytes[4098] | (bytes[4099] << 8));
  w = 1234;
  EXPECT_EQ(r.ReadUInt16(&w, 0), -1);
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(r.NextOffset(), 4100);
  r.Detach();
  EXPECT_EQ(s.Tell(), 4094);  // back where reading began

  ASSERT_EQ(r.Attach(&s), 0);
  uint8_t b;
  ASSERT_EQ(r.ReadByte(&b), 0);
  ASSERT_EQ(r.DetachAtPosition(), 0);
  EXPECT_EQ(s.Tell(), 4095);
  EXPECT_EQ(r.ReadByte(&b), -1);  // nothing attached
}
