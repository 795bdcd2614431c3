// Growth of the model's lists: the time per Add, Get_by_name and Delete on a param list of
// 10^3, 10^5 and 10^6 params, each against the same operation on 10^3 params; and the
// instructions per operation at those sizes, counted by callgrind, which do not grow with the
// cache misses that the time does. Its own program, linking the model alone. With a count as
// its argument it times that size alone (for a profiler).

#include <malloc.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_param.h"

namespace {

struct TPer_operation {
  double add = 0, get = 0, remove = 0;  // seconds or instructions per operation
};

enum class TPhase { Add, Get, Delete };
constexpr const char* kPhase_names[] = {"add", "get", "delete"};

// Runs one phase of a sample and gives what it measured (seconds, or 0 where callgrind counts).
using TRun_phase = std::function<double(TPhase, const std::function<void()>&)>;

double Timed(TPhase, const std::function<void()>& work) { return Seconds_of(work); }

enum class TOrder { Of_adding, Shuffled };

// One sample: n params added in name order, each looked up, then each deleted, in the given
// order of names.
TPer_operation Sample(const std::vector<QString>& names, const std::vector<int32_t>& order,
                      std::vector<TVelmParam*>& found, const TRun_phase& run = Timed) {
  const auto list = std::make_unique<TVelmparam_List>();
  const QString description = QStringLiteral("descpr");
  const double count = double(names.size());
  TPer_operation sample;
  sample.add = run(TPhase::Add,
                   [&] {
                     for (const QString& name : names) list->Add(name, description);
                   }) /
               count;
  sample.get = run(TPhase::Get,
                   [&] {
                     for (size_t i = 0; i < order.size(); ++i)
                       found[i] = list->Get_by_name(names[order[i]]);
                   }) /
               count;
  sample.remove = run(TPhase::Delete,
                      [&] {
                        for (TVelmParam* param : found) list->Delete(param);
                      }) /
                  count;
  if (list->Count() != 0) std::abort();  // every Delete must have found its param
  return sample;
}

std::vector<QString> Names(int32_t count) {
  std::vector<QString> names;
  names.reserve(count);
  for (int32_t i = 0; i < count; ++i)
    names.push_back(QStringLiteral("param_") + QString::number(i));
  return names;
}

// Medians over enough samples to run about 4·10^6 operations of each kind.
TPer_operation Per_operation(int32_t count, TOrder order_kind) {
  const std::vector<QString> names = Names(count);
  std::vector<int32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  if (order_kind == TOrder::Shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(1218));
  std::vector<TVelmParam*> found(count);
  std::vector<double> add, get, remove;
  const int32_t samples = std::max(5, 4000000 / count);
  for (int32_t s = 0; s < samples; ++s) {
    const TPer_operation sample = Sample(names, order, found);
    add.push_back(sample.add);
    get.push_back(sample.get);
    remove.push_back(sample.remove);
  }
  return {Median(add), Median(get), Median(remove)};
}

// The memory floor: one read at a random place of a table as large as the name index of that
// many params (8 bytes an entry, at most half full), each read waiting for the one before.
double Random_read_seconds(int32_t count) {
  std::vector<uint64_t> next(std::bit_ceil(2 * size_t(count) + 1));
  std::iota(next.begin(), next.end(), uint64_t(0));
  std::mt19937_64 random(1218);
  for (size_t i = next.size() - 1; i > 0; --i) std::swap(next[i], next[random() % i]);  // one cycle
  constexpr int kReads = 4000000;
  uint64_t at = 0;
  const double seconds = Seconds_of([&] {
    for (int i = 0; i < kReads; ++i) at = next[at];
  });
  if (at == next.size()) std::abort();  // keeps the reads observable
  return seconds / kReads;
}

// In the child that callgrind runs with instrumentation off: one sample of count params in
// adding order to warm the allocator up, then one whose given phase alone is instrumented.
// The client requests bracket exactly the operations, so nothing of the setup (names, the
// other phases) is counted and no second run has to be subtracted.
int Run_counted(const char* phase_name, int32_t count) {
  const auto phase =
      std::find_if(std::begin(kPhase_names), std::end(kPhase_names),
                   [&](const char* name) { return std::strcmp(name, phase_name) == 0; });
  if (phase == std::end(kPhase_names) || count <= 0) return 2;
  const TPhase counted = TPhase(phase - std::begin(kPhase_names));
  const std::vector<QString> names = Names(count);
  std::vector<int32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::vector<TVelmParam*> found(count);
  Sample(names, order, found);
  Sample(names, order, found, [&](TPhase at, const std::function<void()>& work) {
    if (at == counted) CALLGRIND_START_INSTRUMENTATION;
    work();
    if (at == counted) CALLGRIND_STOP_INSTRUMENTATION;
    return 0.0;
  });
  return 0;
}

// Instructions per operation of that phase on count params, from callgrind's total of what it
// collected (the instrumented phase only); 0 when valgrind gave none.
double Instructions_per_call(TPhase phase, int32_t count) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const double instructions = Callgrind_collected(
      "--instr-atstart=no",
      "'" + self + "' --instructions " + kPhase_names[int(phase)] + " " + std::to_string(count));
  return instructions / count;
}

