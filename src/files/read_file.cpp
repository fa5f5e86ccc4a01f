#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "show/show_file.h"
#include "util/text.h"

namespace sp {
namespace {

// An open file descriptor, closed on every way out.
class Input {
 public:
  explicit Input(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), owned_(true) {}
  // A descriptor the program keeps open (standard input).
  explicit Input(int fd) : fd_(fd), owned_(false) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  // Appends bytes until `bytes` holds `want` or the file ends; false on a read error.
  bool read_up_to(std::vector<u8>& bytes, std::size_t want) {
    while (bytes.size() < want) {
      const std::size_t before = bytes.size();
      const std::size_t chunk = std::min<std::size_t>(want - before, 1 << 16);
      bytes.resize(before + chunk);
      const ssize_t n = ::read(fd_, bytes.data() + before, chunk);
      if (n < 0 && errno == EINTR) {
        bytes.resize(before);
        continue;
      }
      bytes.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n < 0) return false;
      if (n == 0) break;
    }
    return true;
  }

 private:
  int fd_;
  bool owned_;
};

bool open_input(Input& in, std::string& error) {
  if (in.fd() < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(in.fd(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "it is a folder";
    return false;
  }
  return true;
}

std::optional<ShowFileBytes> read_show_bytes(Input& in, std::string& error) {
  ShowFileBytes show;
  // The header's fields say how far the image can reach; one byte more tells whether the file
  // goes on past it.
  bool ok = in.read_up_to(show.bytes, kMzHeaderFields);
  const std::size_t limit = show_file_read_limit(show.bytes);
  ok = ok && in.read_up_to(show.bytes, limit + 1);
  if (!ok) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  if (show.bytes.size() > limit) {
    show.bytes.resize(limit);
    show.goes_on = true;
  }
  return show;
}

}  // namespace

std::optional<std::vector<u8>> read_binary_file(const std::filesystem::path& path, std::size_t cap,
                                                const char* kind, std::string& error) {
  Input in(path);
  if (!open_input(in, error)) return std::nullopt;
  std::vector<u8> bytes;
  if (!in.read_up_to(bytes, cap + 1)) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  if (bytes.size() > cap) {
    error = "it is larger than " + with_commas(cap) + " bytes, the most read of " + kind;
    return std::nullopt;
  }
  return bytes;
}

std::optional<ShowFileBytes> read_show_file_bytes(const std::filesystem::path& path,
                                                  std::string& error) {
  Input in(path);
  if (!open_input(in, error)) return std::nullopt;
  return read_show_bytes(in, error);
}

std::optional<ShowFileBytes> read_show_standard_input(std::string& error) {
  Input in(STDIN_FILENO);
  if (!open_input(in, error)) return std::nullopt;
  // A show is never typed in: without this the program would wait for the keyboard.
  if (::isatty(in.fd()) != 0) {
    error = "it is a terminal (give the show with < SHOW or through a pipe)";
    return std::nullopt;
  }
  return read_show_bytes(in, error);
}

}  // namespace sp
