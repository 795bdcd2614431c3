// The owning list design, observed through a small element type that records its life.

#include "velm_list.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <vector>

#include "contract.h"
#include "contract_expect.h"

namespace {

// The log that TProbe writes to. It is set only while a TVelmList test runs, and TProbe does not
// check it for null, so a probe must be neither built nor destroyed outside that time.
QStringList* Events = nullptr;

// Stands in for a real list element and logs its construction and destruction by name, which lets
// tests check how often and in what order the list does either.
struct TProbe {
  TProbe(const QString& name, const QString& description, int32_t index)
      : Name(name), Description(description), Index(index) {
    // Thrown before the event is logged, so an element that was never completed leaves no "built"
    // entry, and as its constructor failed, no "destroyed" entry either.
    if (name == QStringLiteral("refuses")) throw std::runtime_error("construction failed");
    Events->append(QStringLiteral("built ") + name);
  }
  // May fail, as a destruction is allowed to: the list must stay whole when it does.
  ~TProbe() noexcept(false) {
    // Logged before the possible throw, so a failing destruction is still recorded. The
    // noexcept(false) above is required: destructors are noexcept by default, and the exception
    // would otherwise end the program.
    Events->append(QStringLiteral("destroyed ") + Name);
    if (Fails_on_destruction) throw std::runtime_error("destruction failed");
  }

  int32_t Get_index() const {
    // The failure names this test file rather than velm_list.h, which is how a test can tell the
    // element's own check from the list's check.
    VELM_ASSERT(Index >= 0, QStringLiteral("probe index"));
    return Index;
  }

  QString Name;
  QString Description;
  int32_t Index;
  bool Fails_on_destruction = false;
};

// Makes the three operations callable from the tests by redeclaring them as public.
class TProbe_list : public TVelm_list<TProbe> {
 public:
  using TVelm_list::Add;
  using TVelm_list::Delete;
  using TVelm_list::Get_by_name;
};

// Must match the list's text in full, braces included, because Fails_with compares it from the
// start.
const QString kNot_held_message = QStringLiteral(
    "Удаляемый элемент не принадлежит списку!{77D7612F-CEB4-48CE-881B-E19C725E6F14}");

// One slot per element and not one more: the array's size is Count, its capacity its size,
// and no slot is empty.
::testing::AssertionResult Is_exact(const TProbe_list& list) {
  const size_t held = list.Slot_count();
  // Capacity is compared as well as size, so a list that grew in larger steps or kept spare room
  // after a deletion would fail here.
  if (held != static_cast<size_t>(list.Count()) || list.Slot_capacity() != held)
    return ::testing::AssertionFailure() << "Count " << list.Count() << ", size " << held
                                         << ", capacity " << list.Slot_capacity();
  for (size_t slot = 0; slot < held; ++slot) {
    if (list.Item(slot) == nullptr)
      return ::testing::AssertionFailure() << "slot " << slot << " empty";
  }
  return ::testing::AssertionSuccess();
}

// Reads the slots directly instead of looking names up, so it shows the physical order. An empty
// slot becomes a visible marker rather than a null access.
QStringList Names_in_slots(const TProbe_list& list) {
  QStringList names;
  for (size_t slot = 0; slot < list.Slot_count(); ++slot) {
    const TProbe* item = list.Item(slot);
    names.append(item != nullptr ? item->Name : QStringLiteral("(empty)"));
  }
  return names;
}

// Gives each test its own log. Lists local to a test body are destroyed before TearDown clears the
// pointer, so their destruction is still logged.
class TVelmList : public ::testing::Test {
 protected:
  void SetUp() override { Events = &events; }
  void TearDown() override { Events = nullptr; }

  QStringList events;
};

TEST_F(TVelmList, NewListIsEmpty) {
  TProbe_list list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("a")), nullptr);
  EXPECT_EQ(list.Get_by_name(QString()), nullptr);
  EXPECT_TRUE(Is_exact(list));
  // A new list reserves nothing in advance.
  EXPECT_EQ(list.Slot_capacity(), 0u);
}

TEST_F(TVelmList, AddGivesEachElementItsSlotAsIndex) {
  TProbe_list list;
  for (int i = 0; i < 5; ++i) {
    TProbe* added = list.Add(QString::number(i), QStringLiteral("d"));
    ASSERT_NE(added, nullptr);
    // The index is the element count before the addition: the first element gets 0 and the fifth
    // gets 4.
    EXPECT_EQ(added->Index, i);
    EXPECT_EQ(list.Count(), i + 1);
    EXPECT_TRUE(Is_exact(list)) << "after adding " << i;
  }
  EXPECT_EQ(list.Get_by_name(QStringLiteral("3"))->Index, 3);
}