TPer_operation Instructions_per_operation(int32_t count) {
  return {Instructions_per_call(TPhase::Add, count), Instructions_per_call(TPhase::Get, count),
          Instructions_per_call(TPhase::Delete, count)};
}

// Rows of one size against 10^3 params; measure names what is compared ("" for time).
void Print_growth(const std::string& measure, const std::string& order, const std::string& size,
                  const TPer_operation& grown, const TPer_operation& base, double scale,
                  const char* unit, double goal) {
  const std::string against = measure + ", per call: " + size + " against 10^3 params" + order;
  Print_row("param list Add" + against, grown.add * scale, base.add * scale, unit, goal);
  Print_row("param list Get_by_name" + against, grown.get * scale, base.get * scale, unit, goal);
  Print_row("param list Delete" + against, grown.remove * scale, base.remove * scale, unit, goal);
}

void Print_time_growth(const std::string& order, const std::string& size,
                       const TPer_operation& grown, const TPer_operation& base, double goal) {
  Print_growth("", order, size, grown, base, 1e9, "ns", goal);
}

bool Counted(const TPer_operation& counts) {
  return counts.add > 0 && counts.get > 0 && counts.remove > 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every size reuses the memory its previous sample freed, as the small sizes do anyway: the
  // kernel's first touch of fresh pages is not the list's cost.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest; every block here is smaller
  if (argc == 4 && std::strcmp(argv[1], "--instructions") == 0)
    return Run_counted(argv[2], std::atoi(argv[3]));
  if (argc == 2) {
    const TPer_operation alone = Per_operation(std::atoi(argv[1]), TOrder::Of_adding);
    std::printf("add %.1f ns, get %.1f ns, delete %.1f ns\n", alone.add * 1e9, alone.get * 1e9,
                alone.remove * 1e9);
    return 0;
  }
  const TPer_operation base = Per_operation(1000, TOrder::Of_adding);
  Print_time_growth("", "10^5", Per_operation(100000, TOrder::Of_adding), base, 0);
  Print_time_growth("", "10^6", Per_operation(1000000, TOrder::Of_adding), base, 2.0);
  Print_time_growth(", names shuffled", "10^6", Per_operation(1000000, TOrder::Shuffled),
                    Per_operation(1000, TOrder::Shuffled), 0);
  Print_row(
      "memory floor: one dependent random read in a table the index's size, 10^6 "
      "against 10^3 params",
      Random_read_seconds(1000000) * 1e9, Random_read_seconds(1000) * 1e9, "ns", 0);
  // The work per operation, apart from what the memory makes it wait: each size in its own
  // process under callgrind, in adding order as the timed rows with a goal.
  const TPer_operation counted_base = Instructions_per_operation(1000);
  const TPer_operation counted_5 = Instructions_per_operation(100000);
  const TPer_operation counted_6 = Instructions_per_operation(1000000);
  if (!Counted(counted_base) || !Counted(counted_5) || !Counted(counted_6)) {
    std::fprintf(stderr, "callgrind counted no instructions (is valgrind installed?)\n");
    return 1;
  }
  const std::string instructions = " instructions (callgrind)";
  Print_growth(instructions, "", "10^5", counted_5, counted_base, 1, "instr", 2.0);
  Print_growth(instructions, "", "10^6", counted_6, counted_base, 1, "instr", 2.0);
  return 0;
}
