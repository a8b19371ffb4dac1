// A second, deliberately plain adaptive Huffman encoder written for the tests
// from the format's description; it shares no code with the library's coder,
// so equal bytes from both mean the stored format is what it should be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace huffref {

// A leaf keeps its symbol in down and an inner node the index of its first child; the second child
// is always the next entry. The root has up = -1.
struct RefNode {
  unsigned w;
  int up;
  bool isLeaf;
  int down;  // symbol or first child
};

// The tree is an array with the root at 0 and weights that never rise with the index. Siblings sit
// side by side, the first at an odd index, so the parity of an index gives its branch bit.
class RefEncoder {
public:
  explicit RefEncoder(int interval) : interval_(interval), left_(interval) {
    t_.assign(3, RefNode{});
    // The tree starts with two leaves: 256 ends the text and 257 announces a symbol that has no
    // leaf yet. In where_, -1 means no leaf.
    t_[0] = {2, -1, false, 1};
    t_[1] = {1, 0, true, 256};
    t_[2] = {1, 0, true, 257};
    where_.assign(258, -1);
    where_[256] = 1;
    where_[257] = 2;
  }

  std::vector<uint8_t> Encode(const std::string& text) {
    for (unsigned char ch : text) {
      // A symbol is coded before it is counted, so a decoder can follow with the tree it has so
      // far.
      Emit(ch);
      Count(ch);
    }
    Emit(256);
    while (bits_.size() % 8) bits_.push_back(0);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bits_.size(); i += 8) {
      int v = 0;
      for (size_t k = 0; k < 8; ++k) v = v * 2 + bits_[i + k];
      out.push_back(static_cast<uint8_t>(v));
    }
    return out;
  }

private:
  void Emit(int sym) {
    // An unknown symbol takes the path of 257 followed by its 8 plain bits. The last node then
    // becomes the parent of its old self and the new leaf. For a first "A" that is 1 and 01000001;
    // 257 moves from index 2 to 3 and "A" gets index 4.
    int at = where_[sym] >= 0 ? where_[sym] : where_[257];
    std::vector<int> path;
    while (t_[at].up >= 0) {
      path.insert(path.begin(), at % 2 == 0 ? 1 : 0);
      at = t_[at].up;
    }
    bits_.insert(bits_.end(), path.begin(), path.end());
    if (where_[sym] < 0) {
      for (int b = 7; b >= 0; --b) bits_.push_back((sym >> b) & 1);
      const int last = static_cast<int>(t_.size()) - 1;
      RefNode moved = t_[last];
      moved.up = last;
      t_.push_back(moved);
      where_[moved.down] = last + 1;
      t_.push_back(RefNode{0, last, true, sym});
      where_[sym] = last + 2;
      t_[last].isLeaf = false;
      t_[last].down = last + 1;
    }
  }

  // Points everything that refers to node n, its where_ entry or its children's up, to index to.
  void Fix(int n, int to) {
    if (t_[n].isLeaf) {
      where_[t_[n].down] = to;
    } else {
      t_[t_[n].down].up = to;
      t_[t_[n].down + 1].up = to;
    }
  }

  void Halve() {
    const int size = static_cast<int>(t_.size());
    std::vector<RefNode> leaves;  // highest index first
    for (int i = size - 1; i >= 0; --i)
      if (t_[i].isLeaf) leaves.push_back(t_[i]);
    std::vector<RefNode> table(size);
    int pos = size - 1;
    for (RefNode n : leaves) {
      // Rounding up keeps a used symbol's weight above 0: 3 becomes 2 and 1 stays 1.
      n.w = (n.w + 1) / 2;
      table[pos--] = n;
    }
    int pair = size - 2;
    for (int free = pos; free >= 0; --free, pair -= 2) {
      const unsigned w = table[pair].w + table[pair + 1].w;
      int spot = free;
      // Heavier entries move one place towards the root until the new parent fits, which keeps the
      // weights in order.
      while (spot + 1 < pair && table[spot + 1].w > w) {
        table[spot] = table[spot + 1];
        ++spot;
      }
      table[spot] = RefNode{w, -1, false, pair};
    }
    t_ = table;
    // The moves above left the links out of date, so all of them are set anew.
    for (int i = size - 1; i >= 0; --i) Fix(i, i);
  }

  void Count(int sym) {
    if (interval_ <= 0) return;
    // Halving comes before the count that exceeds the interval: with interval 5, at the sixth
    // symbol.
    if (left_ == 0) {
      Halve();
      left_ = interval_;
    }
    --left_;
    int n = where_[sym];
    while (n != -1) {
      t_[n].w += 1;
      int best = n;
      while (best >= 1 && t_[best - 1].w < t_[n].w) --best;
      if (best != n) {
        // Both calls must come before the swap, since they read the children from the old places.
        // The up links belong to the places, so they are put back after it.
        Fix(n, best);
        Fix(best, n);
        const int upN = t_[n].up, upB = t_[best].up;
        std::swap(t_[n], t_[best]);
        t_[n].up = upN;
        t_[best].up = upB;
        n = best;
      }
      n = t_[n].up;
    }
  }

  int interval_, left_;
  std::vector<RefNode> t_;
  std::vector<int> where_;
  std::vector<int> bits_;
};

inline std::vector<uint8_t> ReferenceCode(const std::string& text, int interval) {
  return RefEncoder(interval).Encode(text);
}

}  // namespace huffref
