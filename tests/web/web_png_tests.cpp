// The studio's PNG codec natively: PNGs that libpng writes (every colour type and bit depth,
// interlaced or not) decode as showtool's reader (libpng) decodes them, with zlib standing in for
// the browser's inflation; damaged files are refused naming the file; what the codec writes
// reads back through libpng as it was.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "host/web/studio/web_png.h"
#include "tools/showtool/png_io.h"

namespace {

using sp::u32;
using sp::u8;
using sp::authoring::PngError;
using sp::authoring::PngPicture;
using sp::studio::WebPngCodec;

// The colour type and bit depth go to libpng as they stand, so a new row must be a pair the PNG
// format allows: libpng_png() sets no error handler, and libpng aborts the process on an error
// that nobody catches.
struct Kind {
  const char* name;
  int colour_type;
  int bit_depth;
  bool interlaced;
};

// A PNG of `kind`, 37 × 23 (odd sizes: every Adam7 pass partial), its samples a pattern.
std::vector<u8> libpng_png(const Kind& kind) {
  const int width = 37;
  const int height = 23;
  std::vector<u8> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        // The I/O pointer is the `&out` given above, so the file gathers in memory, and `out` is
        // complete only once png_write_end() has run.
        auto* o = static_cast<std::vector<u8>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + size);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, kind.bit_depth, kind.colour_type,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_ALL_FILTERS);  // rows of every filter type
  std::vector<png_color> palette;
  if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) {
    // One entry for each index the depth can form (16 at 4 bits), because the samples below are
    // arbitrary bits and may name any of them.
    for (int i = 0; i < (1 << kind.bit_depth); ++i) {
      palette.push_back({u8(i * 7), u8(255 - i), u8(i * 13)});
    }
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
  }
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  // Rounded up to whole bytes: 37 samples of 1 bit take (37 + 7) / 8 = 5 bytes, the last 3 bits
  // being padding; RGBA at 16 bits takes 296.
  const std::size_t row_bytes = (std::size_t(width) * channels * kind.bit_depth + 7) / 8;
  std::vector<std::vector<u8>> rows(height, std::vector<u8>(row_bytes));
  // A fixed seed gives the same samples in every run, so a failure can be repeated.
  u32 state = 99;
  for (auto& row : rows) {
    for (auto& b : row) {
      state = state * 1103515245u + 12345u;
      b = u8(state >> 16);
    }
  }
  // png_write_image() takes full rows and makes the Adam7 passes itself, so interlaced kinds need
  // no code of their own here. The pointers lead into `rows`, which must not change until the
  // image is written.
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The PNG's image data inflated by zlib, as the page hands it over.
std::vector<u8> inflated(const std::vector<u8>& png) {
  const auto chunks = sp::studio::png_format::parse_chunks(png, "test.png");
  std::vector<u8> out(1 << 20);
  // In and out: uncompress() reads the room available from it and leaves the inflated length
  // there. 1 MiB is ample, as the largest kind has under 10 KB.
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, chunks.data.data(), chunks.data.size()), Z_OK);
  out.resize(size);
  return out;
}

// Compares the indexed image and the RGB pixels whichever kind the picture is, so both readers
// must also leave the part that does not apply alike.
void expect_same(const PngPicture& a, const PngPicture& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  ASSERT_EQ(a.indexed, b.indexed);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  EXPECT_EQ(a.image.palette, b.image.palette);
  EXPECT_EQ(a.rgb, b.rgb);
}

TEST(WebPng, DecodesEveryKindAsLibpng) {
  const Kind kinds[] = {
      {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1, false},
      {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false},
      {"palette 4-bit interlaced", PNG_COLOR_TYPE_PALETTE, 4, true},
      {"palette 8-bit", PNG_COLOR_TYPE_PALETTE, 8, false},
      {"palette 8-bit interlaced", PNG_COLOR_TYPE_PALETTE, 8, true},
      {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false},
      {"grey 2-bit interlaced", PNG_COLOR_TYPE_GRAY, 2, true},
      {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, false},
      {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, false},
      {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false},
      {"grey with alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"grey with alpha 16-bit interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true},
      {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false},
      {"RGB 8-bit interlaced", PNG_COLOR_TYPE_RGB, 8, true},
      {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false},
      {"RGBA 8-bit", PNG_COLOR_TYPE_RGBA, 8, false},
      {"RGBA 16-bit interlaced", PNG_COLOR_TYPE_RGBA, 16, true},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const auto png = libpng_png(kind);
    WebPngCodec codec;
    // Has to come before read(), which cannot inflate by itself and refuses a PNG whose data it
    // was not given.
    codec.add_inflated(png, inflated(png));
    expect_same(codec.read(png, "test.png"), sp::showtool::read_png_picture(png, "test.png"));
  }
}

