#pragma once
// The name index a list keeps beside its slots: an open-addressing table of (name hash, slot
// number) pairs. It holds no names; the list confirms a candidate slot where the name lives,
// so a look-up touches one table entry and, on a hash match, one slot.

#include <QString>
#include <cstdint>
#include <vector>

class TName_index {
 public:
  static constexpr uint32_t kNo_slot = UINT32_MAX;

  static uint32_t Hash_of(const QString& name);

  // The slot of the first entry with that hash for which is_it(slot) holds, kNo_slot for none.
  template <class TIs_it>
  uint32_t Find(uint32_t hash, TIs_it is_it) const;
  // Adds an entry; the table grows first when it would be more than half full.
  void Insert(uint32_t hash, uint32_t slot);
  // Removes the entry of that hash and slot, which must be present.
  void Erase(uint32_t hash, uint32_t slot);
  // Drops every entry and sizes the table for count entries, for a list that renumbers its slots.
  void Reset(uint32_t count);

 private:
  struct TEntry {
    uint32_t Hash = 0;
    uint32_t Slot = kNo_slot;  // kNo_slot: a free entry
  };

  uint32_t Home(uint32_t hash) const { return hash & Mask(); }
  uint32_t Mask() const { return static_cast<uint32_t>(Entries.size() - 1); }
  void Place(TEntry entry);

  std::vector<TEntry> Entries;  // empty, or a power of two in size
  uint32_t Used = 0;
};

template <class TIs_it>
uint32_t TName_index::Find(uint32_t hash, TIs_it is_it) const {
  if (Entries.empty()) return kNo_slot;
  for (uint32_t at = Home(hash); Entries[at].Slot != kNo_slot; at = (at + 1) & Mask()) {
    if (Entries[at].Hash == hash && is_it(Entries[at].Slot)) return Entries[at].Slot;
  }
  return kNo_slot;
}
