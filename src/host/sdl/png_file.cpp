/*
 * Writes a composed screen as an 8-bit RGB PNG through libpng into an output file's stream. The
 * work is split in two because libpng leaves by a long jump on error: write_png owns everything
 * with a destructor, and png_encode only borrows it. A failure comes back as false with its text
 * in PngError, and write_png turns that into an exception.
 */
#include "host/sdl/png_file.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/output_file.h"

namespace sp {
namespace {

void write_to_stream(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
  out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
}

void flush_stream(png_structp png) {
  static_cast<std::ostream*>(png_get_io_ptr(png))->flush();
}

// Must outlive the PngWriter, which hands libpng its address.
struct PngError {
  std::string message;
};

// libpng reports errors by a long jump back to png_encode's setjmp.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  static_cast<PngError*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

// Warnings are dropped, and encoding goes on.
void on_png_warning(png_structp, png_const_charp) {}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  explicit PngWriter(PngError& error) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png != nullptr) info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr) throw std::runtime_error("out of memory");
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Only trivially destructible objects live in this frame, as the long jump needs.
bool png_encode(PngWriter& writer, std::ostream& out, const ComposedScreen& screen, png_byte* row) {
  // Set before any other libpng call here, since an error in one of them returns to this point a
  // second time, with a nonzero value.
  if (setjmp(png_jmpbuf(writer.png))) return false;
  png_set_write_fn(writer.png, &out, write_to_stream, flush_stream);
  png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(screen.width),
               static_cast<png_uint_32>(screen.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png, writer.info);
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const u32 argb = screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
      // The casts keep the low byte, so 0xFF112233 becomes 11 22 33 and alpha is lost.
      row[x * 3] = static_cast<png_byte>(argb >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(argb >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(argb);
    }
    png_write_row(writer.png, row);
  }
  png_write_end(writer.png, writer.info);
  return true;
}

}  // namespace

void write_png(const std::filesystem::path& path, const ComposedScreen& screen) {
  OutputFile file(path);
  PngError error;
  // Allocated here and not in png_encode, where a long jump would skip its destructor.
  std::vector<png_byte> row(static_cast<std::size_t>(screen.width) * 3);
  {
    PngWriter writer(error);
    if (!png_encode(writer, file.stream(), screen, row.data())) {
      throw std::runtime_error("cannot write " + path.string() + ": " + error.message);
    }
  }
  // Reached only after a complete encode, and after the writer is destroyed.
  file.commit();
}

}  // namespace sp
