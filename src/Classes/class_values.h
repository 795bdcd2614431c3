#pragma once
// A series of Repeat_count measured values of one quantity, with its statistics and
// sorted copies. Owns nothing; every record handed in or out is a copy.

#include <cstdint>

#include "ConstUnit.h"
#include "user_types.h"

class TVelmValues {
 public:
  TVelmValues() = default;

  long double Get_max(int32_t& position) const;
  long double Get_min(int32_t& position) const;
  long double Get_Avg() const;
  TRepeat_values Sort_asc() const;
  TRepeat_values Sort_desc() const;
  TRepeat_values Get_all_values() const;
  bool Set_all_values(TRepeat_values values);
  bool Set_one_value(int32_t position, long double value);

  // The check Get_Avg makes on its repetition count; fails unless 1 <= count <= 5.
  static void Check_repeat_count(int32_t count);

 private:
  enum class TSort_order { Ascending, Descending };
  enum class TExtremum_kind { Least, Greatest };

  static long double Get_sum(TRepeat_values values, int32_t count);
  static TRepeat_values Sort_values(TRepeat_values values, int32_t count, TSort_order order);
  static long double Get_extremum(TRepeat_values values, int32_t count, TExtremum_kind kind,
                                  int32_t& position);

  TRepeat_values Values;
};
