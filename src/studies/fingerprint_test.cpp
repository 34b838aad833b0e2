/*
 * Runs both hashes over short strings through two helpers, one feeding the bytes whole and one in
 * three pieces, and compares the hex digits. Fingerprint must give fixed values; FileChecksum is
 * compared only with itself.
 */
#include "studies/fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace micropinch {

namespace {

// Needs cut1 <= cut2 <= bytes.size(), or substr throws or the middle length wraps; equal cuts feed
// an empty piece.
template <typename Sum>
std::string InPieces(const std::string& bytes, size_t cut1, size_t cut2) {
  Sum sum;
  sum.Bytes(std::string_view(bytes).substr(0, cut1));
  sum.Bytes(std::string_view(bytes).substr(cut1, cut2 - cut1));
  sum.Bytes(std::string_view(bytes).substr(cut2));
  return sum.Hex();
}

template <typename Sum>
std::string Whole(const std::string& bytes) {
  Sum sum;
  sum.Bytes(bytes);
  return sum.Hex();
}

TEST(Fingerprint, IsFnv1aOfTheBytes) {
  EXPECT_EQ(Whole<Fingerprint>(""), "cbf29ce484222325");
  EXPECT_EQ(Whole<Fingerprint>("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(Whole<Fingerprint>("foobar"), "85944171f73967e8");
  Fingerprint number;
  // The low byte 0x08 is fed first, hence the reversed string.
  number.Number(0x0102030405060708ULL);
  EXPECT_EQ(number.Hex(), Whole<Fingerprint>(std::string("\x08\x07\x06\x05\x04\x03\x02\x01")));
}

// However the bytes come, the sum is that of the whole; a byte changed, one more or one
// less (also a zero byte at the end) gives another.
TEST(FileChecksum, TheSameBytesInAnyPiecesAndNoOtherBytes) {
  std::string bytes;
  // 45 bytes make five 8-byte words and a tail of 5, so Round and Hex's tail loop both run.
  for (int i = 0; i < 45; ++i) bytes += static_cast<char>('a' + i * 7 % 26);
  const std::string whole = Whole<FileChecksum>(bytes);
  // With cuts 3 and 5, the last piece's first 3 bytes complete the held word.
  for (size_t cut1 = 0; cut1 <= bytes.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 <= bytes.size(); ++cut2)
      ASSERT_EQ(InPieces<FileChecksum>(bytes, cut1, cut2), whole) << cut1 << " " << cut2;
  }
  std::vector<std::string> others = {"", bytes.substr(1), bytes.substr(0, bytes.size() - 1),
                                     bytes + '\0', std::string(1, '\0') + bytes};
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string changed = bytes;
    // Flips the lowest bit of one byte, in each word and the tail in turn.
    changed[i] ^= 1;
    others.push_back(changed);
  }
  for (const std::string& other : others) EXPECT_NE(Whole<FileChecksum>(other), whole) << other;
  EXPECT_NE(Whole<FileChecksum>(""), Whole<FileChecksum>(std::string(1, '\0')));
  EXPECT_EQ(whole.size(), 16u);
}

}  // namespace

}  // namespace micropinch