TEST_F(TVelmList, AddRefusesAPresentNameAndKeepsTheFirst) {
  TProbe_list list;
  TProbe* first = list.Add(QStringLiteral("a"), QStringLiteral("first"));
  EXPECT_EQ(list.Add(QStringLiteral("a"), QStringLiteral("second")), nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("a")), first);
  EXPECT_EQ(first->Description, QStringLiteral("first"));
  // A single "built" entry shows that the name is looked up before anything is constructed; the
  // refused element never existed, not even briefly.
  EXPECT_EQ(events, QStringList{QStringLiteral("built a")});
  EXPECT_TRUE(Is_exact(list));
}

// Names are unique through Add, so a second match can only be made by renaming an element
// behind the list's back: the scan must still visit every slot and keep the last match, and
// an empty name must match nothing, even an element whose name was emptied.
TEST_F(TVelmList, GetByNameKeepsTheLastMatchAndIgnoresAnEmptyName) {
  TProbe_list list;
  list.Add(QStringLiteral("a"), QString());
  TProbe* b = list.Add(QStringLiteral("b"), QString());
  TProbe* c = list.Add(QStringLiteral("c"), QString());
  // The slots now read a, a, c and the lookup must return slot 1. After the next renaming they
  // read a, a, a and it must return slot 2. Stopping at the first match would return slot 0 both
  // times.
  b->Name = QStringLiteral("a");
  EXPECT_EQ(list.Get_by_name(QStringLiteral("a")), b);
  c->Name = QStringLiteral("a");
  EXPECT_EQ(list.Get_by_name(QStringLiteral("a")), c);
  c->Name.clear();
  EXPECT_EQ(list.Get_by_name(QString()), nullptr);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("")), nullptr);
}

// The near misses differ in letter case, by a trailing or leading space, by a missing last
// character and by an extra one, which excludes case folding, trimming and prefix matching.
TEST_F(TVelmList, GetByNameComparesCodeUnitsExactly) {
  TProbe_list list;
  TProbe* element = list.Add(QStringLiteral("Точка_1"), QString());
  EXPECT_EQ(list.Get_by_name(QStringLiteral("Точка_1")), element);
  for (const QString& other :
       {QStringLiteral("точка_1"), QStringLiteral("Точка_1 "), QStringLiteral(" Точка_1"),
        QStringLiteral("Точка_"), QStringLiteral("Точка_10")}) {
    EXPECT_EQ(list.Get_by_name(other), nullptr) << other.toStdString();
  }
}

TEST_F(TVelmList, FailedConstructionLeavesNoSlot) {
  TProbe_list list;
  list.Add(QStringLiteral("a"), QString());
  // The element's exception must reach the caller, and the room made for it must not remain as an
  // empty slot.
  EXPECT_THROW(list.Add(QStringLiteral("refuses"), QString()), std::runtime_error);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(Is_exact(list));
  // The scans still see only whole elements, and the next element takes the free slot.
  EXPECT_EQ(list.Get_by_name(QStringLiteral("refuses")), nullptr);
  TProbe* next = list.Add(QStringLiteral("b"), QString());
  ASSERT_NE(next, nullptr);
  // Index 1 again, the one the failed element would have had, because the count did not advance.
  EXPECT_EQ(next->Index, 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(Is_exact(list));
}

TEST_F(TVelmList, DeleteLastSlotDestroysOnlyThatElement) {
  TProbe_list list;
  for (const char* name : {"a", "b", "c", "d", "e"}) list.Add(QString::fromLatin1(name), QString());
  // Drops the "built" entries so that the log holds only what the deletion causes.
  events.clear();
  EXPECT_TRUE(list.Delete(list.Get_by_name(QStringLiteral("e"))));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(events, QStringList{QStringLiteral("destroyed e")});
  EXPECT_TRUE(Is_exact(list));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Get_by_name(QString(QChar(u'a' + i)))->Index, i);
  }
}

