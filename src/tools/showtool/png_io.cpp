/*
 * Reads and writes PNG data in memory through libpng. Reading takes two passes over the same
 * bytes: the first learns size and colour type, the caller then sizes a buffer, and the second
 * decodes into it, as palette indices or as RGB. The low-level functions catch libpng's jumps and
 * return false with a message in the shared error state, which the public functions turn into
 * PngError with the file's name in front. The codec class at the end offers the same functions
 * through the authoring interface.
 */
#include "tools/showtool/png_io.h"

#include "files/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace sp::showtool {
namespace {

// libpng reports errors by longjmp; the functions that call it keep only trivially
// destructible locals, and the C++ objects they fill are owned by their callers.
struct ErrorState {
  // Owned by the caller, so the text can still be read after the png struct is destroyed. Longer
  // messages are cut to 199 characters.
  char message[200] = {};
};

// libpng requires that this does not return: it jumps to the setjmp of the function that is
// running, which cleans up.
void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Drops warnings; with no handler set, libpng would print them to stderr.
void on_warning(png_structp, png_const_charp) {}

struct MemoryReader {
  const u8* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// pos never passes size, so the subtraction cannot wrap. With size 100 and pos 96, a request for 8
// bytes finds 4 left and fails; png_error does not return, so the copy is not reached.
void read_callback(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > r->size - r->pos) png_error(png, "the file is cut short");
  std::memcpy(out, r->data + r->pos, count);
  r->pos += count;
}

void write_callback(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// The vector has nothing to flush, but without a callback libpng would use its own, which takes
// the io pointer for a FILE.
void flush_callback(png_structp) {}

// Carries the header from the first pass to the second and lives in the caller, so its contents
// survive a jump.
struct ReadHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int palette_size = 0;
  png_color palette[256] = {};
  png_bytep* rows = nullptr;  // in memory, not in a register, across the longjmp
};

// Pass 1 reads the header; if the image is acceptable, `pixels` (sized by the caller from the
// header) receives the rows. Returns false with state.message set on a libpng error.
bool read_png(MemoryReader& reader, ReadHeader& header, ErrorState& state, std::vector<u8>* pixels,
              bool& wrong_kind) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  header.rows = nullptr;
  // Reached a second time, with a nonzero result, when on_error jumps. png_free ignores null, so
  // this works whether or not the row table was allocated yet.
  if (setjmp(png_jmpbuf(png))) {
    png_free(png, header.rows);
    header.rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Checked only now because png_error needs the jump target set above.
  if (info == nullptr) png_error(png, "out of memory");
  png_set_read_fn(png, &reader, read_callback);
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.bit_depth = png_get_bit_depth(png, info);
  header.colour_type = png_get_color_type(png, info);
  // A wrong kind is not a libpng error: the function still returns true and leaves the decision to
  // its caller.
  wrong_kind = header.colour_type != PNG_COLOR_TYPE_PALETTE;
  if (!wrong_kind) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != 0) {
      header.palette_size = count > 256 ? 256 : count;
      // The palette memory belongs to libpng and goes with the info struct, so it is copied here.
      std::memcpy(header.palette, palette, sizeof(png_color) * std::size_t(header.palette_size));
    }
  }
  // The first pass gives null and stops at the header. The size test ties the buffer to the header
  // just read, so no row pointer can lead outside it.
  if (!wrong_kind && pixels != nullptr &&
      pixels->size() == std::size_t{header.width} * header.height) {
    // Spreads packed pixels to one byte each, to match rows that lie width bytes apart: a 4-bit
    // row of 320 pixels grows from 160 bytes to 320.
    if (header.bit_depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header.rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * header.height));
    for (png_uint_32 y = 0; y < header.height; ++y) {
      header.rows[y] = pixels->data() + std::size_t{y} * header.width;
    }
    png_read_image(png, header.rows);
    // Reads on to the end of the file, so damage after the last row is reported as well.
    png_read_end(png, nullptr);
  }
  png_free(png, header.rows);
  header.rows = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Reads a PNG that is not a palette PNG as 8-bit RGB rows into `rgb` (sized by the caller).
bool read_rgb_png(MemoryReader& reader, ReadHeader& header, ErrorState& state,
                  std::vector<u8>& rgb) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  header.rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_free(png, header.rows);
    header.rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (info == nullptr) png_error(png, "out of memory");
  png_set_read_fn(png, &reader, read_callback);
  png_read_info(png, info);
  // The caller sized rgb from the earlier header; other dimensions here would send rows past its
  // end.
  if (png_get_image_width(png, info) != header.width ||
      png_get_image_height(png, info) != header.height) {
    png_error(png, "the header changed between reads");
  }
  // Together these bring every non-palette kind to three bytes a pixel: small greys grow to 8
  // bits, 16-bit samples shrink to 8, alpha goes and grey is repeated for each channel. A 16-bit
  // RGBA pixel goes from 8 bytes to 4 and then to 3.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Confirms the conversion before any row is written: a width of 320 must give 960 bytes.
  if (png_get_rowbytes(png, info) != std::size_t{header.width} * 3) {
    png_error(png, "unexpected row size after conversion to RGB");
  }
  header.rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * header.height));
  for (png_uint_32 y = 0; y < header.height; ++y) {
    header.rows[y] = rgb.data() + std::size_t{y} * header.width * 3;
  }
  png_read_image(png, header.rows);
  png_read_end(png, nullptr);
  png_free(png, header.rows);
  header.rows = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Palette has no case because the name is asked for only after the palette test has failed.
