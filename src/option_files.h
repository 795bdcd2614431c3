#pragma once
// What the database check can see of the client library's option files before it connects: the
// faults that make the library ignore a file, block on it or take a wrong value without a word,
// and whether any of them gives a password. The library itself reads the files again when it
// connects.

#include "mariadb_option_files.h"

struct TOption_files_report {
  bool User_file_exists = false;
  // The file of the password the library takes: the last client-group "password=" line read
  // sets it, and an empty value unsets it. Empty when no password is given.
  QString Password_file;
  bool Password_given() const { return !Password_file.isEmpty(); }
  QString Fault;  // empty, or what is wrong, naming the file (and line)
};

TOption_files_report Read_option_files(const TOption_file_places& places);
