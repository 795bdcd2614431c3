#pragma once
// A measurement source: owns its two series of repeated values.

#include <memory>

#include "class_values.h"

class TVelmSource {
 public:
  TVelmSource();
  TVelmSource(const TVelmSource&) = delete;
  TVelmSource& operator=(const TVelmSource&) = delete;
  ~TVelmSource();

 private:
  std::unique_ptr<TVelmValues> First_values;
  std::unique_ptr<TVelmValues> Second_values;
};
