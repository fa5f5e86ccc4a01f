// What a program sends to standard output through DOS, kept for the end of the run in bounded
// memory whatever the program prints: a running CRC-32 and the byte count for the trace, the
// bytes themselves in memory up to kInMemory, and every byte past that in a temporary file that
// is written as the output grows and read back, in order, when the run's output is written out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/types.h"

namespace sp {

class StandardOutput {
 public:
  // The bytes kept in memory before the rest goes to the temporary file.
  static constexpr std::size_t kInMemory = std::size_t{1} << 20;

  StandardOutput();
  ~StandardOutput();
  StandardOutput(StandardOutput&&) noexcept;
  StandardOutput& operator=(StandardOutput&&) noexcept;

  // Throws std::runtime_error when the temporary file cannot be written.
  void put(u8 byte);
  void put(std::span<const u8> bytes);

  std::uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  u32 crc() const { return crc_; }

  // Every byte in order, in pieces. Throws std::runtime_error when the temporary file cannot be
  // read back.
  void for_each_piece(const std::function<void(std::span<const u8>)>& take) const;
  // Every byte at once: for outputs known to be small (tests, a host that shows the text).
  std::vector<u8> bytes() const;
  std::string text() const;

 private:
  void spill();

  std::vector<u8> memory_;  // the first bytes, then (once spilling) the bytes not yet written out
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, CloseFile> file_;  // the bytes after the first kInMemory
  std::uint64_t size_ = 0;
  std::size_t head_ = 0;  // bytes of memory_ that came before the file's
  u32 crc_ = 0;
};

}  // namespace sp
