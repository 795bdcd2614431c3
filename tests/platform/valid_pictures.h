#pragma once
// Valid pictures of every kind the program shows, up to the largest the pixel bound admits,
// made by real encoders (libjpeg, libpng, our GIF and bitmap writers) when asked for: the
// picture suite compares each with Qt's own reader, the decoding benchmark times both.

#include <QByteArray>
#include <functional>
#include <ostream>
#include <vector>

struct TValid_picture {
  const char* name;
  std::function<QByteArray()> make;
};

std::vector<TValid_picture> Valid_pictures();

// A test's log names the picture rather than its maker.
inline void PrintTo(const TValid_picture& picture, std::ostream* out) { *out << picture.name; }
