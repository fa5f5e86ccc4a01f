#include "tools/showtool/folder_watch.h"

#include <cerrno>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace sp::showtool {

#if defined(__linux__)

FolderWatch::FolderWatch(const std::filesystem::path& folder) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    throw FolderWatchError("cannot watch " + folder.string() + ": " + std::strerror(errno));
  }
  if (!add(folder)) {
    const int error = errno;
    ::close(fd_);
    throw FolderWatchError("cannot watch " + folder.string() + ": " + std::strerror(error));
  }
}

bool FolderWatch::add(const std::filesystem::path& folder) {
  // A file written in place is whole once it is closed; a new file renamed over the old one
  // arrives as moved in; the folder itself moved away or removed ends what can be seen.
  constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  return ::inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(), kMask) >= 0;
}

FolderWatch::~FolderWatch() {
  ::close(fd_);
}

bool FolderWatch::changed() {
  alignas(inotify_event) char events[4096];
  // Which file changed does not matter: the whole project is built again.
  while (::read(fd_, events, sizeof events) > 0) {
    pending_ = true;
    last_change_ = Clock::now();
  }
  if (!pending_ || Clock::now() - last_change_ < kSettle) return false;
  pending_ = false;
  return true;
}

#else

FolderWatch::FolderWatch(const std::filesystem::path& folder) {
  throw FolderWatchError("cannot watch " + folder.string() +
                         ": watching a folder needs Linux (inotify)");
}

FolderWatch::~FolderWatch() = default;

bool FolderWatch::add(const std::filesystem::path&) {
  return false;
}

bool FolderWatch::changed() {
  return false;
}

#endif

}  // namespace sp::showtool