const char* colour_type_name(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      return "greyscale";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "RGBA";
    default:
      return "unknown";
  }
}

// Writes an 8-bit palette PNG of `width` bytes a row.
bool write_png(std::vector<u8>& out, ErrorState& state, int width, int height,
               const png_color* palette, int palette_size, const u8* data) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // On failure out may already hold part of a file; write_indexed_png throws and so drops it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (info == nullptr) png_error(png, "out of memory");
  png_set_write_fn(png, &out, write_callback, flush_callback);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Size and palette must both be set before png_write_info, which writes them out.
  png_set_PLTE(png, info, palette, palette_size);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, data + std::size_t(y) * std::size_t(width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Keeps no state and only forwards, so one shared instance can serve all callers.
class LibpngCodec final : public authoring::PngCodec {
 public:
  PngPicture read(std::span<const u8> bytes, const std::string& name) const override {
    return read_png_picture(bytes, name);
  }
  std::vector<u8> write_indexed(const IndexedImage& image) const override {
    return write_indexed_png(image);
  }
  std::vector<u8> write_rgb(int width, int height, std::span<const u32> pixels) const override {
    return encode_png({width, height}, pixels);
  }
};

}  // namespace

IndexedImage read_indexed_png(std::span<const u8> bytes, const std::string& name) {
  // The length is tested first so that the signature check does not read past a short input.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    throw PngError(name + ": not a PNG file (it does not start with the PNG signature)");
  }
  ErrorState state;
  ReadHeader header;
  bool wrong_kind = false;
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  if (!read_png(reader, header, state, nullptr, wrong_kind)) {
    throw PngError(name + ": damaged PNG: " + state.message);
  }
  if (wrong_kind) {
    throw PngError(name + ": colour type " + colour_type_name(header.colour_type) + " (" +
                   std::to_string(header.bit_depth) +
                   "-bit); it must be an indexed (palette) PNG of at most 256 colours");
  }
  IndexedImage image;
  image.width = int(header.width);
  image.height = int(header.height);
  // Such an image comes back with its size but no pixels or palette, so a caller must check the
  // size before using them.
  if (header.width > 4096 || header.height > 4096) return image;  // refused by size, unread
  // The limit above keeps this to at most 4096 × 4096 = 16,777,216 bytes.
  image.pixels.assign(std::size_t{header.width} * header.height, 0);
  // The second pass uses a new png struct, which expects the signature again.
  reader.pos = 0;
  if (!read_png(reader, header, state, &image.pixels, wrong_kind)) {
    throw PngError(name + ": damaged PNG: " + state.message);
  }
  for (int i = 0; i < header.palette_size; ++i) {
    image.palette.push_back(
        {header.palette[i].red, header.palette[i].green, header.palette[i].blue});
  }
  return image;
}

// Reads the header to choose the path: a palette PNG goes to read_indexed_png, which starts again
// from the bytes, and any other kind is decoded to RGB here.
PngPicture read_png_picture(std::span<const u8> bytes, const std::string& name) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    throw PngError(name + ": not a PNG file (it does not start with the PNG signature)");
  }
  ErrorState state;
  ReadHeader header;
  bool wrong_kind = false;
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  if (!read_png(reader, header, state, nullptr, wrong_kind)) {
    throw PngError(name + ": damaged PNG: " + state.message);
  }
  PngPicture picture;
  if (!wrong_kind) {
    picture.indexed = true;
    picture.image = read_indexed_png(bytes, name);
    picture.width = picture.image.width;
    picture.height = picture.image.height;
    return picture;
  }
  picture.width = int(header.width);
  picture.height = int(header.height);
  if (header.width > 4096 || header.height > 4096) return picture;  // refused by size, unread
  std::vector<u8> rgb(std::size_t{header.width} * header.height * 3);
  reader.pos = 0;
  if (!read_rgb_png(reader, header, state, rgb)) {
    throw PngError(name + ": damaged PNG: " + state.message);
  }
  picture.rgb.resize(std::size_t{header.width} * header.height);
  // Regroups the flat bytes into triples: pixel 2 takes bytes 6, 7 and 8.
  for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
    picture.rgb[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  }
  return picture;
}

// Needs width × height bytes in image.pixels, since write_png steps through the rows by that
// measure. Palette entries after the first 256 are left out.
std::vector<u8> write_indexed_png(const IndexedImage& image) {
  png_color palette[256] = {};
  const int count = int(std::min<std::size_t>(image.palette.size(), 256));
  for (int i = 0; i < count; ++i) {
    palette[i] = {image.palette[std::size_t(i)][0], image.palette[std::size_t(i)][1],
                  image.palette[std::size_t(i)][2]};
  }
  std::vector<u8> out;
  ErrorState state;
  if (!write_png(out, state, image.width, image.height, palette, count, image.pixels.data())) {
    throw PngError(std::string("cannot encode PNG: ") + state.message);
  }
  return out;
}

const authoring::PngCodec& libpng_codec() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const LibpngCodec codec;
  return codec;
}

}  // namespace sp::showtool
