// Byte readers, marker search and marker segments.
#include <gtest/gtest.h>

#include <cstring>

#include "JpegTestSupport.h"
#include "codecs/jpeg/QonBHJReadBuffer.h"
#include "codecs/jpeg/QonBHJReadSimpleBuffer.h"
#include "codecs/jpeg/QonBHJSegment.h"

namespace {

// A source that hands out a byte block in pieces of at most `piece` bytes.
class PieceSource : public QonBHJReadBuffer {
public:
  PieceSource(Bytes d, int32_t p) : data(std::move(d)), piece(p) {}
  // Returns the smallest of count, piece and what is left, so a request may come back short, and
  // at the end of the data the result is 0.
  int32_t Read(void* dst, int32_t count) override {
    int32_t n = std::min<int32_t>({count, piece, static_cast<int32_t>(data.size() - pos)});
    std::memcpy(dst, data.data() + pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
    return n;
  }
  Bytes data;
  int32_t piece;
  size_t pos = 0;
};

// The filler must not contain 0xFF, or the marker search would take it for the start of a marker.
Bytes Junk(size_t n) { return Bytes(n, 0x41); }

}  // namespace

// Pins the limit of the search: up to 100 stray bytes are skipped and the 101st is an error. A
// 0xFF with nothing after it counts as end of data, not as a missing marker.
TEST(QonBHJReadBuffer, NextMarker) {
  struct Case {
    const char* name;
    Bytes data;
    std::string result;  // marker in hex, or the error
  } cases[] = {
      {"fill bytes", {0xFF, 0xFF, 0xD9}, "0xd9"},
      {"stuffed pair then marker", {0xFF, 0x00, 0xFF, 0xD8}, "0xd8"},
      {"100 other bytes", Cat({Junk(100), {0xFF, 0xC0}}), "0xc0"},
      {"101 other bytes", Cat({Junk(101), {0xFF, 0xC0}}), Problem(QON_JPEG_PROBLEM_NO_MARKER)},
      {"end of data", {0x12, 0xFF}, Problem(QON_JPEG_PROBLEM_END)},
  };
  for (const Case& c : cases) {
    Bytes d = c.data;
    QonBHJReadSimpleBuffer r(d.data(), static_cast<int32_t>(d.size()), false);
    std::string got;
    std::string err = ErrorOf([&] {
      char t[8];
      std::snprintf(t, sizeof t, "%#x", NextMarker(&r));
      got = t;
    });
    // When NextMarker throws, got stays empty and the error text is compared instead.
    EXPECT_EQ(err == "none" ? got : err, c.result) << c.name;
  }
  // A pushed-back marker comes first, once.
  Bytes d = {0xFF, 0xDA};
  QonBHJReadSimpleBuffer r(d.data(), 2, false);
  r.pushedMarker = 0xD3;
  // The pushed-back marker is delivered without touching the data, so the second call still finds
  // 0xDA at the start.
  EXPECT_EQ(NextMarker(&r), 0xD3u);
  EXPECT_EQ(NextMarker(&r), 0xDAu);
}

TEST(QonBHJReadBuffer, RefillsFromSourceAcrossPieces) {
  Bytes data(20000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 and byte 8192
  // is 32, so data misplaced by one whole buffer is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  // Sizes below a word, equal to the buffer and larger than all the data.
  for (int32_t piece : {1, 3, 8192, 100000}) {
    PieceSource src(data, piece);
    QonBHJReadBuffer r(&src);
    EXPECT_EQ(r.capacity, 8192);
    // A word straddling refills, a skip, a copy ending exactly at the end.
    EXPECT_EQ(r.ReadByte(), data[0]);
    EXPECT_EQ(r.ReadWord(), (uint32_t{data[1]} << 8) | data[2]);
    // A null target skips. 9000 bytes are more than the buffer holds, so the skip has to cross a
    // refill; with the 3 bytes read before, the position is then 9003.
    EXPECT_EQ(r.Read(nullptr, 9000), 9000);
    Bytes rest(data.size() - 9003);
    EXPECT_EQ(r.Read(rest.data(), static_cast<int32_t>(rest.size())), static_cast<int32_t>(rest.size()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), data.begin() + 9003)) << piece;
    EXPECT_EQ(ErrorOf([&] { r.ReadByte(); }), Problem(QON_JPEG_PROBLEM_END));
  }
}

TEST(QonBHJReadBuffer, ShareTakesOverBorrowedBuffer) {
  Bytes data = {1, 2, 3, 4};
  QonBHJReadBuffer owner;
  EXPECT_EQ(owner.capacity, 1);
  owner.BorrowBuffer(data.data(), 4);
  owner.ReadByte();
  // Sharing continues at the owner's position: one byte is already read, so the next word is
  // 0x0203. Passing false instead gives the new reader a buffer of its own.
  QonBHJReadBuffer shared(&owner, true);
  EXPECT_TRUE(shared.IsBorrowed());
  EXPECT_EQ(shared.ReadWord(), 0x0203u);
  QonBHJReadBuffer copying(&owner, false);
  EXPECT_FALSE(copying.IsBorrowed());
  EXPECT_EQ(copying.capacity, 8192);
  // A borrowed buffer is never refilled.
  EXPECT_EQ(shared.ReadByte(), 4u);
  EXPECT_EQ(ErrorOf([&] { shared.ReadByte(); }), Problem(QON_JPEG_PROBLEM_END));
}

TEST(QonBHJSegment, LengthsAndPayloadBounds) {
  struct Case {
    Bytes data;
    std::string error;
    int32_t length;
  } cases[] = {
      {{0x00, 0x05, 'a', 'b', 'c'}, "none", 3},
      {{0x00, 0x02}, Err(QON_JPEG_ERR_SEGMENT), 0},   // no payload
      {{0x00, 0x01}, Err(QON_JPEG_ERR_SEGMENT), 0},   // below 2
      {{0x00, 0x00}, Err(QON_JPEG_ERR_SEGMENT), 0},
      {{0x00, 0x09, 'a'}, Problem(QON_JPEG_PROBLEM_END), 0},  // past the data
      {{0xFF, 0xFF, 'a'}, Problem(QON_JPEG_PROBLEM_END), 0},
  };
  for (const Case& c : cases) {
    Bytes d = c.data;
    QonBHJReadSimpleBuffer r(d.data(), static_cast<int32_t>(d.size()), false);
    int32_t length = 0;
    EXPECT_EQ(ErrorOf([&] {
                QonBHJSegment s(&r);
                // The failing cases throw before this assignment completes, so their length stays
                // 0. Only the first case reaches the reads below.
                length = s.Length();
                EXPECT_EQ(s.ReadByte(), 'a');
                uint8_t two[2];
                s.ReadBytes(two, 2);
                // The payload is used up and so is the data, yet the segment error is expected:
                // the segment's own bound is checked before the source is asked.
                EXPECT_EQ(ErrorOf([&] { s.ReadByte(); }), Err(QON_JPEG_ERR_SEGMENT));
              }),
              c.error);
    EXPECT_EQ(length, c.length);
  }
}

TEST(QonBHJSegment, SkipSegment) {
  Bytes d = {0x00, 0x04, 9, 9, 0x00, 0x02, 0xFF};
  QonBHJReadSimpleBuffer r(d.data(), static_cast<int32_t>(d.size()), false);
  EXPECT_TRUE(SkipSegment(&r));
  // A length of 2 means no payload and gives false, but the two length bytes are consumed all the
  // same, so the next read returns the 0xFF behind them.
  EXPECT_FALSE(SkipSegment(&r));
  EXPECT_EQ(r.ReadByte(), 0xFFu);
}
