#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vasorel {

// SHA-256 (FIPS 180-4) of a byte string, for the digest of an exercise file a results file names:
// a teacher's replay checks that it plays the very file the student played. Qt-free, so the
// exercise's and the class's code compute it without a library.
class TSha256 {
 public:
  TSha256();
  void Add(std::string_view bytes);
  // The digest of everything added; the object is spent.
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> FState;
  std::array<std::uint8_t, 64> FBuffer{};
  std::size_t FBuffered = 0;
  std::uint64_t FLength = 0;  // bytes
};

// A digest as 64 lowercase hexadecimal digits.
std::string HexText(const std::array<std::uint8_t, 32>& digest);
// The digest of `bytes` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace vasorel
