// The perfect-hash construction shared by the asset generator (build time)
// and the lookup (run time): one 64-bit key per map, one displacement pair
// per bucket of about five keys; a lookup is one hash and one probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace assets {

struct Disp {
  uint32_t d1, d2;
};

struct PhfHashes {
  uint32_t g, f1, f2;
};

inline uint64_t phf_mix(uint64_t seed, std::string_view key) {
  uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // splitmix64 finaliser: spreads the FNV state over all 64 bits.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

inline PhfHashes phf_hash(uint64_t key, std::string_view s) {
  uint64_t a = phf_mix(key, s);
  uint64_t b = phf_mix(key ^ 0x9e3779b97f4a7c15ULL, s);
  return PhfHashes{uint32_t(a >> 32), uint32_t(a), uint32_t(b)};
}

inline size_t phf_slot(const PhfHashes& h, Disp d, size_t len) {
  uint32_t v = d.d2 + h.f1 * d.d1 + h.f2;  // wraps, on purpose
  return size_t(v % uint32_t(len));
}

inline size_t phf_index(uint64_t key, const Disp* disps, size_t ndisps, size_t len, std::string_view s) {
  PhfHashes h = phf_hash(key, s);
  return phf_slot(h, disps[h.g % ndisps], len);
}

}  // namespace assets
