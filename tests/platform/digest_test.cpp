/*
 * Checks sha256 against three fixed test vectors (the empty input, a one-block input and a 56-byte
 * two-block input) by rendering each 32-byte digest as lowercase hex.
 */
#include "platform/digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zt::platform {
namespace {

// Each byte becomes two characters, high nibble first, so a 32-byte digest yields 64 characters.
std::string hex(const std::array<std::uint8_t, 32>& digest) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Sha256, MatchesTheFipsVectors) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace zt::platform
