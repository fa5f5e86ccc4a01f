/*
 * Measures and classifies one real-mode instruction from its bytes, without running it.
 * decode_instruction takes the prefixes, looks up in a form table what follows the opcode, and
 * adds up the ModRM, displacement and immediate bytes. Once the length is known to fit, it notes
 * whether memory is written and, for two-byte opcodes, picks the policy. The helpers depend on
 * their arguments alone, so no state passes from one call to the next.
 */
#include "cpu8086/instructions.h"

namespace sp {
namespace {

// What follows an opcode byte: a ModRM byte (with its SIB and displacement), and an immediate.
enum Immediate : u8 {
  kNoImmediate,
  kByte,        // ib
  kWord,        // iw
  kFull,        // iz: a word, or a doubleword with the operand-size prefix
  kFarPointer,  // a full offset, then a segment word
  kOffset,      // moffs: a word, or a doubleword with the address-size prefix
  kEnter,       // iw, then ib
};

// Holds the kind of immediate and not its size, because the size of some kinds depends on the
// prefixes, which the form tables do not see.
struct Form {
  bool modrm;
  Immediate immediate;
};

// Prefix bytes and 0F do not reach this table, since decode_instruction takes them first; that is
// why the ranges can pass over them without a case of their own.
Form one_byte_form(u8 op) {
  if (op < 0x40) {
    // The arithmetic opcodes repeat in rows of eight, so the low three bits give the form: 0 to 3
    // take a ModRM byte, 4 an immediate byte for AL, 5 a full immediate for AX or EAX. For
    // example, 3Dh (cmp ax, imm) has low bits 5.
    switch (op & 7) {
      case 0:
      case 1:
      case 2:
      case 3:
        return {true, kNoImmediate};
      case 4:
        return {false, kByte};
      case 5:
        return {false, kFull};
      default:
        return {false, kNoImmediate};
    }
  }
  if (op < 0x60) return {false, kNoImmediate};
  if (op >= 0x70 && op <= 0x7F) return {false, kByte};
  if (op >= 0x84 && op <= 0x8F) return {true, kNoImmediate};
  if (op >= 0xB0 && op <= 0xB7) return {false, kByte};
  if (op >= 0xB8 && op <= 0xBF) return {false, kFull};
  if (op >= 0xD8 && op <= 0xDF) return {true, kNoImmediate};
  switch (op) {
    case 0x62:
    case 0x63:
      return {true, kNoImmediate};
    case 0x68:
      return {false, kFull};
    case 0x69:
      return {true, kFull};
    case 0x6A:
      return {false, kByte};
    case 0x6B:
      return {true, kByte};
    case 0x80:
    case 0x82:
    case 0x83:
      return {true, kByte};
    case 0x81:
      return {true, kFull};
    case 0x9A:
    case 0xEA:
      return {false, kFarPointer};
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
      return {false, kOffset};
    case 0xA8:
      return {false, kByte};
    case 0xA9:
      return {false, kFull};
    case 0xC0:
    case 0xC1:
      return {true, kByte};
    case 0xC2:
    case 0xCA:
      return {false, kWord};
    case 0xC4:
    case 0xC5:
      return {true, kNoImmediate};
    case 0xC6:
      return {true, kByte};
    case 0xC7:
      return {true, kFull};
    case 0xC8:
      return {false, kEnter};
    case 0xCD:
    case 0xD4:
    case 0xD5:
      return {false, kByte};
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      return {true, kNoImmediate};
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:
    case 0xEB:
      return {false, kByte};
    case 0xE8:
    case 0xE9:
      return {false, kFull};
    case 0xF6:
    case 0xF7:
    case 0xFE:
    case 0xFF:
      return {true, kNoImmediate};  // F6/F7: see below
    default:
      return {false, kNoImmediate};
  }
}

Form two_byte_form(u8 op) {
  if (op >= 0x80 && op <= 0x8F) return {false, kFull};         // jcc rel
  if (op >= 0xC8 && op <= 0xCF) return {false, kNoImmediate};  // bswap
  switch (op) {
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0B:
    case 0x0E:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x37:
    case 0x77:
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA8:
    case 0xA9:
    case 0xAA:
      return {false, kNoImmediate};
    case 0x0F:  // 3DNow!: ModRM, then the operation byte
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0xA4:
    case 0xAC:
    case 0xBA:
    case 0xC2:
    case 0xC4:
    case 0xC5:
    case 0xC6:
      return {true, kByte};
    default:
      // An opcode not listed above counts as having a ModRM byte and no immediate, so a new case
      // is needed here only for one that differs.
      return {true, kNoImmediate};
  }
}

// The ModRM byte's bytes after it (SIB and displacement).
std::size_t modrm_extra(u8 modrm, bool address32, const u8* next, std::size_t left) {
  // A mod of 3 names a register, so nothing follows. With 16-bit addressing, mod 0 with rm 6 is
  // the exception: it means a bare 16-bit address and not [bp], so two bytes follow.
  const u8 mod = modrm >> 6;
  const u8 rm = modrm & 7;
  if (mod == 3) return 0;
  if (!address32) {
    if (mod == 0) return rm == 6 ? 2 : 0;
    return mod == 1 ? 1 : 2;
  }
  std::size_t extra = 0;
  u8 base = rm;
  if (rm == 4) {
    // The SIB byte is cut off. 99 exceeds the 15 bytes that decode_instruction allows, so its
    // final length check fails and the length stays 0.
    if (left < 1) return 99;
    base = next[0] & 7;
    extra = 1;
  }
  // With mod 0, base 5 stands for a 32-bit displacement without a base register, whether it came
  // from rm or from the SIB byte. For example, ModRM 04h with SIB 25h gives 1 + 4 = 5 bytes.
  if (mod == 0) return extra + (base == 5 ? 4 : 0);
  return extra + (mod == 1 ? 1 : 4);
}

// Works on a copy, so the length and the memory flags already found are kept and only the
// treatment changes.
Instruction named(Instruction i, InstructionPolicy policy, const char* name,
                  HostInstruction host = HostInstruction::kNone) {
  i.policy = policy;
  i.name = name;
  i.host = host;
  return i;
}

// The policy of a two-byte opcode (0F op, with its ModRM byte where it has one).
Instruction two_byte_policy(Instruction i, u8 op, u8 modrm, bool has_modrm, bool rep) {
  const u8 reg = (modrm >> 3) & 7;
  const bool memory = has_modrm && (modrm >> 6) != 3;
  using P = InstructionPolicy;
  switch (op) {
    case 0x00: {
      static const char* const names[] = {"sldt", "str",  "lldt", "ltr",
                                          "verr", "verw", "jmpe", "0F 00 /7"};
      return named(i, P::kStop, names[reg]);
    }
    case 0x01:
      if (!memory) {
        // With a register operand, whole ModRM values are instructions of their own, so these are
        // matched before the reg field is looked at. F9h, for example, is rdtscp although its reg
        // field is 7.
        switch (modrm) {
          case 0xF9:
            return named(i, P::kHost, "rdtscp", HostInstruction::kRdtscp);
          case 0xD0:
            return i;  // xgetbv: the emulated processor's own register
          case 0xCA:
          case 0xCB:
            return i;  // clac, stac: a flag
          case 0xC8:
            return named(i, P::kStop, "monitor");
          case 0xC9:
            return named(i, P::kStop, "mwait");
          case 0xD1:
            return named(i, P::kStop, "xsetbv");
          case 0xF8:
            return named(i, P::kStop, "swapgs");
          default:
            break;
        }
        if (reg == 4) return i;  // smsw to a register: the emulated processor's CR0
        if (reg == 6) return named(i, P::kStop, "lmsw");
        return named(i, P::kStop, "a system instruction (0F 01)");
      }
      switch (reg) {
        case 0:
        case 1:
        case 4:
          return i;  // sgdt, sidt, smsw: the emulated processor's state
        case 2:
          return named(i, P::kStop, "lgdt");
        case 3:
          return named(i, P::kStop, "lidt");
        case 6:
          return named(i, P::kStop, "lmsw");
        default:
          return named(i, P::kStop, "invlpg");
      }
    case 0x02:
      return named(i, P::kStop, "lar");
    case 0x03:
      return named(i, P::kStop, "lsl");
    case 0x05:
      return named(i, P::kStop, "syscall");
    case 0x06:
      return named(i, P::kStop, "clts");
    case 0x07:
      return named(i, P::kStop, "sysret");
    case 0x08:
      return named(i, P::kStop, "invd");
    case 0x09:
      return named(i, P::kStop, "wbinvd");
    case 0x20:
      return named(i, P::kStop, "mov from a control register");
    case 0x21:
      return named(i, P::kStop, "mov from a debug register");
    case 0x22:
      return named(i, P::kStop, "mov to a control register");
    case 0x23:
      return named(i, P::kStop, "mov to a debug register");
    case 0x24:
    case 0x26:
      return named(i, P::kStop, "mov with a test register");
    case 0x30:
      return named(i, P::kStop, "wrmsr");
    case 0x31:
      return named(i, P::kHost, "rdtsc", HostInstruction::kRdtsc);
    case 0x32:
      return named(i, P::kStop, "rdmsr");
    case 0x33:
      return named(i, P::kHost, "rdpmc", HostInstruction::kRdpmc);
    case 0x34:
      return named(i, P::kStop, "sysenter");
    case 0x35:
      return named(i, P::kStop, "sysexit");
    case 0x37:
      return named(i, P::kStop, "getsec");
    case 0x78:
    case 0x79:
      return named(i, P::kStop, "a virtualization instruction");
    case 0xA2:
      return named(i, P::kHost, "cpuid", HostInstruction::kCpuid);
    case 0xAA:
      return named(i, P::kStop, "rsm");
    case 0xC7:
      // The same opcode means different things by operand: with a register, reg 6 and 7 are the
      // random-number group, while with memory they are virtualization. The memory form with reg
      // 1, cmpxchg8b, falls through to the last return and runs.
      if (!memory && reg == 6) return named(i, P::kInvalid, "rdrand");
      if (!memory && reg == 7) return named(i, P::kInvalid, rep ? "rdpid" : "rdseed");
      if (memory && (reg == 3 || reg == 4 || reg == 5)) return named(i, P::kStop, "xrstors/xsaves");
      if (memory && (reg == 6 || reg == 7))
        return named(i, P::kStop, "a virtualization instruction");
      return i;
    default:
      return i;
  }
}

bool one_byte_stores(u8 op, u8 modrm, bool has_modrm) {
  const bool memory = has_modrm && (modrm >> 6) != 3;
  const u8 reg = (modrm >> 3) & 7;
  if (op < 0x40 && (op & 7) < 2 && memory) return true;  // ALU rm, r
  switch (op) {
    case 0x06:
    case 0x0E:
    case 0x16:
    case 0x1E:
    case 0x60:
    case 0x68:
    case 0x6A:
    case 0x9C:
    case 0x6C:
    case 0x6D:
    case 0xA4:
    case 0xA5:
    case 0xAA:
    case 0xAB:
    case 0xC8:
    case 0xCC:
    case 0xCD:
    case 0xCE:
    case 0xE8:
    case 0x9A:
      return true;
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
      // In this group, reg 7 is cmp, which only sets flags.
      return memory && reg != 7;
    case 0x86:
    case 0x87:
    case 0x88:
    case 0x89:
    case 0x8C:
    case 0x8F:
    case 0xC6:
    case 0xC7:
    case 0xC0:
    case 0xC1:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      return memory;
    case 0xF6:
    case 0xF7:
      // Only not (2) and neg (3) write their operand back; test, mul and div leave it alone.
      return memory && (reg == 2 || reg == 3);
    case 0xFE:
      return memory && reg < 2;
    case 0xFF:
      // inc and dec store only with a memory operand, but the two calls (2, 3) and push (6) write
      // to the stack even when the operand is a register.
      return (memory && reg < 2) || reg == 2 || reg == 3 || reg == 6;
    case 0xD9:
    case 0xDB:
    case 0xDD:
    case 0xDF:
      // Among these memory forms, reg 0, 4 and 5 are loads or unassigned; the others store a
      // value, a control or status word, or the saved state.
      return memory && reg >= 1 && reg != 4 && reg != 5;
    default:
      return op >= 0x50 && op <= 0x57;
  }
}

}  // namespace

// Each early return leaves the length at 0, though reads may already be set, so a caller must test
// the length before the other fields. As an example, 66 81 06 34 12 and four immediate bytes count
// as prefix 1, opcode 1, ModRM 1, displacement 2 and immediate 4: length 9.
Instruction decode_instruction(const u8* bytes, std::size_t available) {
  constexpr std::size_t kLongest = 15;
  // The processor refuses an instruction of more than 15 bytes; lowering the limit here makes the
  // checks below report one as not whole.
  if (available > kLongest) available = kLongest;
  Instruction in;
  std::size_t at = 0;
  bool operand32 = false;
  bool address32 = false;
  bool rep = false;
  // Prefixes may come in any order and may repeat, so flags are gathered until the first other
  // byte, the opcode. Bytes that are prefixes to the end run into the limit and give length 0.
  for (;; ++at) {
    if (at >= available) return in;
    const u8 b = bytes[at];
    if (b == 0x66) {
      operand32 = true;
    } else if (b == 0x67) {
      address32 = true;
    } else if (b == 0xF2 || b == 0xF3) {
      rep = true;
    } else if (!(b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 ||
                 b == 0xF0)) {
      break;
    }
  }
  const u8 op = bytes[at++];
  Form form{};
  bool two_byte = false;
  u8 op2 = 0;
  if (op == 0x0F) {
    if (at >= available) return in;
    op2 = bytes[at++];
    two_byte = true;
    if (op2 == 0x38 || op2 == 0x3A) {  // three-byte opcodes: ModRM, and 0F 3A an ib
      if (at >= available) return in;
      // The third opcode byte is stepped over unread, as it does not affect the length.
      ++at;
      form = {true, op2 == 0x3A ? kByte : kNoImmediate};
    } else {
      form = two_byte_form(op2);
    }
  } else {
    form = one_byte_form(op);
  }
  u8 modrm = 0;
  if (form.modrm) {
    if (at >= available) return in;
    modrm = bytes[at++];
    at += modrm_extra(modrm, address32, bytes + at, available - at);
    in.reads = (modrm >> 6) != 3;
  }
  std::size_t immediate = 0;
  switch (form.immediate) {
    case kNoImmediate:
      break;
    case kByte:
      immediate = 1;
      break;
    case kWord:
      immediate = 2;
      break;
    case kFull:
      // Code here is 16-bit, so the prefix widens the operand from two bytes to four.
      immediate = operand32 ? 4 : 2;
      break;
    case kFarPointer:
      immediate = operand32 ? 6 : 4;
      break;
    case kOffset:
      immediate = address32 ? 4 : 2;
      in.reads = true;
      break;
    case kEnter:
      immediate = 3;
      break;
  }
  // The form tables see only the opcode, but whether F6 and F7 have an immediate depends on the
  // reg field: only 0 and 1, test, do. F6 06 34 12 80 thus has length 1 + 1 + 2 + 1 = 5.
  if (!two_byte && (op == 0xF6 || op == 0xF7) && ((modrm >> 3) & 7) < 2) {
    immediate = op == 0xF6 ? 1 : (operand32 ? 4 : 2);  // test rm, imm
  }
  at += immediate;
  // One check is enough for displacement and immediate together, because their bytes are counted
  // and never read.
  if (at > available) return in;
  in.length = static_cast<u8>(at);
  if (two_byte) {
    const bool memory = form.modrm && (modrm >> 6) != 3;
    // The two pushes, of fs and gs, store without a ModRM operand; the others here store only when
    // their operand is in memory.
    in.stores = (op2 >= 0x90 && op2 <= 0x9F && memory) || op2 == 0xA0 || op2 == 0xA8 ||
                ((op2 == 0xAB || op2 == 0xB3 || op2 == 0xBB || op2 == 0xB0 || op2 == 0xB1 ||
                  op2 == 0xC0 || op2 == 0xC1 || op2 == 0xC7) &&
                 memory);
    return two_byte_policy(in, op2, modrm, form.modrm, rep);
  }
  in.stores = one_byte_stores(op, modrm, form.modrm);
  if (op >= 0xA4 && op <= 0xAF) in.reads = op != 0xAA && op != 0xAB;  // string reads
  if (op == 0x63) return named(in, InstructionPolicy::kStop, "arpl");
  return in;
}

}  // namespace sp