// Each deletion moves the elements behind it one slot down, in order, keeping their stored
// index, and shrinks the array by exactly that slot.
TEST_F(TVelmList, DeleteMovesTheLaterElementsDownOneSlot) {
  struct TCase {
    const char* deleted;
    // Names expected in slot order once the element has been deleted.
    QStringList slots_after;
  };
  const TCase cases[] = {
      {"a", {"b", "c", "d", "e"}},
      {"c", {"a", "b", "d", "e"}},
      {"d", {"a", "b", "c", "e"}},
      {"e", {"a", "b", "c", "d"}},
  };
  for (const TCase& c : cases) {
    TProbe_list list;
    for (const char* name : {"a", "b", "c", "d", "e"})
      list.Add(QString::fromLatin1(name), QString());
    EXPECT_TRUE(list.Delete(list.Get_by_name(QString::fromLatin1(c.deleted)))) << c.deleted;
    EXPECT_EQ(Names_in_slots(list), c.slots_after) << "deleting " << c.deleted;
    EXPECT_TRUE(Is_exact(list)) << "deleting " << c.deleted;
    for (size_t slot = 0; slot < list.Slot_count(); ++slot) {
      const TProbe* item = list.Item(slot);
      // Each stored index still equals the letter's original place. With a deleted, b lies in slot
      // 0 but keeps index 1, so an index must not be used as a slot number after a deletion.
      EXPECT_EQ(item->Index, item->Name.at(0).unicode() - u'a') << "deleting " << c.deleted;
    }
  }
}

// A failed destruction still takes the element's slot away, moves the later elements down and
// lowers Count, and then reaches the caller.
TEST_F(TVelmList, DeleteClosesTheSlotWhenDestructionFails) {
  TProbe_list list;
  for (const char* name : {"a", "b", "c"}) list.Add(QString::fromLatin1(name), QString());
  TProbe* b = list.Get_by_name(QStringLiteral("b"));
  // Only b fails, and only when it is destroyed; it sits in the middle, so c behind it must still
  // be moved.
  b->Fails_on_destruction = true;
  events.clear();
  EXPECT_THROW(list.Delete(b), std::runtime_error);
  EXPECT_EQ(events, QStringList{QStringLiteral("destroyed b")});
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(Is_exact(list));
  EXPECT_EQ(Names_in_slots(list), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  // c now occupies slot 1 but keeps the index 2 it was given when added.
  EXPECT_EQ(list.Get_by_name(QStringLiteral("c"))->Index, 2);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("b")), nullptr);
}

TEST_F(TVelmList, DeleteAfterLowerDeletionKeepsStoredIndex) {
  TProbe_list list;
  list.Add(QStringLiteral("a"), QString());
  TProbe* b = list.Add(QStringLiteral("b"), QString());
  TProbe* c = list.Add(QStringLiteral("c"), QString());
  // Before this, a, b and c hold slots and indexes 0, 1, 2. Afterwards b is in slot 0 with index 1
  // and c in slot 1 with index 2.
  list.Delete(list.Get_by_name(QStringLiteral("a")));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(b->Index, 1);
  EXPECT_EQ(c->Index, 2);
  // The next element gets the new slot count, an index already in use.
  TProbe* d = list.Add(QStringLiteral("d"), QString());
  // Two elements were left, so d gets index 2, the same as c. Indexes are therefore not unique
  // once something has been deleted.
  EXPECT_EQ(d->Index, 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(Is_exact(list));
  // c's stored index (2) is d's slot now: deleting c must destroy c, not d.
  events.clear();
  EXPECT_TRUE(list.Delete(c));
  EXPECT_EQ(events, QStringList{QStringLiteral("destroyed c")});
  EXPECT_EQ(list.Get_by_name(QStringLiteral("d")), d);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("b")), b);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("c")), nullptr);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(Is_exact(list));
}

// Membership is decided by the element's address. A null pointer, an element of another list and
// one that merely shares a held name are all refused, and neither list changes.
TEST_F(TVelmList, DeleteRefusesWhatTheListDoesNotHold) {
  TProbe_list list;
  list.Add(QStringLiteral("a"), QString());
  TProbe_list other;
  TProbe* foreign = other.Add(QStringLiteral("b"), QString());
  TProbe* namesake = other.Add(QStringLiteral("a"), QString());  // held by name, not by reference
  events.clear();
  EXPECT_TRUE(
      Fails_with([&] { list.Delete(nullptr); }, kNot_held_message, QStringLiteral("velm_list.h")));
  EXPECT_TRUE(
      Fails_with([&] { list.Delete(foreign); }, kNot_held_message, QStringLiteral("velm_list.h")));
  EXPECT_TRUE(
      Fails_with([&] { list.Delete(namesake); }, kNot_held_message, QStringLiteral("velm_list.h")));
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(other.Count(), 2);
  EXPECT_EQ(other.Get_by_name(QStringLiteral("b")), foreign);
  EXPECT_EQ(other.Get_by_name(QStringLiteral("a")), namesake);
}