TEST(WebPng, WritesWhatLibpngReadsBack) {
  WebPngCodec codec;
  sp::authoring::IndexedImage image;
  image.width = 300;  // rows longer than nothing, a stored block longer than 65,535 bytes
  // 250 rows of 300 indices and a filter byte are 75,250 bytes, so the image data needs a second
  // block.
  image.height = 250;
  for (int i = 0; i < image.width * image.height; ++i) image.pixels.push_back(u8(i * 31 / 7));
  for (int i = 0; i < 256; ++i) image.palette.push_back({u8(i), u8(i ^ 0x55), u8(255 - i)});
  const auto indexed = sp::showtool::read_indexed_png(codec.write_indexed(image), "written.png");
  EXPECT_EQ(indexed.pixels, image.pixels);
  EXPECT_EQ(indexed.palette, image.palette);

  // 0xAARRGGBB, row by row: 0xFF102030 must come back as 0x10, 0x20, 0x30.
  const std::vector<u32> pixels = {0xFF102030, 0xFF405060, 0xFF708090,
                                   0xFFA0B0C0, 0xFFD0E0F0, 0xFF000000};
  const auto rgb = sp::showtool::read_png_picture(codec.write_rgb(3, 2, pixels), "written.png");
  ASSERT_FALSE(rgb.indexed);
  ASSERT_EQ(rgb.rgb.size(), 6u);
  EXPECT_EQ(rgb.rgb[0], (std::array<u8, 3>{0x10, 0x20, 0x30}));
  EXPECT_EQ(rgb.rgb[5], (std::array<u8, 3>{0, 0, 0}));
}

TEST(WebPng, RefusesDamagedFilesNamingThem) {
  const auto good = libpng_png({"palette", PNG_COLOR_TYPE_PALETTE, 8, false});
  auto bad_crc = good;
  // Byte 20 is the top byte of the height (8 of signature, 4 of length, 4 of type, 4 of width come
  // before it). The height becomes 16,777,239, yet the message expected is the CRC's, so the CRC
  // must be checked before the size is judged.
  bad_crc[20] ^= 1;  // inside IHDR
  // The signature and IHDR take 33 bytes, so the cut falls within the next chunk's type.
  const std::vector<u8> cut(good.begin(), good.begin() + 40);
  const std::vector<u8> not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  const struct {
    const char* name;
    std::vector<u8> bytes;
    const char* message;
  } cases[] = {
      {"not a PNG", not_png, "x.png: not a PNG file"},
      {"a CRC that does not match", bad_crc,
       "x.png: damaged PNG: the IHDR chunk's CRC does not match"},
      {"cut short", cut, "x.png: damaged PNG:"},
      {"no inflated data given", good, "x.png: damaged PNG: its image data could not be inflated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new codec for each case, so that the last one really has no inflated data.
    WebPngCodec codec;
    try {
      codec.read(c.bytes, "x.png");
      ADD_FAILURE() << "taken";
    } catch (const PngError& e) {
      // Passes only if the message starts with the expected text, which lets the "cut short" case
      // leave the rest open.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // Inflated data of the wrong size, or with an unknown filter type.
  WebPngCodec codec;
  auto data = inflated(good);
  // 23 rows of 38 bytes are 874; half of that, 437, ends in the middle of a row.
  data.resize(data.size() / 2);
  codec.add_inflated(good, data);
  EXPECT_THROW(codec.read(good, "x.png"), PngError);
  data = inflated(good);
  // Each row starts with its filter type, so byte 0 is row 0's.
  data[0] = 9;
  // Given for the same PNG again, this must replace the halved data, or the message below could
  // not name the filter type.
  codec.add_inflated(good, data);
  try {
    codec.read(good, "x.png");
    ADD_FAILURE() << "taken";
  } catch (const PngError& e) {
    EXPECT_STREQ(e.what(), "x.png: damaged PNG: row 0 has filter type 9 (0 to 4 exist)");
  }
}

}  // namespace
