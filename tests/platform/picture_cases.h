#pragma once
// Hostile pictures made in code, each with what the picture object must do with it: a frame
// of many empty JPEG scans, headers that declare more pixels than the allocation limit in
// every format the reader knows, PNG metadata that inflates to gigabytes, and the same
// shapes just inside the bounds. The picture suite checks them; the decoding benchmark times
// them.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

struct TPicture_case {
  const char* name;
  QByteArray bytes;
  const char* message;  // the decoding error's text; nullptr: the picture is shown
  QSize shown = {};     // the decoded size when shown
};

std::vector<TPicture_case> Hostile_picture_cases();

// The image in that format, as Qt writes it.
QByteArray Encoded(const QImage& image, const char* format);

// A progressive JPEG frame of that many full-resolution components (1: grey) followed by
// empty scans: one DC scan of every component, then `scans` AC scans of the first. No scan
// holds entropy-coded data.
QByteArray Jpeg_with_empty_scans(int width, int height, int scans, int components = 1);

// An arithmetic-coded progressive grey frame: a first DC scan, then that many DC refinement
// scans, none holding data; restart_interval 0 for none.
QByteArray Jpeg_arithmetic_refinements(int width, int height, int refinements,
                                       int restart_interval = 0);

// A 1 x 1 PNG whose text chunk claims 1.7 GB in a file of a few bytes (found by the fuzz
// target).
QByteArray Png_with_chunk_claiming_gigabytes();

// A small PNG of that colour type (0 grey, 2 RGB, 3 palette) with a transparency chunk: for a
// palette an alpha for each of its four entries, otherwise one colour made fully transparent.
QByteArray Png_with_transparency(quint8 colour);
