#include "class_UI_values.h"

TUI_samples TVelmValue_UI::Get_values() const { return Samples; }

bool TVelmValue_UI::Set_values(TUI_samples samples) {
  // samples is already the private copy: the caller's block is not referred to again.
  if (!Check_values(samples)) return false;
  Samples = samples;
  return true;
}

// Every block of 2400 samples is acceptable.
bool TVelmValue_UI::Check_values(const TUI_samples&) const { return true; }