TEST_F(TVelmList, DeleteRunsTheElementIndexCheckFirst) {
  TProbe_list list;
  // A local object that no list owns. Its index of -1 breaks the element's own check, and since it
  // is also not held, the message received tells which check came first.
  TProbe stray(QStringLiteral("stray"), QString(), -1);
  for (const char* name : {"a", "b", "c"}) list.Add(QString::fromLatin1(name), QString());
  TProbe* held = list.Get_by_name(QStringLiteral("b"));
  held->Index = -1;
  events.clear();
  // Both the stray and the held element must fail with the element's message, so the index is read
  // before membership is decided. A held element with a bad index is refused as well and stays in
  // its slot.
  for (TProbe* element : {&stray, held}) {
    EXPECT_TRUE(Fails_with([&] { list.Delete(element); }, QStringLiteral("probe index"),
                           QStringLiteral("velm_list_test.cpp")))
        << element->Name.toStdString();
  }
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(Is_exact(list));
  EXPECT_EQ(Names_in_slots(list),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// The inner block makes the list's destructor run before the log is compared. Clearing the log as
// the last step inside it leaves only the destructor's entries, and with b deleted earlier the
// expected order is a, c, d.
TEST_F(TVelmList, DestructionDestroysInAscendingSlotOrder) {
  {
    TProbe_list list;
    for (const char* name : {"a", "b", "c", "d"}) list.Add(QString::fromLatin1(name), QString());
    list.Delete(list.Get_by_name(QStringLiteral("b")));
    events.clear();
  }
  EXPECT_EQ(events, (QStringList{QStringLiteral("destroyed a"), QStringLiteral("destroyed c"),
                                 QStringLiteral("destroyed d")}));
}

// Thousands of adds, look-ups and deletions (at the front, at the end and anywhere) against a
// plain list of (name, stored index) in slot order; the destruction must follow that order.
TEST_F(TVelmList, AgreesWithAPlainListOverManyChanges) {
  // The index is stored beside the name because it stops matching the vector position after the
  // first deletion ahead of it.
  struct TExpected {
    QString name;
    int32_t index;
  };
  std::vector<TExpected> expected;
  // A fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(20261218);
  const auto name_of = [](uint32_t number) {
    return QStringLiteral("n") + QString::number(number);
  };
  {
    TProbe_list list;
    for (int step = 1; step <= 6000; ++step) {
      const uint32_t choice = random() % 8;
      // Choices 0 to 4 add, five cases in eight. The test for an empty list comes first because
      // the deletion branch computes size() - 1 and a remainder by size(), and neither works with
      // zero elements.
      if (expected.empty() || choice < 5) {  // adds outweigh deletions: the list grows
        // With 3000 possible names over 6000 steps, present names are drawn again and the refusal
        // path is exercised too.
        const QString name = name_of(random() % 3000);
        const bool present = std::any_of(expected.begin(), expected.end(),
                                         [&](const TExpected& e) { return e.name == name; });
        TProbe* added = list.Add(name, QString());
        if (present) {
          ASSERT_EQ(added, nullptr) << "step " << step;
        } else {
          ASSERT_NE(added, nullptr) << "step " << step;
          // The model has not yet taken the new entry, so its size is the index the list must have
          // assigned.
          ASSERT_EQ(added->Index, static_cast<int32_t>(expected.size())) << "step " << step;
          expected.push_back({name, added->Index});
        }
      } else {
        // Choice 5 deletes the first slot, 6 the last and 7 a random one, covering a shift of the
        // whole array, no shift and a shift of part of it.
        const size_t at = choice == 5   ? 0
                          : choice == 6 ? expected.size() - 1
                                        : random() % expected.size();
        ASSERT_TRUE(list.Delete(list.Get_by_name(expected[at].name))) << "step " << step;
        // erase closes the gap in order, just as the list must, while the stored indexes of later
        // entries stay as they are.
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
      }
      ASSERT_EQ(list.Count(), static_cast<int32_t>(expected.size())) << "step " << step;
      ASSERT_TRUE(Is_exact(list)) << "step " << step;
      // The cheap checks run at each step; the full comparison, which looks up each expected name,
      // runs every 500 steps, twelve times in all.
      if (step % 500 != 0) continue;
      for (const TExpected& e : expected) {
        const TProbe* found = list.Get_by_name(e.name);
        ASSERT_NE(found, nullptr) << "step " << step << ", " << e.name.toStdString();
        ASSERT_EQ(found->Name, e.name);
        ASSERT_EQ(found->Index, e.index) << "step " << step << ", " << e.name.toStdString();
      }
      // Added names run from n0 to n2999, so n3000 can never be present.
      ASSERT_EQ(list.Get_by_name(name_of(3000)), nullptr);
    }
    // Cleared just before the block ends, so the log then holds only the entries of the list's
    // destructor.
    events.clear();
  }
  QStringList destroyed;
  for (const TExpected& e : expected) destroyed.append(QStringLiteral("destroyed ") + e.name);
  EXPECT_EQ(events, destroyed);
}

}  // namespace
