/*
 * Collects a program's output as a byte stream, with a running CRC and size, holding a bounded
 * part in memory and the rest in a temporary file. Bytes enter through put(), which calls spill()
 * when the memory part grows too large. The stream's order is head, file, then the unspilled tail
 * of memory_, and for_each_piece() hands it out that way; bytes() and text() build on it.
 */
#include "pc/standard_output.h"

#include <stdexcept>

#include "util/crc32.h"

namespace sp {

StandardOutput::StandardOutput() = default;
StandardOutput::~StandardOutput() = default;
StandardOutput::StandardOutput(StandardOutput&&) noexcept = default;
StandardOutput& StandardOutput::operator=(StandardOutput&&) noexcept = default;

void StandardOutput::put(u8 byte) {
  put(std::span<const u8>(&byte, 1));
}

void StandardOutput::put(std::span<const u8> bytes) {
  crc_ = crc32_update(crc_, bytes);
  size_ += bytes.size();
  memory_.insert(memory_.end(), bytes.begin(), bytes.end());
  if (file_ == nullptr) {
    // The head grows only until the file exists; after that head_ stays fixed and marks where the
    // tail starts.
    head_ = std::min(memory_.size(), kInMemory);
    // One byte over kInMemory creates the file and writes just that byte; later spills wait for a
    // tail of at least kInMemory bytes.
    if (memory_.size() > kInMemory) spill();
  } else if (memory_.size() - head_ >= kInMemory) {
    spill();
  }
}

// Writes the bytes of memory_ past the head to the temporary file.
void StandardOutput::spill() {
  if (file_ == nullptr) {
    file_.reset(std::tmpfile());
    if (file_ == nullptr) {
      throw std::runtime_error("the program's standard output cannot be kept: no temporary file");
    }
  }
  const std::size_t n = memory_.size() - head_;
  if (std::fwrite(memory_.data() + head_, 1, n, file_.get()) != n) {
    throw std::runtime_error(
        "the program's standard output cannot be kept: the temporary file "
        "cannot be written");
  }
  // Dropping the written tail keeps the next spill from writing it twice.
  memory_.resize(head_);
  memory_.shrink_to_fit();
}

void StandardOutput::for_each_piece(const std::function<void(std::span<const u8>)>& take) const {
  const std::span<const u8> kept(memory_);
  if (head_ > 0) take(kept.first(head_));
  if (file_ != nullptr) {
    std::FILE* f = file_.get();
    std::vector<u8> piece(1 << 16);
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) {
      throw std::runtime_error("the program's standard output cannot be read back");
    }
    for (;;) {
      const std::size_t n = std::fread(piece.data(), 1, piece.size(), f);
      if (n > 0) take(std::span<const u8>(piece.data(), n));
      // A short read means end of file or an error; ferror tells them apart.
      if (n < piece.size()) break;
    }
    const bool failed = std::ferror(f) != 0;
    // Back to the end, so that the next spill appends instead of overwriting.
    std::fseek(f, 0, SEEK_END);
    if (failed) throw std::runtime_error("the program's standard output cannot be read back");
  }
  if (kept.size() > head_) take(kept.subspan(head_));
}

std::vector<u8> StandardOutput::bytes() const {
  std::vector<u8> all;
  for_each_piece(
      [&all](std::span<const u8> piece) { all.insert(all.end(), piece.begin(), piece.end()); });
  return all;
}

std::string StandardOutput::text() const {
  const auto all = bytes();
  return {all.begin(), all.end()};
}

}  // namespace sp
