// Growth of the model's lists: the time per Add, Get_by_name and Delete on a param list of
// 10^3, 10^5 and 10^6 params, each against the same operation on 10^3 params. Its own
// program, linking the model alone. With a count as its argument it times that size alone
// (for a profiler).

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_param.h"

namespace {

struct TPer_operation {
  double add = 0, get = 0, remove = 0;  // seconds per operation
};

enum class TOrder { Of_adding, Shuffled };

// One sample: n params added in name order, each looked up, then each deleted, in the given
// order of names.
TPer_operation Sample(const std::vector<QString>& names, const std::vector<int32_t>& order,
                      std::vector<TVelmParam*>& found) {
  const auto list = std::make_unique<TVelmparam_List>();
  const QString description = QStringLiteral("descpr");
  const double count = double(names.size());
  TPer_operation sample;
  sample.add = Seconds_of([&] {
                 for (const QString& name : names) list->Add(name, description);
               }) /
               count;
  sample.get = Seconds_of([&] {
                 for (size_t i = 0; i < order.size(); ++i)
                   found[i] = list->Get_by_name(names[order[i]]);
               }) /
               count;
  sample.remove = Seconds_of([&] {
                    for (TVelmParam* param : found) list->Delete(param);
                  }) /
                  count;
  if (list->Count() != 0) std::abort();  // every Delete must have found its param
  return sample;
}

// Medians over enough samples to run about 4·10^6 operations of each kind.
TPer_operation Per_operation(int32_t count, TOrder order_kind) {
  std::vector<QString> names;
  names.reserve(count);
  for (int32_t i = 0; i < count; ++i)
    names.push_back(QStringLiteral("param_") + QString::number(i));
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

void Print_growth(const std::string& order, const std::string& size, const TPer_operation& grown,
                  const TPer_operation& base, double goal) {
  const std::string against = ", per call: " + size + " against 10^3 params" + order;
  Print_row("param list Add" + against, grown.add * 1e9, base.add * 1e9, "ns", goal);
  Print_row("param list Get_by_name" + against, grown.get * 1e9, base.get * 1e9, "ns", goal);
  Print_row("param list Delete" + against, grown.remove * 1e9, base.remove * 1e9, "ns", goal);
}

}  // namespace

int main(int argc, char** argv) {
  // Every size reuses the memory its previous sample freed, as the small sizes do anyway: the
  // kernel's first touch of fresh pages is not the list's cost.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest; every block here is smaller
  if (argc == 2) {
    const TPer_operation alone = Per_operation(std::atoi(argv[1]), TOrder::Of_adding);
    std::printf("add %.1f ns, get %.1f ns, delete %.1f ns\n", alone.add * 1e9, alone.get * 1e9,
                alone.remove * 1e9);
    return 0;
  }
  const TPer_operation base = Per_operation(1000, TOrder::Of_adding);
  Print_growth("", "10^5", Per_operation(100000, TOrder::Of_adding), base, 0);
  Print_growth("", "10^6", Per_operation(1000000, TOrder::Of_adding), base, 2.0);
  Print_growth(", names shuffled", "10^6", Per_operation(1000000, TOrder::Shuffled),
               Per_operation(1000, TOrder::Shuffled), 0);
  Print_row(
      "memory floor: one dependent random read in a table the index's size, 10^6 "
      "against 10^3 params",
      Random_read_seconds(1000000) * 1e9, Random_read_seconds(1000) * 1e9, "ns", 0);
  return 0;
}
