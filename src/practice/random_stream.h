// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One stream of random numbers, the same on every machine for a seed and an
// index: the standard library's distributions differ from one library to
// the next, so the practice draws its own. Every caller has a stream of its
// own, so what one caller does never moves what another does.

#include <cmath>
#include <cstdint>

namespace varno {

class RandomStream {
 public:
  RandomStream(uint64_t seed, uint64_t index) : state_(seed ^ (0x9E3779B97F4A7C15ull * (index + 1))) {
    Next();
  }

  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // [0, 1)
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Between(double low, double high) { return low + (high - low) * Uniform(); }
  // 0 .. n - 1
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Uniform() * n); }
  bool Chance(double p) { return Uniform() < p; }
  double Gaussian() {  // Box-Muller, one of the pair
    const double u = 1.0 - Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * Uniform());
  }
  int Poisson(double mean) {  // Knuth: small means only, as a pile-up has
    const double limit = std::exp(-mean);
    int k = 0;
    for (double p = Uniform(); p > limit && k < 100; p *= Uniform()) ++k;
    return k;
  }
  // A Rayleigh draw with the given mean.
  double Rayleigh(double mean) {
    return mean * std::sqrt(-4.0 / 3.14159265358979 * std::log(1.0 - Uniform()));
  }

 private:
  uint64_t state_;
};

}  // namespace varno
