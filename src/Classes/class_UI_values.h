#pragma once
// A buffer of current or voltage samples: one whole block held inside the object, taken
// over and handed out as copies.

#include "user_types.h"

class TVelmValue_UI {
 public:
  TVelmValue_UI() = default;  // all samples 0

  TUI_samples Get_values() const;
  // Takes a private copy, and keeps it when Check_values accepts it.
  bool Set_values(TUI_samples samples);

 private:
  bool Check_values(const TUI_samples& samples) const;

  TUI_samples Samples;
};
