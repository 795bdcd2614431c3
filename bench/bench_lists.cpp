// The model's lists at the size they are used at: Add, Get_by_name and Delete on param lists of
// five params, against the same operations on a plain std::vector of the same params scanned by
// name. Timed per call, and counted in instructions per call by callgrind, which the machine's
// other load does not disturb. Its own program, linking the model alone.

#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_param.h"

namespace {

constexpr int kElements = 5;  // the handful a list holds
// Many small lists a sample, so that one phase runs long enough to time, yet all of them stay
// in the first-level caches as one list would.
constexpr int kLists = 1000;
constexpr int kSamples = 301;
constexpr double kGoal = 1.5;

enum class TScan { Whole, To_first_match };

// The floor: params in a plain std::vector beside their names, appended with push_back, erased
// in place, and found by a scan that visits every slot and keeps the last match, as the list's
// does; or, for a row without a goal, by a scan that stops at the first match.
template <TScan scan>
class TPlain_list {
 public:
  TVelmParam* Get_by_name(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    if constexpr (scan == TScan::To_first_match) {
      const auto slot = std::find_if(Slots.begin(), Slots.end(),
                                     [&](const TSlot& slot) { return slot.name == name; });
      return slot == Slots.end() ? nullptr : slot->param.get();
    }
    TVelmParam* found = nullptr;
    for (const TSlot& slot : Slots) {
      if (slot.name == name) found = slot.param.get();
    }
    return found;
  }
  TVelmParam* Add(const QString& name, const QString& description) {
    if (Get_by_name(name) != nullptr) return nullptr;
    const auto index = static_cast<int32_t>(Slots.size());
    Slots.push_back({name, std::make_unique<TVelmParam>(name, description, index)});
    return Slots.back().param.get();
  }
  bool Delete(TVelmParam* param) {
    const auto slot = std::find_if(Slots.begin(), Slots.end(),
                                   [&](const TSlot& slot) { return slot.param.get() == param; });
    if (slot == Slots.end()) return false;
    Slots.erase(slot);
    return true;
  }
  int32_t Count() const { return static_cast<int32_t>(Slots.size()); }

 private:
  struct TSlot {
    QString name;
    std::unique_ptr<TVelmParam> param;
  };
  std::vector<TSlot> Slots;
};

struct TPer_operation {
  double add = 0, get = 0, remove = 0;  // seconds or instructions per call
};

enum class TPhase { Add, Get, Delete };
constexpr const char* kPhase_names[] = {"add", "get", "delete"};
constexpr const char* kKind_names[] = {"list", "plain", "plain-first"};

// Runs one phase of a sample and gives what it measured (seconds, or 0 where callgrind counts).
using TRun_phase = std::function<double(TPhase, const std::function<void()>&)>;

double Timed(TPhase, const std::function<void()>& work) { return Seconds_of(work); }

const std::array<QString, kElements>& Names() {
  static const std::array<QString, kElements> names = {
      QStringLiteral("param_bane1"), QStringLiteral("param_bane2"), QStringLiteral("param_bane3"),
      QStringLiteral("param_bane4"), QStringLiteral("param_bane5")};
  return names;
}

// One sample: five params added to each list, each looked up by name, then each deleted in the
// order of adding, so that every deletion but the last moves the params behind it.
template <class TList>
TPer_operation Sample(std::vector<TList>& lists, const TRun_phase& run = Timed) {
  const QString description = QStringLiteral("descpr");
  std::vector<TVelmParam*> found(size_t(kLists) * kElements);
  const double calls = double(found.size());
  TPer_operation sample;
  sample.add = run(TPhase::Add,
                   [&] {
                     for (TList& list : lists)
                       for (const QString& name : Names()) list.Add(name, description);
                   }) /
               calls;
  sample.get = run(TPhase::Get,
                   [&] {
                     size_t at = 0;
                     for (TList& list : lists)
                       for (const QString& name : Names()) found[at++] = list.Get_by_name(name);
                   }) /
               calls;
  sample.remove = run(TPhase::Delete,
                      [&] {
                        size_t at = 0;
                        for (TList& list : lists)
                          for (int i = 0; i < kElements; ++i) list.Delete(found[at++]);
                      }) /
                  calls;
  for (const TList& list : lists) {
    if (list.Count() != 0) std::abort();  // every Delete must have found its param
  }
  return sample;
}

template <class TList>
TPer_operation Timed_per_operation() {
  std::vector<TList> lists(kLists);
  Sample(lists);  // the allocator warmed up
  std::vector<double> add, get, remove;
  for (int s = 0; s < kSamples; ++s) {
    const TPer_operation sample = Sample(lists);
    add.push_back(sample.add);
    get.push_back(sample.get);
    remove.push_back(sample.remove);
  }
  return {Median(add), Median(get), Median(remove)};
}

// In the child that callgrind runs with instrumentation off: one sample to warm the allocator
// up, then one whose given phase alone is instrumented, so that nothing of the setup counts.
template <class TList>
void Count_phase(TPhase counted) {
  std::vector<TList> lists(kLists);
  Sample(lists);
  Sample(lists, [&](TPhase at, const std::function<void()>& work) {
    if (at == counted) CALLGRIND_START_INSTRUMENTATION;
    work();
    if (at == counted) CALLGRIND_STOP_INSTRUMENTATION;
    return 0.0;
  });
}

template <size_t N>
int Position(const char* const (&names)[N], const char* name) {
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(names[i], name) == 0) return int(i);
  return -1;
}

