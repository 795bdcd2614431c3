#pragma once
// The one design of the model's owning lists of named elements: the list constructs each
// element from a name and a description, owns it until it is deleted or the list is
// destroyed, and hands out plain pointers. Members add the operations they offer.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "contract.h"

// TElement: constructible from (name, description, index); the list reads its stored
// Name directly (it befriends the list) and calls Get_index, which runs the element's check.
//
// The lists hold a handful of elements, so they stay plain: one array slot per element and
// no spare capacity, every look-up scans all slots, and a deletion moves the later elements.
template <class TElement>
class TVelm_list {
 public:
  TVelm_list() = default;
  TVelm_list(const TVelm_list&) = delete;
  TVelm_list& operator=(const TVelm_list&) = delete;
  ~TVelm_list();

  int32_t Count() const { return Count_; }
  // The array's shape, for checks: the slots it holds (always Count), the slots it has room
  // for (always as many), and the element in one slot, in the order of adding.
  size_t Slot_count() const { return Items_.size(); }
  size_t Slot_capacity() const { return Items_.capacity(); }
  const TElement* Item(size_t slot) const { return Items_.at(slot).get(); }

 protected:
  // The element of that exact name (code unit by code unit), nullptr for none or an empty name.
  TElement* Get_by_name(const QString& name) { return Find(name); }
  const TElement* Get_by_name(const QString& name) const { return Find(name); }
  // The member checks the name with its own message before it calls this.
  TElement* Add(const QString& name, const QString& description);
  bool Delete(TElement* element);

 private:
  static QString Not_held_message() {
    return QStringLiteral(
        "Удаляемый элемент не принадлежит списку!{77D7612F-CEB4-48CE-881B-E19C725E6F14}");
  }

  using TItems = std::vector<std::unique_ptr<TElement>>;

  TElement* Find(const QString& name) const;
  void Remove_slot(typename TItems::iterator slot) noexcept;

  TItems Items_;
  int32_t Count_ = 0;
};

template <class TElement>
TVelm_list<TElement>::~TVelm_list() {
  for (std::unique_ptr<TElement>& slot : Items_) slot.reset();  // ascending slot order
}

template <class TElement>
TElement* TVelm_list<TElement>::Find(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  TElement* found = nullptr;
  for (const std::unique_ptr<TElement>& slot : Items_) {
    if (slot->Name == name) found = slot.get();  // no early exit: the last match wins
  }
  return found;
}

template <class TElement>
TElement* TVelm_list<TElement>::Add(const QString& name, const QString& description) {
  if (Get_by_name(name) != nullptr) return nullptr;
  const auto slot_count = static_cast<int32_t>(Items_.size());
  // Capacity equals size here, so this reallocates to exactly one slot more.
  Items_.reserve(Items_.size() + 1);
  Items_.emplace_back();
  try {
    Items_.back() = std::make_unique<TElement>(name, description, slot_count);
  } catch (...) {
    Remove_slot(std::prev(Items_.end()));  // no empty slot is left behind
    throw;
  }
  ++Count_;
  return Items_.back().get();
}

template <class TElement>
bool TVelm_list<TElement>::Delete(TElement* element) {
  VELM_ASSERT(element != nullptr, Not_held_message());
  // Get_index is called for its check alone: an element whose stored index is invalid is
  // refused before anything changes. The stored index need not be the element's slot once a
  // lower element was deleted, so the slot is found by reference, and an element this list
  // does not hold is refused whole.
  static_cast<void>(element->Get_index());
  const auto slot =
      std::find_if(Items_.begin(), Items_.end(),
                   [&](const std::unique_ptr<TElement>& e) { return e.get() == element; });
  VELM_ASSERT(slot != Items_.end(), Not_held_message());
  // Destroyed by hand rather than through reset(), which is noexcept: should the element's
  // destruction fail, the list is made whole again before the failure goes on.
  TElement* const doomed = slot->release();
  try {
    delete doomed;
  } catch (...) {
    --Count_;
    Remove_slot(slot);
    throw;
  }
  --Count_;
  Remove_slot(slot);
  return true;
}

// The later elements move down one slot, keeping their stored index, and the array shrinks
// to exactly the slots that remain.
template <class TElement>
void TVelm_list<TElement>::Remove_slot(typename TItems::iterator slot) noexcept {
  std::move(std::next(slot), Items_.end(), slot);
  Items_.pop_back();
  Items_.shrink_to_fit();  // keeps the larger array, rather than fail, when memory is short
}
