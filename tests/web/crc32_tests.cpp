// The browser build's crc32() and its register give what the native ones give (libdeflate's),
// for every length and alignment that matters: empty, short, a frame's worth, and runs of one
// value; and for long inputs that come again changed in places, as a frame's video memory does.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <vector>

#include "util/crc32.h"

namespace {

sp::u32 library_crc32(const std::vector<sp::u8>& bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

TEST(WebCrc32, CheckValueOfTheFormat) {
  const std::string text = "123456789";
  EXPECT_EQ(sp::crc32(std::span(reinterpret_cast<const sp::u8*>(text.data()), text.size())),
            0xCBF43926u);
  EXPECT_EQ(sp::crc32({}), 0u);
}

TEST(WebCrc32, AgreesWithTheLibraryOnEveryLengthUpTo4096AndOnAFrame) {
  std::vector<sp::u8> bytes;
  sp::u32 state = 12345;
  for (std::size_t length = 0; length <= 4096; ++length) {
    ASSERT_EQ(sp::crc32(bytes), library_crc32(bytes)) << "length " << length;
    ASSERT_EQ(sp::crc32_register(bytes),
              bytes.empty() ? 0u : ~libdeflate_crc32(0xFFFFFFFFu, bytes.data(), bytes.size()))
        << "the register, length " << length;
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<sp::u8>(state >> 16));
  }
  for (int value : {0x00, 0xFF, 0x3F}) {
    const std::vector<sp::u8> frame(64000, static_cast<sp::u8>(value));
    EXPECT_EQ(sp::crc32(frame), library_crc32(frame)) << "value " << value;
  }
}

// Each step changes the input as frames do (or not at all, or its length) and must still give the
// library's CRC: a change in the first, a middle or the last whole block, in the bytes after the
// last whole block, in many blocks at once, the same bytes again, other lengths and back.
TEST(WebCrc32, AgreesWithTheLibraryOnLongInputsThatComeAgainChangedInPlaces) {
  std::vector<sp::u8> frame(64000);
  sp::u32 state = 777;
  for (auto& b : frame) {
    state = state * 1103515245u + 12345u;
    b = static_cast<sp::u8>(state >> 16);
  }
  struct Step {
    const char* what;
    void (*change)(std::vector<sp::u8>&);
  };
  const Step steps[] = {
      {"the first frame", [](std::vector<sp::u8>&) {}},
      {"the same bytes again", [](std::vector<sp::u8>&) {}},
      {"the first byte", [](std::vector<sp::u8>& f) { f[0] ^= 1; }},
      {"a middle byte", [](std::vector<sp::u8>& f) { f[31999] ^= 0x80; }},
      {"the last byte", [](std::vector<sp::u8>& f) { f.back() ^= 0x10; }},
      {"a band of rows",
       [](std::vector<sp::u8>& f) {
         for (std::size_t i = 9600; i < 20800; i += 3) f[i] = static_cast<sp::u8>(f[i] + 7);
       }},
      {"changed and changed back", [](std::vector<sp::u8>& f) { f[5000] ^= 0xFF; }},
      {"changed back", [](std::vector<sp::u8>& f) { f[5000] ^= 0xFF; }},
      {"a length after no whole block", [](std::vector<sp::u8>& f) { f.push_back(0x5A); }},
      {"a change after the last whole block", [](std::vector<sp::u8>& f) { f.back() = 0xA5; }},
      {"a shorter length", [](std::vector<sp::u8>& f) { f.resize(4000); }},
      {"the shortest length kept", [](std::vector<sp::u8>& f) { f.resize(4096, 0x33); }},
      {"one byte of it", [](std::vector<sp::u8>& f) { f[4095] = 0; }},
      {"a frame again", [](std::vector<sp::u8>& f) { f.resize(64000, 0xC3); }},
      {"every byte",
       [](std::vector<sp::u8>& f) {
         for (auto& b : f) b = static_cast<sp::u8>(~b);
       }},
  };
  for (const auto& step : steps) {
    step.change(frame);
    ASSERT_EQ(sp::crc32(frame), library_crc32(frame)) << step.what;
  }
}

}  // namespace
