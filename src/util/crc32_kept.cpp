#include "util/crc32_kept.h"

#include <algorithm>
#include <cstring>

#include "util/crc32.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SHOWPLAYER_CLMUL 1
#include <immintrin.h>
#endif

namespace sp {
namespace {

// The change of `n` bytes into `change`, and the new bytes into `kept`; whether any byte changed.
// Eight bytes a step.
bool take_change(const u8* now, u8* kept, u8* change, std::size_t n) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, now + i, 8);
    std::memcpy(&b, kept + i, 8);
    const std::uint64_t x = a ^ b;
    any |= x;
    std::memcpy(change + i, &x, 8);
    std::memcpy(kept + i, &a, 8);
  }
  for (; i < n; ++i) {
    const u8 x = static_cast<u8>(now[i] ^ kept[i]);
    any |= x;
    change[i] = x;
    kept[i] = now[i];
  }
  return any != 0;
}

#ifdef SHOWPLAYER_CLMUL
bool has_carryless_multiply() {
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// The 16-byte chunks [first, end) of `now` against `kept`: the copy takes them, and each chunk's
// change (new XOR old) times the weights of its two words is added to `sum`. Unchanged chunks add
// zero: a branch to pass over them would be taken at random, and costs more than the multiply.
//
// In the CRC's bit order a word w (its first byte's lowest bit first) is the polynomial of degree
// 63 whose bit i is the coefficient of x^(63-i), and a weight k that of degree 31, bit j of
// x^(31-j): the carry-less product's bit i+j is then the coefficient of x^(94-i-j). The sum,
// moved up one bit, is a 12-byte message whose register is the change of the CRC.
__attribute__((target("pclmul,sse4.1"))) void add_changes(const u8* now, u8* kept,
                                                          const u32* weights, std::size_t first,
                                                          std::size_t end, std::uint64_t sum[2]) {
  __m128i total = _mm_set_epi64x(static_cast<long long>(sum[1]), static_cast<long long>(sum[0]));
  for (std::size_t chunk = first; chunk < end; ++chunk) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + 16 * chunk));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + 16 * chunk));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + 16 * chunk), a);
    const __m128i x = _mm_xor_si128(a, b);
    const __m128i k =
        _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + 2 * chunk)));
    total = _mm_xor_si128(
        total, _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)));
  }
  sum[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(total));
  sum[1] = static_cast<std::uint64_t>(_mm_extract_epi64(total, 1));
}
#else
bool has_carryless_multiply() {
  return false;
}
#endif

}  // namespace

void KeptCrc32::reset(std::span<const u8> bytes) {
  bytes_ = bytes;
  kept_.assign(bytes.begin(), bytes.end());
  crc_ = crc32(bytes);
  multiply_ = method_ == Method::kBest && kept_.size() % 16 == 0 && has_carryless_multiply();
  sum_[0] = sum_[1] = 0;
  run_from_ = run_to_ = 0;
  if (multiply_) {
    // x^(8d) mod P for the word that d bytes follow: the register 1 (its highest bit, in the CRC's
    // bit order) moved on d zero bytes; 8 more bytes for each word nearer the start.
    weights_.resize(kept_.size() / 8);
    u32 weight = 0x80000000u;
    for (std::size_t word = weights_.size(); word-- > 0;) {
      weights_[word] = weight;
      weight = crc32_shift(weight, 8);
    }
  }
}

void KeptCrc32::changed(std::size_t from, std::size_t to) {
  to = std::min(to, kept_.size());
  if (from >= to) return;
#ifdef SHOWPLAYER_CLMUL
  if (multiply_) {
    add_changes(bytes_.data(), kept_.data(), weights_.data(), from / 16, (to + 15) / 16, sum_);
    return;
  }
#endif
  constexpr std::size_t kJoinedGap = 2048;
  if (run_to_ > run_from_ && from >= run_from_ && from <= run_to_ + kJoinedGap) {
    run_to_ = std::max(run_to_, to);
    return;
  }
  if (run_to_ > run_from_) fold(run_from_, run_to_);
  run_from_ = from;
  run_to_ = to;
}

u32 KeptCrc32::value() {
  if (multiply_) {
    if ((sum_[0] | sum_[1]) == 0) return crc_;
    const std::uint64_t low = sum_[0] << 1;
    const std::uint64_t high = sum_[1] << 1 | sum_[0] >> 63;
    u8 message[12];
    for (int i = 0; i < 8; ++i) message[i] = static_cast<u8>(low >> (8 * i));
    for (int i = 0; i < 4; ++i) message[8 + i] = static_cast<u8>(high >> (8 * i));
    crc_ ^= crc32_register(message);
    sum_[0] = sum_[1] = 0;
    return crc_;
  }
  if (run_to_ > run_from_) fold(run_from_, run_to_);
  run_from_ = run_to_ = 0;
  return crc_;
}

// Bytes [from, to) may have changed. The copy takes them, and when any differs the CRC changes by
// the register of the change (new XOR old) moved on to the end of the bytes. Zero bytes of the
// change before its first other byte leave the register at zero: no need to leave them out.
void KeptCrc32::fold(std::size_t from, std::size_t to) {
  change_.resize(std::max(change_.size(), to - from));
  if (!take_change(&bytes_[from], &kept_[from], change_.data(), to - from)) return;
  const u32 reg = crc32_register(std::span(change_).first(to - from));
  crc_ ^= crc32_shift(reg, kept_.size() - to);
}

}  // namespace sp
