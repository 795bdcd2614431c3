// Decodes one picture file as the picture object does, several times, and prints the best
// time in milliseconds (or the refusal). Plain enough to build for Windows too: the decoding
// benchmark runs the Windows build under Wine beside the Linux one, on the same file.
//   velm_bench_decode FILE [REPEATS]

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ipicture.h"
#include "velm_errors.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: velm_bench_decode FILE [REPEATS]\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray bytes = file.readAll();
  const int repeats = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    try {
      TIPicture::Decode(bytes);
    } catch (const EVelmError& error) {
      std::printf("refused: %s\n", error.Message().toUtf8().constData());
      return 1;
    }
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  std::printf("%.3f\n", best);
  return 0;
}
