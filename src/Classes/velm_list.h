#pragma once
// The one design of the model's owning lists of named elements: the list constructs each
// element from a name and a description, owns it until it is deleted or the list is
// destroyed, and hands out plain pointers. Members add the operations they offer.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "contract.h"

// TElement: constructible from (name, description, index); the list reads its stored
// Name directly (it befriends the list) and calls Get_index, which runs the element's check.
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
  TElement* Get_by_name(const QString& name) const;
  // The member checks the name with its own message before it calls this.
  TElement* Add(const QString& name, const QString& description);
  bool Delete(TElement* element);

 private:
  static QString Not_held_message() {
    return QStringLiteral(
        "Удаляемый элемент не принадлежит списку!{77D7612F-CEB4-48CE-881B-E19C725E6F14}");
  }

  std::vector<std::unique_ptr<TElement>> Items;
  int32_t Count_ = 0;
};

template <class TElement>
TVelm_list<TElement>::~TVelm_list() {
  for (std::unique_ptr<TElement>& slot : Items) slot.reset();  // ascending slot order
}

template <class TElement>
TElement* TVelm_list<TElement>::Get_by_name(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  TElement* found = nullptr;
  for (const std::unique_ptr<TElement>& slot : Items) {
    if (slot->Name == name) found = slot.get();  // the last match wins
  }
  return found;
}

template <class TElement>
TElement* TVelm_list<TElement>::Add(const QString& name, const QString& description) {
  if (Get_by_name(name) != nullptr) return nullptr;
  const auto slot_count = static_cast<int32_t>(Items.size());
  Items.reserve(Items.size() + 1);  // exactly one slot more, no spare capacity
  Items.emplace_back();
  try {
    Items.back() = std::make_unique<TElement>(name, description, slot_count);
  } catch (...) {
    Items.pop_back();  // no empty slot is left behind
    throw;
  }
  ++Count_;
  return Items.back().get();
}

template <class TElement>
bool TVelm_list<TElement>::Delete(TElement* element) {
  // The element's stored index need not be its slot once a lower element was deleted, so
  // the slot is found by reference; an element this list does not hold is refused whole.
  VELM_ASSERT(element != nullptr, Not_held_message());
  element->Get_index();
  auto slot = Items.begin();
  while (slot != Items.end() && slot->get() != element) ++slot;
  VELM_ASSERT(slot != Items.end(), Not_held_message());
  slot->reset();
  --Count_;
  Items.erase(slot);  // the later elements move down one slot and keep their stored index
  Items.shrink_to_fit();
  return true;
}
