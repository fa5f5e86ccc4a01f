// The instructions of the show's code as the 8086 core sees them before they run: each block of
// code is decoded once when it is first entered (and again when its bytes have changed), for its
// work (the runaway budget) and for the instructions that an 8086 lacks and that the core must not
// let the emulator run as it would.
//
// One policy for every instruction that an 8086 lacks:
//   kRun      instructions that only compute on registers and memory (those of the 186, 286, 386
//             and later that work in real mode: pusha, enter, 32-bit registers, movzx, bswap,
//             cmpxchg, the floating-point unit, ...) run as the emulated processor runs them;
//   kHost     instructions that read the host's time or identity (rdtsc, rdtscp, rdpmc, cpuid)
//             give values of the emulated machine instead, the same on every run;
//   kInvalid  instructions whose result would come from the host (rdrand, rdseed) raise the
//             invalid-opcode exception, as on a processor without them;
//   kStop     the debug, control, test and model-specific registers, the descriptor tables,
//             lmsw, and every instruction that leaves real mode or acts on the machine beyond the
//             program (system calls, cache and TLB control, monitor/mwait, virtualization) stop
//             the run with a message naming the instruction, as the PC does for what it does not
//             provide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/types.h"

namespace sp {

enum class InstructionPolicy : u8 { kRun, kHost, kInvalid, kStop };

enum class HostInstruction : u8 { kNone, kRdtsc, kRdtscp, kRdpmc, kCpuid };

struct Instruction {
  u8 length = 0;        // 0: the bytes do not form a whole instruction (cut off, or longer than 15)
  bool stores = false;  // writes memory (a store, a push, a string store, an interrupt frame)
  bool reads = false;   // reads a memory operand
  InstructionPolicy policy = InstructionPolicy::kRun;
  HostInstruction host = HostInstruction::kNone;
  const char* name = nullptr;  // the instruction's name, for kHost, kInvalid and kStop
};

// Decodes the real-mode instruction at `bytes` (at most `available` of them).
Instruction decode_instruction(const u8* bytes, std::size_t available);

}  // namespace sp
