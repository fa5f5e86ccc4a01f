// The executable container: where the image is, and the files that are refused before playing.
#include <gtest/gtest.h>

#include "show/builder.h"
#include "show/show_file.h"
#include "util/text.h"

namespace sp {
namespace {

// Drives parse_show_file with a show executable that is built in memory and then altered or
// resized; nothing here touches the disk. A good file is 191,358 bytes: a 224-byte header and an
// image of 191,134. Altered files that still parse are judged by the image's size and contents,
// the goes_on flag and the note on the page counts. The others must throw MalformedShow with the
// exact text expected. The two tables hold each alteration as a function, which the parameterised
// tests apply to a fresh file before parsing it.
std::vector<u8> good_file() {
  return ShowBuilder().executable();
}

// Stores v low byte first, as an MZ header keeps its 16-bit fields. The offsets used here are 2
// for the bytes in the last page, 4 for the number of 512-byte pages and 8 for the header's size
// in 16-byte paragraphs.
void put16(std::vector<u8>& bytes, std::size_t at, u16 v) {
  bytes[at] = static_cast<u8>(v);
  bytes[at + 1] = static_cast<u8>(v >> 8);
}

TEST(ShowFile, FindsTheImageAfterTheHeader) {
  const auto bytes = good_file();
  const ShowFile file = parse_show_file(bytes);
  EXPECT_EQ(file.header_bytes.size(), 224u);
  EXPECT_EQ(file.image.size(), image::kSize);
  EXPECT_TRUE(std::equal(file.image.begin(), file.image.end(), bytes.begin() + 224));
  EXPECT_FALSE(file.goes_on);
  EXPECT_EQ(file.page_count_note(), "");
}

// The image runs from the header's end to the end of the file, whatever the page counts say;
// they only earn a note.
struct PageCounts {
  const char* name;
  std::function<void(std::vector<u8>&)> change;
  std::size_t image_size;
  const char* note;
};

// gtest finds PrintTo through the argument's namespace, so it must stay beside PageCounts; without
// it a failure would print the struct as raw bytes.
void PrintTo(const PageCounts& c, std::ostream* os) {
  *os << c.name;
}

class PageCountsAreNotUsed : public testing::TestWithParam<PageCounts> {};

TEST_P(PageCountsAreNotUsed, TheImageRunsToTheEndOfTheFile) {
  auto bytes = good_file();
  GetParam().change(bytes);
  const ShowFile file = parse_show_file(bytes);
  EXPECT_EQ(file.image.size(), GetParam().image_size);
  EXPECT_TRUE(std::equal(file.image.begin(), file.image.end(), bytes.begin() + 224));
  EXPECT_EQ(file.page_count_note(), GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageCountsAreNotUsed,
    testing::Values(
        PageCounts{"ALongerFile",
                   [](auto& b) {
                     b.insert(b.end(), {1, 2, 3});
                   },
                   image::kSize + 3,
                   "the page counts (374 pages, 382 bytes in the last) give 191,358 bytes; the "
                   "file has 191,361 (the image runs to the end of the file, the page counts are "
                   "not used)"},
        PageCounts{"ALongerFileThatThePageCountsCover",
                   [](auto& b) {
                     // 130 more bytes make 191,488, which is exactly 374 pages of 512. A 0 in the
                     // last-page field means a full last page, so the counts agree with the longer
                     // file.
                     b.resize(b.size() + 130);
                     put16(b, 2, 0);
                   },
                   image::kSize + 130, ""},
        PageCounts{"PageCountsBeyondTheFile", [](auto& b) { put16(b, 4, 375); }, image::kSize,
                   "the page counts (375 pages, 382 bytes in the last) give 191,870 bytes; the "
                   "file has 191,358 (the image runs to the end of the file, the page counts are "
                   "not used)"},
        PageCounts{"PageCountsThatLieShort",
                   [](auto& b) {
                     // 10 full pages are 5,120 bytes, far short of the file, and the whole image
                     // is still expected.
                     put16(b, 4, 10);
                     put16(b, 2, 0);
                   },
                   image::kSize,
                   "the page counts (10 pages, 0 bytes in the last) give 5,120 bytes; the file "
                   "has 191,358 (the image runs to the end of the file, the page counts are not "
                   "used)"}),
    [](const auto& info) { return info.param.name; });

TEST(ShowFile, NothingPastTheLargestImageIsUsed) {
  auto bytes = good_file();
  // Only the added bytes are 0xAA; the header in front stays as built, so its page counts still
  // give 191,358. The file is now 595,048 bytes, 5,000 past the read limit of 590,048.
  bytes.resize(224 + kMaxImageSize + 5000, 0xAA);
  EXPECT_EQ(show_file_read_limit(bytes), 224 + kMaxImageSize);
  const ShowFile file = parse_show_file(bytes);
  EXPECT_EQ(file.image.size(), kMaxImageSize);
  EXPECT_TRUE(file.goes_on);
  EXPECT_EQ(file.page_count_note(),
            "the page counts (374 pages, 382 bytes in the last) give 191,358 bytes; the file goes "
            "on past the 589,824 bytes of image that fit below video memory, and the rest is not "
            "read");
}

struct Broken {
  const char* name;
  std::function<void(std::vector<u8>&)> damage;
  const char* message;
};

void PrintTo(const Broken& c, std::ostream* os) {
  *os << c.name;
}

class BrokenContainer : public testing::TestWithParam<Broken> {};

TEST_P(BrokenContainer, IsRefusedWithItsMessage) {
  auto bytes = good_file();
  GetParam().damage(bytes);
  try {
    parse_show_file(bytes);
    FAIL() << "accepted";
  } catch (const MalformedShow& e) {
    // One problem is expected even for the empty file, which is also too short for its header. The
    // ASSERT also guards the index on the next line.
    ASSERT_EQ(e.problems().size(), 1u) << e.what();
    EXPECT_EQ(e.problems()[0], GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenContainer,
    testing::Values(
        Broken{"NotMz", [](auto& b) { b[0] = 'P'; },
               "not a show executable: it does not start with \"MZ\""},
        Broken{"Empty", [](auto& b) { b.clear(); },
               "not a show executable: it does not start with \"MZ\""},
        Broken{"ShorterThanItsHeader", [](auto& b) { b.resize(20); },
               "cut short: 20 bytes, too short for the executable header (28 bytes)"},
        Broken{"HeaderSizeZero", [](auto& b) { put16(b, 8, 0); },
               "header size is 0 paragraphs; the header needs at least 2 (its fields take 28 "
               "bytes)"},
        Broken{"HeaderBeyondTheFile", [](auto& b) { put16(b, 8, 0xF000); },
               "header size is 61,440 paragraphs (983,040 bytes); the file has only 191,358 "
               "bytes"},
        Broken{"CutAtTheDataArea", [](auto& b) { b.resize(224 + 0x10170); },
               "cut short: the image is 65,904 bytes; a show image is 191,134 (0x2EA9E)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sp

namespace sp {
namespace {

// A file cut at each region boundary of the image, with page counts that still claim the whole
// file and with page counts made to agree with the cut: refused alike.
TEST(ShowFile, CutShortAtEveryRegionBoundary) {
  for (const std::size_t boundary :
       {image::kCodeSize, image::kFontSheet, image::kDataArea, image::kPictureSegmentHeader,
        image::kPicturePalette, image::kPicture, image::kStack, image::kSize - 1}) {
    auto bytes = good_file();
    bytes.resize(224 + boundary);
    const std::string message = "cut short: the image is " + with_commas(boundary) +
                                " bytes; a show image is 191,134 (0x2EA9E)";
    // The untouched page counts must be tried first, because the second pass overwrites them in
    // the same bytes.
    for (bool agreeing : {false, true}) {
      if (agreeing) {
        // The cut at kSize - 1 leaves 191,357 bytes, which gives 381 bytes in the last page and,
        // rounded up, 374 pages.
        put16(bytes, 2, static_cast<u16>(bytes.size() % 512));
        put16(bytes, 4, static_cast<u16>((bytes.size() + 511) / 512));
      }
      try {
        parse_show_file(bytes);
        // Unlike FAIL, ADD_FAILURE does not leave the function, so the remaining cuts are still
        // tried.
        ADD_FAILURE() << "accepted a cut at " << boundary;
      } catch (const MalformedShow& e) {
        EXPECT_EQ(e.what(), message);
      }
    }
  }
}

}  // namespace
}  // namespace sp
