#include "bench/BenchSupport.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace bench {

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "mv_bench: %s\n", what.c_str());
  std::exit(1);
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

void KeepFastest(double& best, double seconds) {
  if (best == 0 || seconds < best) best = seconds;
}

void TakeFastest(Figures& into, const Figures& from) {
  static_assert(std::is_trivially_copyable_v<Figures> && std::is_standard_layout_v<Figures>);
  constexpr std::size_t first = offsetof(Figures, lines);
  constexpr std::size_t end = offsetof(Figures, digest);
  static_assert((end - first) % sizeof(double) == 0, "the figures are doubles, side by side");
  auto* to = reinterpret_cast<unsigned char*>(&into);
  const auto* source = reinterpret_cast<const unsigned char*>(&from);
  for (std::size_t at = first; at < end; at += sizeof(double)) {
    double mine, theirs;
    std::memcpy(&mine, to + at, sizeof mine);
    std::memcpy(&theirs, source + at, sizeof theirs);
    if (theirs != 0 && (mine == 0 || theirs < mine)) std::memcpy(to + at, &theirs, sizeof theirs);
  }
  if (!into.digest) into.digest = from.digest;
  if (!into.ownDigest) into.ownDigest = from.ownDigest;
}

}  // namespace bench
