#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace micropinch {

// 64-bit FNV-1a over bytes fed in any pieces: the same bytes give the same value however
// they are cut. A fingerprint against mixing up files by mistake, not against forgery.
class Fingerprint {
 public:
  void Bytes(std::string_view bytes) {
    uint64_t hash = hash_;
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 0x100000001b3ULL;
    }
    hash_ = hash;
  }
  // A number as its 8 bytes, least significant first.
  void Number(uint64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    Bytes(std::string_view(bytes, 8));
  }
  // 16 lower-case hex digits.
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The checksum of a file's bytes fed in any pieces (the same bytes give the same value
// however they are cut), for telling whether a file is the one a record describes. Eight
// bytes a step, little-endian, each multiplied into a 64-bit state and rotated (the
// round of xxHash64), the count of bytes and the last 0 to 7 bytes mixed in at the end:
// a few times faster than a byte at a time, and as good against mix-ups, not against
// forgery.
class FileChecksum {
 public:
  void Bytes(std::string_view bytes) {
    bytes_ += bytes.size();
    if (held_ > 0) {
      const size_t take = std::min(bytes.size(), sizeof pending_ - held_);
      std::memcpy(pending_ + held_, bytes.data(), take);
      held_ += take;
      bytes.remove_prefix(take);
      if (held_ < sizeof pending_) return;
      Round(Word(pending_));
      held_ = 0;
    }
    while (bytes.size() >= 8) {
      Round(Word(bytes.data()));
      bytes.remove_prefix(8);
    }
    std::memcpy(pending_, bytes.data(), bytes.size());
    held_ = bytes.size();
  }
  // 16 lower-case hex digits.
  std::string Hex() const {
    uint64_t h = state_ ^ (bytes_ * kPrime1);
    for (size_t i = 0; i < held_; ++i)
      h = Rotate(h ^ (static_cast<unsigned char>(pending_[i]) * kPrime2), 11) * kPrime1;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
  }

 private:
  static constexpr uint64_t kPrime1 = 0x9e3779b185ebca87ULL;
  static constexpr uint64_t kPrime2 = 0xc2b2ae3d27d4eb4fULL;
  static constexpr uint64_t kPrime3 = 0x165667b19e3779f9ULL;
  static uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  static uint64_t Word(const char* p) {
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(p[i]);
    return w;
  }
  void Round(uint64_t word) { state_ = Rotate(state_ + word * kPrime2, 31) * kPrime1; }

  uint64_t state_ = kPrime3;
  uint64_t bytes_ = 0;
  char pending_[8] = {};
  size_t held_ = 0;
};

}  // namespace micropinch
