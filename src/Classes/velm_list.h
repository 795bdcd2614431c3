#pragma once
// The one design of the model's owning lists of named elements: the list constructs each
// element from a name and a description, owns it until it is deleted or the list is
// destroyed, and hands out plain pointers. Members add the operations they offer.

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "contract.h"
#include "velm_name_index.h"

// TElement: constructible from (name, description, index); the list reads its stored
// Name directly (it befriends the list) and calls Get_index, which runs the element's check.
//
// Add, Get_by_name and Delete cost the same at a million elements as at ten: a name index
// beside the slots finds an element, and a deletion leaves a hole that is closed later, all
// holes at once, so that no deletion moves the elements behind it.
template <class TElement>
class TVelm_list {
 public:
  TVelm_list() = default;
  TVelm_list(const TVelm_list&) = delete;
  TVelm_list& operator=(const TVelm_list&) = delete;
  ~TVelm_list();

  int32_t Count() const { return Count_; }

 protected:
  // The element of that exact name (code unit by code unit), nullptr for none or an empty name.
  // Names are unique within a list, so the one match is also the last one.
  TElement* Get_by_name(const QString& name) { return Element_at(Slot_of(name)); }
  const TElement* Get_by_name(const QString& name) const { return Element_at(Slot_of(name)); }
  // The member checks the name with its own message before it calls this.
  TElement* Add(const QString& name, const QString& description);
  bool Delete(TElement* element);

 private:
  struct TSlot {
    std::unique_ptr<TElement> Element;  // nullptr: a hole left by Delete
    uint32_t Hash;                      // of the element's name, to rebuild the index
  };

  static QString Not_held_message() {
    return QStringLiteral(
        "Удаляемый элемент не принадлежит списку!{77D7612F-CEB4-48CE-881B-E19C725E6F14}");
  }
  // Get_index is called for its check alone: an element whose stored index is invalid is
  // refused before the list looks for it.
  static void Check_index(const TElement& element) { static_cast<void>(element.Get_index()); }

  uint32_t Slot_of(const QString& name) const { return Slot_of(name, TName_index::Hash_of(name)); }
  uint32_t Slot_of(const QString& name, uint32_t hash) const;
  TElement* Element_at(uint32_t slot) const {
    return slot == TName_index::kNo_slot ? nullptr : Slots[slot].Element.get();
  }
  void Close_holes();

  std::vector<TSlot> Slots;  // in the order of adding, which deletion keeps
  TName_index Index;         // every element's name hash and slot; holes have no entry
  int32_t Count_ = 0;        // the elements, that is the slots that are no hole
};

template <class TElement>
TVelm_list<TElement>::~TVelm_list() {
  for (TSlot& slot : Slots) slot.Element.reset();  // ascending slot order
}

template <class TElement>
uint32_t TVelm_list<TElement>::Slot_of(const QString& name, uint32_t hash) const {
  if (name.isEmpty()) return TName_index::kNo_slot;
  return Index.Find(hash, [&](uint32_t slot) { return Slots[slot].Element->Name == name; });
}

template <class TElement>
TElement* TVelm_list<TElement>::Add(const QString& name, const QString& description) {
  const uint32_t hash = TName_index::Hash_of(name);
  if (Slot_of(name, hash) != TName_index::kNo_slot) return nullptr;
  const auto slot = static_cast<uint32_t>(Slots.size());
  Index.Insert(hash, slot);
  try {
    Slots.push_back({std::make_unique<TElement>(name, description, Count_), hash});
  } catch (...) {
    Index.Erase(hash, slot);  // no slot is left behind
    throw;
  }
  ++Count_;
  return Slots.back().Element.get();
}

template <class TElement>
bool TVelm_list<TElement>::Delete(TElement* element) {
  // The element's stored index need not be its slot once a lower element was deleted, so
  // the slot is found by reference; an element this list does not hold is refused whole.
  VELM_ASSERT(element != nullptr, Not_held_message());
  Check_index(*element);
  const uint32_t hash = TName_index::Hash_of(element->Name);
  const uint32_t slot = Index.Find(
      hash, [&](uint32_t candidate) { return Slots[candidate].Element.get() == element; });
  VELM_ASSERT(slot != TName_index::kNo_slot, Not_held_message());
  Slots[slot].Element.reset();
  --Count_;
  Index.Erase(hash, slot);
  Close_holes();  // the later elements keep their stored index
  return true;
}

template <class TElement>
void TVelm_list<TElement>::Close_holes() {
  while (!Slots.empty() && Slots.back().Element == nullptr) Slots.pop_back();
  const auto holes = static_cast<int64_t>(Slots.size()) - Count_;
  if (holes <= Count_) return;
  // More holes than elements: closing them all now costs no more than the deletions that
  // made them. It renumbers the slots, so the index is built anew first; should that fail,
  // the list stays whole with its holes.
  TName_index rebuilt;
  rebuilt.Reset(static_cast<uint32_t>(Count_));
  uint32_t kept = 0;
  for (const TSlot& slot : Slots) {
    if (slot.Element != nullptr) rebuilt.Insert(slot.Hash, kept++);
  }
  std::erase_if(Slots, [](const TSlot& slot) { return slot.Element == nullptr; });
  Slots.shrink_to_fit();
  Index = std::move(rebuilt);
}
