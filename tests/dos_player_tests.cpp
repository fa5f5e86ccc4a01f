// The DOS player as the builder writes it: it fits the code region, leaves previous_key_handler
// free, names itself, and its header's relocations fix up the three segments it uses.
#include <gtest/gtest.h>

#include <set>

#include "authoring/show_project.h"
#include "dos/dos_player.h"
#include "show/builder.h"
#include "show/show_file.h"
#include "tools/showtool/png_io.h"

namespace sp {
namespace {

// Little-endian, so the bytes 34h 12h give 1234h; at + 1 must lie inside the span, as nothing here
// checks it.
u16 word(std::span<const u8> bytes, std::size_t at) {
  return static_cast<u16>(bytes[at] | bytes[at + 1] << 8);
}

TEST(DosPlayer, FitsTheCodeRegion) {
  EXPECT_GT(dos_player::code_used(), dos_player::kCodeUsedOffset);
  EXPECT_LE(dos_player::code_used(), image::kCodeSize);
  const auto code = dos_player::code();
  ASSERT_EQ(code.size(), image::kCodeSize);
  for (std::size_t i = dos_player::code_used(); i < code.size(); ++i) {
    ASSERT_EQ(code[i], 0) << "code region offset " << i;
  }
}

TEST(DosPlayer, EntersOverPreviousKeyHandlerAndSignature) {
  const auto code = dos_player::code();
  EXPECT_EQ(code[0], 0xE9);  // jmp near
  // E9h takes a displacement counted from the end of its three bytes, so a displacement of 0010h
  // enters at 13h. The sum is not cut to 16 bits, so a backward jump comes out as a large target.
  const std::size_t target = 3 + word(code, 1);
  EXPECT_GE(target, dos_player::kCodeUsedOffset + 2);
  EXPECT_LT(target, dos_player::code_used());
  // The slot is a far pointer, offset word then segment word, and stays zero until the key filter
  // is installed.
  for (std::size_t i = image::kPreviousKeyHandler; i < image::kPreviousKeyHandler + 4; ++i) {
    EXPECT_EQ(code[i], 0);
  }
  EXPECT_EQ(dos_player::version_of(code), dos_player::version());
  EXPECT_FALSE(dos_player::version().empty());
}

TEST(DosPlayer, HeaderRelocatesTheSegmentsOfTheImage) {
  const auto exe = ShowBuilder().executable();
  const ShowFile file = parse_show_file(exe);
  const MzHeader& h = file.header;
  EXPECT_EQ(file.header_bytes.size(), dos_player::kHeaderSize);
  EXPECT_EQ(exe.size(), h.loaded_end());
  EXPECT_EQ(h.initial_cs, 0);
  EXPECT_EQ(h.initial_ip, 0);
  EXPECT_EQ(std::size_t{h.initial_ss} * 16 + h.initial_sp, image::kSize);  // the image's end
  ASSERT_GT(h.relocations, 0);
  const std::set<u16> paragraphs = {image::kFontParagraph, image::kDataParagraph,
                                    image::kPictureParagraph};
  std::set<u16> used;
  for (u16 i = 0; i < h.relocations; ++i) {
    // An entry is four bytes, an offset word and then a segment word: 0005h and 0010h name the
    // image byte at 105h.
    const std::size_t entry = h.relocation_table + 4u * i;
    ASSERT_LE(entry + 4, file.header_bytes.size());
    const std::size_t at =
        word(file.header_bytes, entry) + 16u * word(file.header_bytes, entry + 2);
    ASSERT_LT(at + 2, dos_player::code_used()) << "relocation " << i;
    // Before loading, the word holds a paragraph counted from the start of the image; DOS adds the
    // load segment to it.
    const u16 paragraph = word(file.image, at);
    EXPECT_TRUE(paragraphs.contains(paragraph)) << "relocation " << i << ": " << paragraph;
    used.insert(paragraph);
  }
  // The loop rules out other paragraphs; this equality also needs each of the three to be
  // relocated at least once.
  EXPECT_EQ(used, paragraphs);
}

// extract leaves the DOS player out of the project (build writes it again), and keeps another
// program's code and header.
TEST(DosPlayer, ExtractKeepsNoCodeOfItsOwn) {
  const auto exe = ShowBuilder().executable();
  const auto project = authoring::extract_project(parse_show_file(exe), showtool::libpng_codec());
  EXPECT_EQ(project.find("code.bin"), nullptr);
  EXPECT_EQ(project.find("header.bin"), nullptr);

  auto other = exe;
  // The signature offset counts from the start of the image, so the header's size is added first.
  // One flipped bit is enough for extract to keep the code as another program's.
  other[dos_player::kHeaderSize + dos_player::kSignatureOffset] ^= 1;
  const auto other_project =
      authoring::extract_project(parse_show_file(other), showtool::libpng_codec());
  EXPECT_NE(other_project.find("code.bin"), nullptr);
}

}  // namespace
}  // namespace sp
