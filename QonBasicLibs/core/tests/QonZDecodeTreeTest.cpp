// Decoding trees from code tables: the standard JPEG tables taken from
// libjpeg, codes known from the JPEG standard, and refused tables.
#include "QonBasicLibs/core/QonZDecodeTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct Tree {
  std::vector<QonZDecodeNode> nodes;
  QonZDecodeTreeState state;
  int16_t status = 0;
  Tree(const std::vector<uint8_t>& table, size_t capacity) : nodes(capacity) {
    state.end = nodes.data() + nodes.size();
    state.tableSize = table.size();
    status = MakeDecodeTree(&state, table.data(), nodes.data(), 0);
  }
  size_t Used() const { return static_cast<size_t>(state.nextFree - nodes.data()); }
  // The leaf reached by a text of "0" and "1"; -2 when the text ends first.
  int32_t Decode(const std::string& bits) const {
    const QonZDecodeNode* n = nodes.data();
    for (char b : bits) {
      if (!n->branch0) return -2;
      n = b == '1' ? n->branch1 : n->branch0;
    }
    return n->branch0 ? -2 : n->leaf;
  }
};

// The table of libjpeg's standard tables: bits[1..16] then the values.
std::vector<uint8_t> StandardTable(bool ac, int index) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_YCbCr;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  JHUFF_TBL* t = ac ? cinfo.ac_huff_tbl_ptrs[index] : cinfo.dc_huff_tbl_ptrs[index];
  std::vector<uint8_t> table;
  int total = 0;
  for (int i = 1; i <= 16; ++i) {
    table.push_back(t->bits[i]);
    total += t->bits[i];
  }
  table.insert(table.end(), t->huffval, t->huffval + total);
  jpeg_destroy_compress(&cinfo);
  return table;
}

std::string Bits(uint32_t code, int length) {
  std::string s;
  for (int i = length - 1; i >= 0; --i) s += ((code >> i) & 1) ? '1' : '0';
  return s;
}

TEST(QonZDecodeTree, SmallTableShape) {
  Tree t({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 7, 9}, 8);
  ASSERT_EQ(t.status, 0);
  EXPECT_EQ(t.Used(), 5u);
  const QonZDecodeNode& root = t.nodes[0];
  ASSERT_NE(root.branch0, nullptr);
  EXPECT_EQ(root.branch0->branch0, nullptr);
  EXPECT_EQ(root.branch0->leaf, 5);
  ASSERT_NE(root.branch1->branch0, nullptr);
  EXPECT_EQ(root.branch1->branch0->leaf, 7);
  EXPECT_EQ(root.branch1->branch1->leaf, 9);
}

// Every symbol of the four standard tables decodes from its canonical code
// (code generation of the JPEG standard), and the unassigned all-ones code
// ends at a leaf without symbol.
TEST(QonZDecodeTree, StandardJpegTablesDecodeEveryCode) {
  for (int ac = 0; ac < 2; ++ac) {
    for (int index = 0; index < 2; ++index) {
      std::vector<uint8_t> table = StandardTable(ac, index);
      Tree t(table, 1024);
      ASSERT_EQ(t.status, 0);
      uint32_t code = 0;
      size_t k = 16;
      int longest = 0;
      for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table[len - 1]; ++i, ++code, ++k) {
          EXPECT_EQ(t.Decode(Bits(code, len)), table[k]) << "ac " << ac << " code " << Bits(code, len);
          longest = len;
        }
        code <<= 1;
      }
      EXPECT_EQ(t.Decode(std::string(longest, '1')), QON_DECODE_TREE_NO_SYMBOL);
      // A full tree of the table's codes plus the one closing leaf.
      EXPECT_EQ(t.Used(), 2 * (table.size() - 16) + 1);
    }
  }
}

TEST(QonZDecodeTree, CodesOfTheStandardLuminanceTables) {
  Tree dc(StandardTable(false, 0), 64);
  Tree ac(StandardTable(true, 0), 512);
  struct Case {
    const Tree* tree;
    const char* bits;
    int32_t symbol;
  } cases[] = {
      {&dc, "00", 0},           {&dc, "010", 1},        {&dc, "110", 5},
      {&dc, "111111110", 11},   {&ac, "00", 0x01},      {&ac, "1010", 0x00},
      {&ac, "100", 0x03},       {&ac, "1100", 0x11},    {&ac, "11111111001", 0xF0},
      {&ac, "1111111111111110", 0xFA},
  };
  for (const Case& c : cases) EXPECT_EQ(c.tree->Decode(c.bits), c.symbol) << c.bits;
}

TEST(QonZDecodeTree, RefusedTables) {
  std::vector<uint8_t> dc = StandardTable(false, 0);
  std::vector<uint8_t> truncated(dc.begin(), dc.end() - 1);
  std::vector<uint8_t> oversubscribed = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    size_t capacity;
  } cases[] = {
      {"symbols missing", truncated, 64},
      {"counts missing", std::vector<uint8_t>(dc.begin(), dc.begin() + 10), 64},
      {"array too small", dc, 2 * 12},
      {"root only", dc, 1},
      {"more codes than lengths hold", oversubscribed, 64},
  };
  for (const Case& c : cases) {
    Tree t(c.table, c.capacity);
    EXPECT_EQ(t.status, -10005) << c.what;
    EXPECT_LE(t.Used(), c.capacity) << c.what;
  }
  QonZDecodeTreeState s;
  EXPECT_EQ(MakeDecodeTree(&s, nullptr, nullptr, 0), -10002);
}

}  // namespace
