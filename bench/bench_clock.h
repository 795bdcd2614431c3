#pragma once
// Timing and memory helpers shared by the benchmarks.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

inline double Seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

inline double Median_seconds(int repeats, const std::function<void()>& work) {
  std::vector<double> samples;
  for (int i = 0; i < repeats; ++i) samples.push_back(Seconds_of(work));
  return Median(samples);
}

// Peak resident set of this process, in KiB.
inline long Peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Current resident set of this process, in KiB.
inline long Current_rss_kib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * 4;
}

// Instructions callgrind collected from one run of command_line (quoted by the caller) with
// callgrind's options, as its summary on stderr gives them; 0 when valgrind gave none or the run
// failed. Read a line at a time: the summary is a few lines, and a child that floods its stderr
// neither blocks on the pipe nor fills this process's memory.
inline double Callgrind_collected(const std::string& options, const std::string& command_line) {
  const std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null " +
                              options + " " + command_line + " 2>&1 >/dev/null";
  double instructions = 0;
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return 0;
  char line[512];
  while (std::fgets(line, sizeof line, child)) {
    if (const char* collected = std::strstr(line, "Collected :"))
      instructions = std::atof(collected + 11);
  }
  return pclose(child) == 0 ? instructions : 0;
}

// One row of the result table: the program, its floor and their ratio against a goal
// (goal 0: none, the row only reports).
inline void Print_row(const std::string& what, double program, double floor, const char* unit,
                      double goal) {
  const double ratio = floor > 0 ? program / floor : 0.0;
  char verdict[64] = "no goal";
  if (goal > 0)
    std::snprintf(verdict, sizeof verdict, "%s (<= %.2f)", ratio <= goal ? "met" : "MISSED", goal);
  std::printf("| %s | %.4g %s | %.4g %s | %.2f | %s |\n", what.c_str(), program, unit, floor, unit,
              ratio, verdict);
}
