/*
 * Holds the arithmetic of a series of five repeated values: mean, extremes and sorted copies. The
 * public methods pass the stored record by value to static helpers, so sorting rearranges a copy
 * and the series changes only through the two setters. Positions count from 1 throughout.
 */
#include "class_values.h"

#include <utility>

#include "contract.h"

// The loops run to Repeat_count while the block accepts positions up to its own size, so the two
// must agree. The literal divisor in Get_Avg depends on the same number.
static_assert(Repeat_count == TRepeat_values::Positions());

void TVelmValues::Check_repeat_count(int32_t count) {
  VELM_ASSERT(
      count >= 1 && count <= TRepeat_values::Positions(),
      QStringLiteral(
          "Значения количества повторов недопустимо!{78661A7E-4879-432F-B33F-B8CDEF30BFAE}"));
}

long double TVelmValues::Get_sum(TRepeat_values values, int32_t count) {
  long double sum = 0.0L;
  for (int32_t position = 1; position <= count; ++position) sum += values[position];
  return sum;
}

TRepeat_values TVelmValues::Sort_values(TRepeat_values values, int32_t count, TSort_order order) {
  // Shell's halving gaps; at each gap, exchange passes until one changes nothing.
  for (int32_t gap = count / 2; gap > 0; gap /= 2) {
    // With -6, 5, -6.3, 7, 0 ascending, gap 2 swaps positions 1 and 3, then gap 1 finishes with
    // -6.3, -6, 0, 5, 7. Equal values are not exchanged, so the passes come to an end.
    bool changed = true;
    while (changed) {
      changed = false;
      for (int32_t i = 1; i <= count - gap; ++i) {
        const bool out_of_order = order == TSort_order::Ascending ? values[i + gap] < values[i]
                                                                  : values[i + gap] > values[i];
        if (out_of_order) {
          std::swap(values[i], values[i + gap]);
          changed = true;
        }
      }
    }
  }
  return values;
}

long double TVelmValues::Get_extremum(TRepeat_values values, int32_t count, TExtremum_kind kind,
                                      int32_t& position) {
  position = 0;
  // The first value is the candidate without a test, so count must be at least 1.
  int32_t candidate = 1;
  for (int32_t i = 2; i <= count; ++i) {
    // Strict tests: on ties the lowest position stays the candidate.
    const bool better = kind == TExtremum_kind::Least ? values[candidate] > values[i]
                                                      : values[candidate] < values[i];
    if (better) candidate = i;
  }
  position = candidate;
  return values[candidate];
}

long double TVelmValues::Get_max(int32_t& position) const {
  return Get_extremum(Values, Repeat_count, TExtremum_kind::Greatest, position);
}

long double TVelmValues::Get_min(int32_t& position) const {
  return Get_extremum(Values, Repeat_count, TExtremum_kind::Least, position);
}

long double TVelmValues::Get_Avg() const {
  Check_repeat_count(Repeat_count);
  // For -6, 5, -6.3, 7, 0 the sum is -0.3 and the mean -0.06.
  return Get_sum(Values, Repeat_count) / 5.0L;
}

TRepeat_values TVelmValues::Sort_asc() const {
  return Sort_values(Values, Repeat_count, TSort_order::Ascending);
}

TRepeat_values TVelmValues::Sort_desc() const {
  return Sort_values(Values, Repeat_count, TSort_order::Descending);
}

TRepeat_values TVelmValues::Get_all_values() const { return Values; }

bool TVelmValues::Set_all_values(TRepeat_values values) {
  Values = values;
  return true;
}

bool TVelmValues::Set_one_value(int32_t position, long double value) {
  // Checked ahead of the block's own test so that a bad position is reported with this method's
  // message.
  VELM_ASSERT(
      position >= 1 && position <= Repeat_count,
      QStringLiteral(
          "Значение позиции числа в массиве недопустимо!{46271C86-5F70-403C-AF21-04B5812956F5}"));
  Values[position] = value;
  return true;
}
