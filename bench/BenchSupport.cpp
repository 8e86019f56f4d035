/*
 * Times, checks and merges benchmark figures, with 0 standing for "not measured" throughout. The
 * indexed accessors treat the doubles of Figures as an array, which lets TakeFastest merge them in
 * one loop.
 */
#include "bench/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void KeepFastest(double& best, double seconds) {
  if (best == 0 || seconds < best) best = seconds;
}

namespace {

// memcpy at byte offsets and offsetof both rely on these properties of Figures.
static_assert(std::is_trivially_copyable_v<Figures> && std::is_standard_layout_v<Figures>);
constexpr std::size_t kFirstFigure = offsetof(Figures, lines);
static_assert((offsetof(Figures, digest) - kFirstFigure) % sizeof(double) == 0,
              "the figures are doubles, side by side");

}  // namespace

// i must be below kFigureCount; nothing checks it here.
double FigureAt(const Figures& f, std::size_t i) {
  double value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&f) + kFirstFigure + i * sizeof value,
              sizeof value);
  return value;
}

void SetFigureAt(Figures& f, std::size_t i, double value) {
  std::memcpy(reinterpret_cast<unsigned char*>(&f) + kFirstFigure + i * sizeof value, &value,
              sizeof value);
}

// With 0 in into and 3 in from, 3 is taken; with 2 and 0, 2 stays. events lies before the first
// figure, so it is not merged.
void TakeFastest(Figures& into, const Figures& from) {
  for (std::size_t i = 0; i < kFigureCount; ++i) {
    const double mine = FigureAt(into, i), theirs = FigureAt(from, i);
    if (theirs != 0 && (mine == 0 || theirs < mine)) SetFigureAt(into, i, theirs);
  }
  // The first nonzero digest is kept; differing ones are not compared here.
  if (!into.digest) into.digest = from.digest;
  if (!into.ownDigest) into.ownDigest = from.ownDigest;
}

}  // namespace bench
