// Benchmark driver. Without arguments it runs every benchmark in one process; the start-up
// benchmark starts its two executables beside this one per sample, since start-up and peak
// memory are properties of a fresh process; the instruction counts run this program under
// callgrind ("--growth-instructions"). "--insert" runs the insert call's row alone, "--startup"
// the start-up rows, "--results" the large result's rows (each side a process of its own).

#include <QApplication>
#include <cstdio>
#include <cstring>

int Run_growth_instructions();
void Bench_growth_instructions(const char* self);
void Bench_startup(const char* self);
void Bench_press();
void Bench_growth();
void Bench_float();
void Bench_insert();
void Bench_picture();
void Bench_results(const char* self);

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--growth-instructions") == 0) {
    QApplication application(argc, argv);
    return Run_growth_instructions();
  }

  if (argc == 2 && std::strcmp(argv[1], "--decoding") == 0) {  // the decoding rows alone
    QApplication application(argc, argv);
    Bench_picture();
    return 0;
  }
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  std::printf("| benchmark | program | floor | ratio | goal |\n|---|---|---|---|---|\n");
  if (argc == 2 && std::strcmp(argv[1], "--insert") == 0) {
    QApplication application(argc, argv);
    Bench_insert();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--results") == 0) {
    QApplication application(argc, argv);
    Bench_results(argv[0]);
    return 0;
  }
  Bench_startup(argv[0]);
  if (argc == 2 && std::strcmp(argv[1], "--startup") == 0) return 0;  // the start-up rows alone
  {
    QApplication application(argc, argv);
    Bench_press();
    Bench_growth();
    Bench_insert();
    Bench_results(argv[0]);
    Bench_picture();
  }
  Bench_growth_instructions(argv[0]);
  Bench_float();
  return 0;
}
