// Start-up: the program's own start-up (velm_bench_startup_program) against a bare Qt window
// that shows the same and links only Qt (velm_bench_startup_floor), each sample a fresh
// process, the two interleaved; wall and CPU time from spawning the process to its first paint
// and to its exit, and the peak resident memory of the whole process.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"

extern char** environ;

namespace {

struct TStartup_sample {
  double paint_seconds = 0;  // spawn to the "painted" line
  double exit_seconds = 0;   // spawn to the end of the process
  double paint_cpu = 0;      // the child's CPU time at its first paint, as it gives it
  double exit_cpu = 0;       // the child's whole CPU time, user and system
  double peak_kib = 0;
  bool ok = false;
};

double Seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; }

// A child that never paints is killed after this; a start-up takes some 40 ms.
constexpr int kPaint_timeout_ms = 30'000;

TStartup_sample Sample(const std::string& program) {
  TStartup_sample sample;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return sample;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return sample;
  }
  std::string output;
  bool painted = false;
  pollfd ready{out[0], POLLIN, 0};
  while (!painted && poll(&ready, 1, kPaint_timeout_ms) > 0) {
    char buffer[256];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, size_t(got));
    const size_t line = output.find("painted ");
    painted = line != std::string::npos && output.find('\n', line) != std::string::npos;
  }
  const auto since_start = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  sample.paint_seconds = since_start();
  if (painted) sample.paint_cpu = std::atof(output.c_str() + output.find("painted ") + 8);
  if (!painted) kill(pid, SIGKILL);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  sample.exit_seconds = since_start();
  sample.exit_cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  sample.peak_kib = double(usage.ru_maxrss);
  sample.ok = painted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return sample;
}

// Instructions the whole child process executes, counted by callgrind: unlike time, the count
// does not depend on what else the machine is doing. 0 without valgrind.
double Instructions(const std::string& program) {
  return Callgrind_collected("", "'" + program + "'");
}

std::string Beside(const char* self, const char* name) {
  std::string folder(self);
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  return folder + "/" + name;
}

}  // namespace

void Bench_startup(const char* self) {
  constexpr int kPairs = 40;
  const std::string program = Beside(self, "velm_bench_startup_program");
  const std::string floor = Beside(self, "velm_bench_startup_floor");
  struct TSeries {
    std::vector<double> paint, exit, paint_cpu, exit_cpu, peak;
    void Add(const TStartup_sample& sample) {
      paint.push_back(sample.paint_seconds);
      exit.push_back(sample.exit_seconds);
      paint_cpu.push_back(sample.paint_cpu);
      exit_cpu.push_back(sample.exit_cpu);
      peak.push_back(sample.peak_kib);
    }
  };
  TSeries ours_series, bare_series;
  int failed = 0;
  for (int i = 0; i < kPairs; ++i) {
    // Interleaved, and each goes first in every other pair, so that drift and the order of
    // the two (the page cache, a neighbour's load) hit both alike.
    const bool program_first = i % 2 == 0;
    const TStartup_sample first = Sample(program_first ? program : floor);
    const TStartup_sample second = Sample(program_first ? floor : program);
    const TStartup_sample& ours = program_first ? first : second;
    const TStartup_sample& bare = program_first ? second : first;
    if (!ours.ok || !bare.ok) {
      ++failed;
      continue;
    }
    ours_series.Add(ours);
    bare_series.Add(bare);
  }
  if (failed > 0)
    std::printf("| (start-up: %d of %d pairs did not reach their first paint) | | | | |\n", failed,
                kPairs);
  const std::string of = " (median of " + std::to_string(ours_series.paint.size()) + " processes)";
  const auto row = [&](const std::string& what, const std::vector<double>& ours,
                       const std::vector<double>& bare, double scale, const char* unit) {
    Print_row("start-up " + what + of, Median(ours) * scale, Median(bare) * scale, unit, 1.05);
  };
  row("to first paint, wall", ours_series.paint, bare_series.paint, 1e3, "ms");
  row("to first paint, CPU", ours_series.paint_cpu, bare_series.paint_cpu, 1e3, "ms");
  row("to exit, wall", ours_series.exit, bare_series.exit, 1e3, "ms");
  row("to exit, CPU", ours_series.exit_cpu, bare_series.exit_cpu, 1e3, "ms");
  row("peak memory", ours_series.peak, bare_series.peak, 1.0 / 1024, "MiB");
  const double program_instructions = Instructions(program);
  const double floor_instructions = Instructions(floor);
  if (program_instructions > 0 && floor_instructions > 0) {
    Print_row("start-up, whole process to exit, instructions (callgrind)",
              program_instructions / 1e6, floor_instructions / 1e6, "M", 1.05);
  }
}
