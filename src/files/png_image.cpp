/*
 * Converts between 32-bit canvas pixels and PNG data, with both ends held in memory. Either
 * direction passes through packed 8-bit RGB, so alpha is dropped on encoding and comes back as
 * 0xFF. A libpng failure becomes an exception carrying the message left in the png_image.
 */
#include "files/png_image.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace sp {
namespace {

// Frees what libpng holds for an image on every way out.
struct ImageGuard {
  png_image& image;
  ~ImageGuard() { png_image_free(&image); }
};

}  // namespace

std::vector<u8> encode_png(Size size, std::span<const u32> pixels) {
  if (pixels.size() != static_cast<std::size_t>(size.width) * size.height) {
    throw std::runtime_error("PNG: the canvas does not match its size");
  }
  std::vector<u8> rgb;
  argb_to_rgb(pixels, rgb);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = PNG_FORMAT_RGB;
  // Freeing is valid even before libpng has attached anything, because the zeroed struct holds a
  // null opaque pointer.
  ImageGuard guard{image};
  png_alloc_size_t length = 0;
  // Without a buffer this call only works out the length; the second one writes the bytes and
  // updates length.
  if (!png_image_write_to_memory(&image, nullptr, &length, 0, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("PNG: ") + image.message);
  }
  std::vector<u8> bytes(length);
  if (!png_image_write_to_memory(&image, bytes.data(), &length, 0, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("PNG: ") + image.message);
  }
  bytes.resize(length);
  return bytes;
}

std::vector<u32> decode_png(std::span<const u8> bytes, Size& size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{image};
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw std::runtime_error(std::string("PNG: ") + image.message);
  }
  // Set after the header is read, since that step fills in the file's own format; PNG_IMAGE_SIZE
  // depends on this value.
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("PNG: ") + image.message);
  }
  size = {static_cast<int>(image.width), static_cast<int>(image.height)};
  std::vector<u32> pixels(static_cast<std::size_t>(size.width) * size.height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // RGB bytes 0x12, 0x34, 0x56 give 0xFF123456.
    pixels[i] = 0xFF000000u | u32{rgb[i * 3]} << 16 | u32{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
  }
  return pixels;
}

}  // namespace sp
