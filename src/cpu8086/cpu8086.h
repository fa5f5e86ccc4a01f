// The 8086 core: the show file's own program code, run on an emulated 8086 (unicorn) over the
// emulated PC, as DOS would run it.
//
// The program reaches the PC as it reached the real machine: `in` and `out` go to the PC's ports,
// int 10h, 16h and 21h to its BIOS and DOS services, memory is the PC's 1 MiB. The retrace wait is
// a polling loop on port 3DAh, and the status bit follows the polls so that a wait for the start
// of the retrace presents exactly one frame, as the native player's wait does. Key bytes enter the
// handler that interrupt vector 09h holds, between runs of the processor, while its interrupt
// flag is set.
//
// The program is untrusted: it sees nothing but the PC's memory and ports, and whatever the PC
// does not provide (an interrupt, a DOS function) stops the run with a message naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/pc.h"
#include "show/show_file.h"

namespace sp {

// The program's code stopped the run: it asked for something the PC does not provide, ran on
// without waiting for the retrace, or broke the processor's rules.
class CodeStopped : public ShowHalted {
 public:
  using ShowHalted::ShowHalted;
};

// Throws MalformedShow when DOS could not load the file (its relocation table lies outside the
// header).
void check_dos_load(const ShowFile& file);

class Cpu8086 {
 public:
  // The work the program may do between two frames before it counts as a runaway, in units of a
  // plain instruction (a store, a stop of the processor, a service call count more: about a
  // second of this machine's time whatever the program does).
  static constexpr std::uint64_t kInstructionsPerFrame = 40'000'000;
  // Where DOS puts the program segment prefix: the 256 bytes before the image.
  static constexpr u16 kPspSegment = Pc::kImageSegment - 0x10;

  // Loads the file as DOS would: the image at Pc::kImageSegment with its relocations applied, the
  // program segment prefix before it, SS:SP and CS:IP from the header, DS and ES on the prefix.
  Cpu8086(Pc& pc, const ShowFile& file,
          std::uint64_t instructions_per_frame = kInstructionsPerFrame);
  ~Cpu8086();
  Cpu8086(const Cpu8086&) = delete;
  Cpu8086& operator=(const Cpu8086&) = delete;

  // Runs the program to its end: Pc::dos_exit throws ProgramExit. A stop throws CodeStopped; the
  // retrace listener's own exceptions (a frame limit, a host that quits) pass through.
  [[noreturn]] void run();

  // The work done so far, in the budget's units.
  std::uint64_t work() const;
  // How often the emulator was opened again with the machine's state carried over.
  std::uint64_t reopens() const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace sp
