// Changes to the files of a folder, as editors make them: written in place, or written as a new
// file that is then renamed over the old one, made or removed. Seen through Linux's inotify;
// the files of folders inside it are not watched unless they are added.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace sp::showtool {

class FolderWatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FolderWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // An editor's save is a burst of changes (a backup, a new file, a rename); the folder has
  // settled once it has been quiet this long.
  static constexpr auto kSettle = std::chrono::milliseconds(100);

  explicit FolderWatch(const std::filesystem::path& folder);  // throws FolderWatchError
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Watches the files of another folder too (again: nothing new); false where it cannot.
  bool add(const std::filesystem::path& folder);

  // Without waiting: true once for each burst of changes, when the folder has settled after it.
  bool changed();

 private:
  int fd_ = -1;
  bool pending_ = false;
  Clock::time_point last_change_{};
};

}  // namespace sp::showtool
