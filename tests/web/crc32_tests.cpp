// The browser build's crc32() gives what the native one gives (libdeflate's), for every length
// and alignment that matters: empty, short, a frame's worth, and runs of one value.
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
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<sp::u8>(state >> 16));
  }
  for (int value : {0x00, 0xFF, 0x3F}) {
    const std::vector<sp::u8> frame(64000, static_cast<sp::u8>(value));
    EXPECT_EQ(sp::crc32(frame), library_crc32(frame)) << "value " << value;
  }
}

}  // namespace