int Run_counted(const char* kind_name, const char* phase_name) {
  const int kind = Position(kKind_names, kind_name);
  const int phase = Position(kPhase_names, phase_name);
  if (kind < 0 || phase < 0) return 2;
  if (kind == 0)
    Count_phase<TVelmparam_List>(TPhase(phase));
  else if (kind == 1)
    Count_phase<TPlain_list<TScan::Whole>>(TPhase(phase));
  else
    Count_phase<TPlain_list<TScan::To_first_match>>(TPhase(phase));
  return 0;
}

// Instructions per call of that phase, from callgrind's total of what it collected (the
// instrumented phase only); 0 when valgrind gave none.
double Instructions_per_call(const char* kind, TPhase phase) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const double instructions =
      Callgrind_collected("--instr-atstart=no",
                          "'" + self + "' --instructions " + kind + " " + kPhase_names[int(phase)]);
  return instructions / (double(kLists) * kElements);
}

TPer_operation Instructions_per_operation(const char* kind) {
  return {Instructions_per_call(kind, TPhase::Add), Instructions_per_call(kind, TPhase::Get),
          Instructions_per_call(kind, TPhase::Delete)};
}

void Print_rows(const std::string& measure, const TPer_operation& list, const TPer_operation& plain,
                double scale, const char* unit) {
  const std::string against = measure + ", per call, 5 params: against a plain std::vector scan";
  Print_row("param list Add" + against, list.add * scale, plain.add * scale, unit, kGoal);
  Print_row("param list Get_by_name" + against, list.get * scale, plain.get * scale, unit, kGoal);
  Print_row("param list Delete" + against, list.remove * scale, plain.remove * scale, unit, kGoal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--instructions") == 0)
    return Run_counted(argv[2], argv[3]);
  // Interleaved in halves, so that a change in the machine's load meets both alike.
  using TPlain = TPlain_list<TScan::Whole>;
  using TPlain_first = TPlain_list<TScan::To_first_match>;
  const TPer_operation list_1 = Timed_per_operation<TVelmparam_List>();
  const TPer_operation plain_1 = Timed_per_operation<TPlain>();
  const TPer_operation first_1 = Timed_per_operation<TPlain_first>();
  const TPer_operation first_2 = Timed_per_operation<TPlain_first>();
  const TPer_operation plain_2 = Timed_per_operation<TPlain>();
  const TPer_operation list_2 = Timed_per_operation<TVelmparam_List>();
  const auto mean = [](const TPer_operation& a, const TPer_operation& b) {
    return TPer_operation{(a.add + b.add) / 2, (a.get + b.get) / 2, (a.remove + b.remove) / 2};
  };
  const TPer_operation list = mean(list_1, list_2);
  Print_rows("", list, mean(plain_1, plain_2), 1e9, "ns");
  const TPer_operation list_counted = Instructions_per_operation(kKind_names[0]);
  const TPer_operation plain_counted = Instructions_per_operation(kKind_names[1]);
  const TPer_operation first_counted = Instructions_per_operation(kKind_names[2]);
  if (list_counted.add <= 0 || plain_counted.add <= 0 || first_counted.get <= 0) {
    std::fprintf(stderr, "callgrind counted no instructions (is valgrind installed?)\n");
    return 1;
  }
  Print_rows(" instructions (callgrind)", list_counted, plain_counted, 1, "instr");
  // What visiting every slot costs against stopping at the match (on average three of five).
  const std::string first = ", per call, 5 params: against a scan that stops at the first match";
  Print_row("param list Get_by_name" + first, list.get * 1e9, mean(first_1, first_2).get * 1e9,
            "ns", 0);
  Print_row("param list Get_by_name instructions (callgrind)" + first, list_counted.get,
            first_counted.get, "instr", 0);
  return 0;
}
