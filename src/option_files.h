#pragma once
// What the database check can see of the client library's option files before it connects: the
// faults that make the library ignore a file or take a wrong value without a word, and whether
// any of them gives a password. The library itself reads the files again when it connects.

#include <QString>
#include <QStringList>

// Where the client library looks for option files, in its order, and the one a user writes.
struct TOption_file_places {
  QStringList Files;
  QString User_file;
};
TOption_file_places Option_file_places();

struct TOption_files_report {
  bool User_file_exists = false;
  bool Password_given = false;  // a client group of some file sets a password
  QString Fault;                // empty, or what is wrong, naming the file (and line)
};

TOption_files_report Read_option_files(const TOption_file_places& places);
