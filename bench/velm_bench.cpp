// Benchmark driver. Without arguments it runs every benchmark in one process; the start-up
// benchmark starts this same program again per sample ("--first-paint form|bare"), since
// start-up and peak memory are properties of a fresh process.

#include <QApplication>
#include <cstdio>
#include <cstring>

int Run_first_paint(int argc, char** argv, bool real_form);
void Bench_startup(const char* self);
void Bench_press();
void Bench_growth();
void Bench_float();

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--first-paint") == 0)
    return Run_first_paint(argc, argv, std::strcmp(argv[2], "form") == 0);

  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  std::printf("| benchmark | program | floor | ratio | goal |\n|---|---|---|---|---|\n");
  Bench_startup(argv[0]);
  {
    QApplication application(argc, argv);
    Bench_press();
    Bench_growth();
  }
  Bench_float();
  return 0;
}
