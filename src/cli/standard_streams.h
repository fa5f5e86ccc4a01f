// The end of a program's run: standard output and standard error are flushed and checked, so
// that a write that failed (a full disk, a closed pipe) is not reported as success.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "run/exit_status.h"

namespace sp {

// `status` when both streams took everything written to them; otherwise kExitHostFailed, with a
// message on standard error (if it still takes one).
inline int finish_standard_streams(const char* program, int status) {
  std::cout.flush();
  errno = 0;
  const bool out_failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  const int out_error = errno;
  if (out_failed) {
    std::cerr << program << ": cannot write standard output"
              << (out_error != 0 ? std::string(": ") + std::strerror(out_error) : std::string())
              << "\n";
  }
  std::cerr.flush();
  const bool err_failed = !std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  return out_failed || err_failed ? kExitHostFailed : status;
}

}  // namespace sp
