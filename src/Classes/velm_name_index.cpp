#include "velm_name_index.h"

#include <QHashFunctions>
#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

namespace {

constexpr std::size_t kFirst_size = 8;

// A table at most half full keeps probe runs short; the size is a power of two.
std::size_t Size_for(std::size_t count) {
  return std::max(kFirst_size, std::bit_ceil(2 * count + 1));
}

}  // namespace

uint32_t TName_index::Hash_of(const QString& name) {
  // Qt's seeded string hash: fast (AES where the processor has it), and its seed differs
  // from process to process, so no set of names collides by design.
  static const std::size_t seed = QHashSeed::globalSeed();
  const std::size_t hash = qHash(name, seed);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void TName_index::Place(TEntry entry) {
  uint32_t at = Home(entry.Hash);
  while (Entries[at].Slot != kNo_slot) at = (at + 1) & Mask();
  Entries[at] = entry;
}

void TName_index::Insert(uint32_t hash, uint32_t slot) {
  if (2 * (std::size_t(Used) + 1) > Entries.size()) {
    std::vector<TEntry> old(Size_for(std::size_t(Used) + 1));
    std::swap(old, Entries);
    for (const TEntry& entry : old) {
      if (entry.Slot != kNo_slot) Place(entry);
    }
  }
  Place({hash, slot});
  ++Used;
}

void TName_index::Erase(uint32_t hash, uint32_t slot) {
  uint32_t gap = Home(hash);
  while (Entries[gap].Hash != hash || Entries[gap].Slot != slot) gap = (gap + 1) & Mask();
  // Backward shift: each later entry of the run that may sit at the gap moves into it, so a
  // search never meets a free entry before the entry it looks for.
  for (uint32_t at = (gap + 1) & Mask(); Entries[at].Slot != kNo_slot; at = (at + 1) & Mask()) {
    const uint32_t from_home = (at - Home(Entries[at].Hash)) & Mask();
    if (from_home >= ((at - gap) & Mask())) {
      Entries[gap] = Entries[at];
      gap = at;
    }
  }
  Entries[gap] = TEntry{};
  --Used;
}

void TName_index::Reset(uint32_t count) {
  Entries.assign(count == 0 ? 0 : Size_for(count), TEntry{});
  Used = 0;
}
