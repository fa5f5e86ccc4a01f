/*
 * Checks how DOS text bytes become UTF-8, unchanged code page 437 bytes or plain ASCII, first
 * through one mixed string and then byte by byte for ASCII.
 */
#include "screen/terminal_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace sp {
namespace {

TEST(TerminalText, ForEachCharset) {
  const std::array<u8, 8> dos = {'H', 0x82, 0xC9, 0xCD, 0xDB, '\r', '\n', 0x01};
  EXPECT_EQ(terminal_text(dos, Charset::kUtf8),
            "H\xC3\xA9\xE2\x95\x94\xE2\x95\x90\xE2\x96\x88\r\n"
            "\xE2\x98\xBA");
  EXPECT_EQ(terminal_text(dos, Charset::kCp437), std::string(dos.begin(), dos.end()));
  EXPECT_EQ(terminal_text(dos, Charset::kAscii), "He+=#\r\no");
  // Every byte has a single printable ASCII stand-in.
  for (int code = 0; code < 256; ++code) {
    // append_character makes a printable character even of 0x0D and 0x0A, which terminal_text
    // passes through as line ends.
    std::string out;
    append_character(out, Charset::kAscii, static_cast<u8>(code));
    ASSERT_EQ(out.size(), 1u) << code;
    EXPECT_TRUE(out[0] >= 0x20 && out[0] < 0x7F) << code;
  }
}

}  // namespace
}  // namespace sp
