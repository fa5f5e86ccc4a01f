/*
 * Finds ffmpeg on PATH, runs it as a child process and feeds it raw frames through a pipe. The
 * constructor builds the arguments, spawns the child with the pipe as its standard input and
 * ignores SIGPIPE; frame() converts the changed rows and sends the whole picture; finish() closes
 * the pipe, which tells ffmpeg that the input is over, and checks how it ended. input_ and child_
 * are -1 when there is nothing to close or wait for, which tells the destructor what is left to
 * clean up.
 */
#include "host/record/video_pipe.h"
#include "host/record/recorder_base.h"
#include "pc/machine.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace sp {

std::optional<std::filesystem::path> find_ffmpeg() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty entry, as in "/usr/bin::/bin", stands for the current directory.
    const std::filesystem::path candidate =
        std::filesystem::path(dir.empty() ? "." : std::string(dir)) / "ffmpeg";
    // A directory passes the X_OK test when it can be searched, so one named ffmpeg has to be
    // ruled out separately.
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest = rest.substr(colon + 1);
  }
}

VideoPipe::VideoPipe(const std::filesystem::path& ffmpeg, const std::filesystem::path& output,
                     const std::string& container, const std::vector<std::string>& codec, Size size,
                     PipeFormat format)
    : size_(size), format_(format) {
  if (format == PipeFormat::kYCbCr420) planes_.emplace(size, YCbCrPlanes::Chroma::k420);
  // ffmpeg applies the options before "-i" to the input and those after it to the output. Raw
  // video has no header, so pixel format, size and rate must all be given here.
  std::vector<std::string> args = {ffmpeg.string(),
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "rawvideo",
                                   "-pix_fmt",
                                   format == PipeFormat::kRgb ? "rgb24" : "yuv420p",
                                   "-video_size",
                                   std::to_string(size.width) + "x" + std::to_string(size.height),
                                   "-framerate",
                                   std::to_string(machine::kFrameRateNumerator) + "/" +
                                       std::to_string(machine::kFrameRateDenominator),
                                   "-i",
                                   "pipe:0"};
  args.insert(args.end(), codec.begin(), codec.end());
  // Each chroma sample is the mean of its 2 × 2, centred between them: the file says so.
  if (format == PipeFormat::kYCbCr420) {
    for (const char* a : {"-chroma_sample_location", "center"}) args.emplace_back(a);
  }
  // Standard input carries the frames, so ffmpeg cannot ask there whether to overwrite; "-y"
  // answers in advance.
  for (const char* a : {"-f", container.c_str(), "-y"}) args.emplace_back(a);
  args.push_back(output.string());
  // These pointers lead into the strings of args, which must not change until the child is
  // spawned.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads the pipe as its standard input and closes both original descriptors. If it
  // kept the write end, it would never see the end of its input.
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const int spawned =
      ::posix_spawn(&child_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  // The read end is closed on this side too: while a copy is open here, writing after ffmpeg has
  // gone would not fail with EPIPE.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  // posix_spawn() returns its error number instead of setting errno. The destructor does not run
  // after a throw from here, so the write end is closed by hand.
  if (spawned != 0) {
    ::close(fds[1]);
    child_ = -1;
    throw std::runtime_error("cannot start " + ffmpeg.string() + ": " + std::strerror(spawned));
  }
  input_ = fds[1];
  // A write to a pipe whose reader has gone must fail with EPIPE, not end the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous_sigpipe_);
}

VideoPipe::~VideoPipe() {
  if (input_ >= 0) ::close(input_);
  // Still set only if nothing has waited for the child yet. Waiting after the signal keeps it from
  // staying behind as a zombie.
  if (child_ > 0) {
    ::kill(child_, SIGTERM);
    wait();
  }
  ::sigaction(SIGPIPE, &previous_sigpipe_, nullptr);
}

int VideoPipe::wait() {
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once waited for, the process id may be given to another process, so it must not be signalled
  // or waited for again.
  child_ = -1;
  return status;
}

void VideoPipe::write_all(const u8* bytes, std::size_t length) {
  // A write may take only part of the data: if 65,536 of 921,600 bytes go through, the loop
  // continues with the remaining 856,064.
  while (length > 0) {
    const ssize_t n = ::write(input_, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) {
        // The reader is gone, so ffmpeg's exit status is collected for the message; child_ becomes
        // -1 and a later finish() throws.
        const int status = wait();
        throw std::runtime_error("ffmpeg stopped before the last frame" +
                                 (WIFEXITED(status)
                                      ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                      : std::string()));
      }
      throw std::runtime_error(std::string("writing to ffmpeg: ") + std::strerror(errno));
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void VideoPipe::frame(std::span<const u32> pixels, std::span<const u8> changed) {
  if (planes_) {
    // Only the marked rows are converted, but the full frame is sent, since raw video cannot leave
    // out rows. The others keep their bytes from the frame before.
    planes_->convert(pixels, changed);
    write_all(planes_->bytes().data(), planes_->bytes().size());
    return;
  }
  argb_rows_to_rgb(pixels, size_.width, changed, rgb_);
  write_all(rgb_.data(), rgb_.size());
}

void VideoPipe::finish() {
  if (child_ < 0) throw std::runtime_error("ffmpeg has already ended");
  ::close(input_);
  // The pipe has to be closed before the wait, or ffmpeg would go on waiting for frames and
  // neither side would end. The -1 keeps the destructor from closing the descriptor twice.
  input_ = -1;
  const int status = wait();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (WIFEXITED(status)) {
    throw std::runtime_error("ffmpeg failed (exit status " + std::to_string(WEXITSTATUS(status)) +
                             ")");
  }
  throw std::runtime_error("ffmpeg ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace sp
