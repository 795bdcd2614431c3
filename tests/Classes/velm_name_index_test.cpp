// The lists' name index, driven with chosen hashes so that entries collide, runs cross the
// end of the table, and erasures open gaps in the middle of a run.

#include "velm_name_index.h"

#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

TEST(TName_index, EmptyIndexFindsNothing) {
  TName_index index;
  EXPECT_EQ(index.Find(0, [](uint32_t) { return true; }), TName_index::kNo_slot);
  index.Reset(100);
  EXPECT_EQ(index.Find(0, [](uint32_t) { return true; }), TName_index::kNo_slot);
}

TEST(TName_index, FindAsksOnlyAboutEntriesOfTheSameHash) {
  TName_index index;
  index.Insert(7, 1);
  index.Insert(7 + 8, 2);  // the same home in a table of eight
  index.Insert(7, 3);
  std::set<uint32_t> asked;
  const uint32_t none = index.Find(7, [&](uint32_t slot) {
    asked.insert(slot);
    return false;
  });
  EXPECT_EQ(none, TName_index::kNo_slot);
  EXPECT_EQ(asked, (std::set<uint32_t>{1, 3}));
  EXPECT_EQ(index.Find(7, [](uint32_t slot) { return slot == 3; }), 3u);
  EXPECT_EQ(index.Find(15, [](uint32_t) { return true; }), 2u);
}

struct TCollision_case {
  const char* name;
  uint32_t hash_step;  // 0: every entry has the same hash
  uint32_t first_hash;
};

// Runs of colliding entries, one at the end of the table so that it wraps to the start;
// every erasure in the middle of a run must leave the rest of the run findable.
TEST(TName_index, EraseInsideARunKeepsTheRestFindable) {
  const TCollision_case cases[] = {
      {"one hash for all", 0, 5},
      {"one hash at the table end", 0, 0xFFFFFFFFu},
      {"neighbouring homes", 1, 3},
      {"homes that wrap", 1, 0xFFFFFFFDu},
  };
  for (const TCollision_case& c : cases) {
    TName_index index;
    std::map<uint32_t, uint32_t> hash_of;  // slot -> hash
    for (uint32_t slot = 0; slot < 40; ++slot) {
      hash_of[slot] = c.first_hash + c.hash_step * slot;
      index.Insert(hash_of[slot], slot);
    }
    for (uint32_t slot : {20u, 0u, 39u, 21u, 5u}) {
      index.Erase(hash_of[slot], slot);
      hash_of.erase(slot);
      for (const auto& [held, hash] : hash_of) {
        EXPECT_EQ(index.Find(hash, [&](uint32_t at) { return at == held; }), held)
            << c.name << ": slot " << held << " after erasing " << slot;
      }
      EXPECT_EQ(
          index.Find(c.first_hash + c.hash_step * slot, [&](uint32_t at) { return at == slot; }),
          TName_index::kNo_slot)
          << c.name << ": erased slot " << slot;
    }
  }
}

// Random inserts and erasures against a plain map, across several growths of the table:
// with few hashes (one long run of collisions) and with hashes spread over the whole range
// (many short runs, entries whose home is another's gap).
TEST(TName_index, AgreesWithAMapOverManyChanges) {
  for (const uint32_t distinct_hashes : {64u, 0u}) {  // 0: the whole range
    TName_index index;
    std::map<uint32_t, uint32_t> held;  // slot -> hash
    std::vector<uint32_t> given_hash;   // by slot
    std::mt19937 random(20261218);
    for (int step = 1; step <= 20000; ++step) {
      if (held.empty() || random() % 3 != 0) {
        const uint32_t hash = distinct_hashes == 0 ? random() : random() % distinct_hashes;
        const auto slot = static_cast<uint32_t>(given_hash.size());
        index.Insert(hash, slot);
        given_hash.push_back(hash);
        held[slot] = hash;
      } else {
        auto victim = held.begin();
        std::advance(victim, random() % held.size());
        index.Erase(victim->second, victim->first);
        held.erase(victim);
      }
      if (step % 5000 != 0) continue;
      // Every slot ever given is found under its hash exactly while it is held.
      for (uint32_t slot = 0; slot < given_hash.size(); ++slot) {
        const uint32_t expected = held.count(slot) != 0 ? slot : TName_index::kNo_slot;
        ASSERT_EQ(index.Find(given_hash[slot], [&](uint32_t at) { return at == slot; }), expected)
            << distinct_hashes << " hashes, step " << step << ", slot " << slot;
      }
    }
  }
}

TEST(TName_index, ResetDropsEveryEntry) {
  TName_index index;
  for (uint32_t slot = 0; slot < 100; ++slot) index.Insert(slot, slot);
  index.Reset(10);
  for (uint32_t slot = 0; slot < 100; ++slot)
    EXPECT_EQ(index.Find(slot, [](uint32_t) { return true; }), TName_index::kNo_slot) << slot;
  index.Insert(42, 0);
  EXPECT_EQ(index.Find(42, [](uint32_t) { return true; }), 0u);
}

TEST(TName_index, EqualNamesHashAlike) {
  const QString name = QStringLiteral("Точка_1");
  const QString copy(name.data(), name.size());  // its own code units, not shared ones
  ASSERT_NE(copy.constData(), name.constData());
  EXPECT_EQ(TName_index::Hash_of(name), TName_index::Hash_of(copy));
}

}  // namespace
