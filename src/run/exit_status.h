// The exit statuses of the programs (showplayer, showtool, and the browser page's calls): how the
// end of a run, or of a command, is reported.
#pragma once

namespace sp {

inline constexpr int kExitOk = 0;          // the show played (its own return code, always 0)
inline constexpr int kExitHostFailed = 1;  // the file cannot be read, or the host failed
inline constexpr int kExitUsage = 2;       // wrong command line
inline constexpr int kExitMalformed = 3;   // the show is refused as malformed

}  // namespace sp
