#include "class_source.h"

TVelmSource::TVelmSource()
    : First_values(std::make_unique<TVelmValues>()),
      Second_values(std::make_unique<TVelmValues>()) {}

TVelmSource::~TVelmSource() {
  // First, then second: members alone would go in reverse order.
  First_values.reset();
  Second_values.reset();
}
