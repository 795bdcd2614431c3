// The series of five repeated values: statistics, sorted copies, writes and their check.

#include "class_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "contract_expect.h"
#include "float_text.h"

namespace {

// The braces and their contents belong to the message, and Fails_with compares the whole text from
// its first character, so a change to either string must be made together with the text the
// checked code raises.
const QString kPosition_message = QStringLiteral(
    "Значение позиции числа в массиве недопустимо!{46271C86-5F70-403C-AF21-04B5812956F5}");
const QString kCount_message = QStringLiteral(
    "Значения количества повторов недопустимо!{78661A7E-4879-432F-B33F-B8CDEF30BFAE}");

// Fills the record in list order from position 1, since the series has no position 0. A shorter
// list leaves the remaining positions as a new record has them; a sixth value would be written at
// position 6 and fail the record's own position check.
TRepeat_values Record(std::initializer_list<long double> values) {
  TRepeat_values record;
  int position = 1;
  for (long double value : values) record[position++] = value;
  return record;
}

// A mixed series whose sum is -0.3; the least value, -6.3, sits at position 3 and the greatest, 7,
// at position 4.
TRepeat_values Source_record() { return Record({-6.0L, 5.0L, -6.3L, 7.0L, 0.0L}); }

// Goes through Set_all_values, so tests that start from Holding depend on that method storing the
// record correctly.
TVelmValues Holding(const TRepeat_values& record) {
  TVelmValues values;
  values.Set_all_values(record);
  return values;
}

TEST(RepeatValues, AddressesPositionsOneToFiveAndCompareWhole) {
  TRepeat_values record = Source_record();
  EXPECT_EQ(record[1], -6.0L);
  EXPECT_EQ(record[5], 0.0L);
  TRepeat_values copy = record;
  EXPECT_EQ(copy, record);
  copy[3] = 1.0L;
  EXPECT_NE(copy, record);
  EXPECT_EQ(record[3], -6.3L);
}

TEST(TVelmValues, NewObjectHoldsFivePositiveZeros) {
  TVelmValues values;
  const TRepeat_values all = values.Get_all_values();
  for (int position = 1; position <= 5; ++position) {
    // Equality alone cannot tell -0 from +0, so the sign bit is tested separately on the next
    // line.
    EXPECT_EQ(all[position], 0.0L) << position;
    EXPECT_FALSE(std::signbit(all[position])) << position;
  }
  EXPECT_EQ(values.Get_Avg(), 0.0L);
  EXPECT_EQ(values.Sort_asc(), all);
  EXPECT_EQ(values.Sort_desc(), all);
  // The starting values 77 and -5 are not valid positions, so a result of 1 shows that the method
  // wrote its output argument instead of leaving it alone. With five equal values the lowest
  // position wins.
  int32_t position = 77;
  EXPECT_EQ(values.Get_max(position), 0.0L);
  EXPECT_EQ(position, 1);
  position = -5;
  EXPECT_EQ(values.Get_min(position), 0.0L);
  EXPECT_EQ(position, 1);
}

// The sum runs -6 + 5 = -1, -1 - 6.3 = -7.3, -7.3 + 7 = -0.3, then + 0; divided by 5 it gives
// -0.06.
TEST(TVelmValues, AverageOfTheSourceRecordIsMinusSixHundredths) {
  const TVelmValues values = Holding(Source_record());
  const long double average = values.Get_Avg();
  EXPECT_EQ(FloatToStr(average, QLatin1Char('.')), QStringLiteral("-0.06"));
  // Neighbouring doubles near 0.06 lie about 7e-18 apart, so this tolerance admits at most a
  // neighbour of the nearest double.
  EXPECT_NEAR(static_cast<double>(average), -0.06, 1e-17);
}

TEST(TVelmValues, AverageSumsInPositionOrderInExtendedPrecision) {
  // 1 + 2^-63 is exact in the extended type only; double would lose the small part.
  const long double tiny = std::ldexp(1.0L, -63);
  const TVelmValues values = Holding(Record({1.0L, tiny, 0.0L, 0.0L, 0.0L}));
  // If the sum passed through double, the tiny term would vanish and the result would be 1/5
  // exactly as for a lone 1. The test therefore needs a long double with at least 64 bits of
  // precision.
  EXPECT_EQ(values.Get_Avg(), (1.0L + tiny) / 5.0L);
}

// A single 5 divided by five positions gives 1. A position left out of the sum would give 0 for
// its case, and one counted twice would give 2; the row of ones confirms the divisor.
TEST(TVelmValues, AverageTakesEveryPosition) {
  struct TAverage_case {
    const char* name;
    TRepeat_values series;
  };
  const TAverage_case cases[] = {
      {"five ones", Record({1, 1, 1, 1, 1})},       {"only position 1", Record({5, 0, 0, 0, 0})},
      {"only position 2", Record({0, 5, 0, 0, 0})}, {"only position 3", Record({0, 0, 5, 0, 0})},
      {"only position 4", Record({0, 0, 0, 5, 0})}, {"only position 5", Record({0, 0, 0, 0, 5})},
  };
  for (const TAverage_case& c : cases) EXPECT_EQ(Holding(c.series).Get_Avg(), 1.0L) << c.name;
}

TEST(TVelmValues, RepeatCountCheckAcceptsOnlyOneToFive) {
  // 0 and 6 are the nearest counts outside the range, so a bound shifted by one shows up here.
  for (int32_t count : {0, -1, 6}) {
    EXPECT_TRUE(Fails_with([count] { TVelmValues::Check_repeat_count(count); }, kCount_message,
                           QStringLiteral("class_values.cpp")))
        << count;
  }
  EXPECT_NO_THROW(TVelmValues::Check_repeat_count(Repeat_count));
  EXPECT_NO_THROW(TVelmValues::Check_repeat_count(1));
}

// Expected results for one series; both positions count from 1, as the methods report them.
struct TExtremum_case {
  const char* name;
  TRepeat_values series;
  long double max;
  int32_t max_position;
  long double min;
  int32_t min_position;
};

// In 3, 7, 7, 1, 7 the greatest value stands at positions 2, 3 and 5, and 2 is expected. A scan
// from the front must therefore replace its candidate only on a strict comparison. The row with
// zeros of both signs expects position 1 both ways, because -0 and +0 compare equal.
TEST(TVelmValues, ExtremesGoToTheLowestPositionOnTies) {
  const TExtremum_case cases[] = {
      {"source record", Source_record(), 7.0L, 4, -6.3L, 3},
      {"tied greatest", Record({3, 7, 7, 1, 7}), 7.0L, 2, 1.0L, 4},
      {"tied least", Record({2, 1, 5, 1, 1}), 5.0L, 3, 1.0L, 2},
      {"all equal", Record({4, 4, 4, 4, 4}), 4.0L, 1, 4.0L, 1},
      {"extremes at the ends", Record({9, 2, 3, 4, -1}), 9.0L, 1, -1.0L, 5},
      {"ascending", Record({1, 2, 3, 4, 5}), 5.0L, 5, 1.0L, 1},
      {"zeros of both signs", Record({-0.0L, 0.0L, -0.0L, 0.0L, 0.0L}), 0.0L, 1, 0.0L, 1},
  };
  for (const TExtremum_case& c : cases) {
    const TVelmValues values = Holding(c.series);
    // 1000 and -1000 can never be correct answers, so a position that was not written is noticed.
    int32_t position = 1000;
    EXPECT_EQ(values.Get_max(position), c.max) << c.name;
    EXPECT_EQ(position, c.max_position) << c.name;
    position = -1000;
    EXPECT_EQ(values.Get_min(position), c.min) << c.name;
    EXPECT_EQ(position, c.min_position) << c.name;
    EXPECT_EQ(values.Get_all_values(), c.series) << c.name;
  }
}

struct TSort_case {
  const char* name;
  TRepeat_values series;
  TRepeat_values ascending;
  TRepeat_values descending;
};

// The series is compared again after each sort, so a sort working in place is caught even if its
// returned order is right.
TEST(TVelmValues, SortsReturnCopiesAndLeaveTheSeries) {
  const TSort_case cases[] = {
      {"source record", Source_record(), Record({-6.3L, -6, 0, 5, 7}),
       Record({7, 5, 0, -6, -6.3L})},
      {"already ascending", Record({1, 2, 3, 4, 5}), Record({1, 2, 3, 4, 5}),
       Record({5, 4, 3, 2, 1})},
      {"descending", Record({5, 4, 3, 2, 1}), Record({1, 2, 3, 4, 5}), Record({5, 4, 3, 2, 1})},
      {"with ties", Record({3, 1, 3, 1, 2}), Record({1, 1, 2, 3, 3}), Record({3, 3, 2, 1, 1})},
      {"all equal", Record({2, 2, 2, 2, 2}), Record({2, 2, 2, 2, 2}), Record({2, 2, 2, 2, 2})},
      {"needs several passes", Record({5, 1, 4, 2, 3}), Record({1, 2, 3, 4, 5}),
       Record({5, 4, 3, 2, 1})},
  };
  for (const TSort_case& c : cases) {
    const TVelmValues values = Holding(c.series);
    EXPECT_EQ(values.Sort_asc(), c.ascending) << c.name;
    EXPECT_EQ(values.Get_all_values(), c.series) << c.name;
    EXPECT_EQ(values.Sort_desc(), c.descending) << c.name;
    EXPECT_EQ(values.Get_all_values(), c.series) << c.name;
  }
}

TEST(TVelmValues, SortNeverExchangesEqualValues) {
  // -0 and +0 compare equal; a stable order of equals shows in their signs.
  const TVelmValues values = Holding(Record({0.0L, -0.0L, 0.0L, -0.0L, 0.0L}));
  const TRepeat_values ascending = values.Sort_asc();
  const TRepeat_values descending = values.Sort_desc();
  // These are the signs of the input in order. Both directions must return them unchanged, which
  // rules out exchanging neighbours on "less or equal" or "greater or equal".
  const bool expected_signs[] = {false, true, false, true, false};
  for (int position = 1; position <= 5; ++position) {
    EXPECT_EQ(std::signbit(ascending[position]), expected_signs[position - 1]) << position;
    EXPECT_EQ(std::signbit(descending[position]), expected_signs[position - 1]) << position;
  }
}

TEST(TVelmValues, SetOneValueWritesOnlyValidPositions) {
  TVelmValues values = Holding(Source_record());
  // Positions 1 and 5 are the two ends of the valid range; the whole series is compared afterwards
  // to show that positions 2 to 4 kept their values.
  EXPECT_TRUE(values.Set_one_value(1, 54567.0L));
  EXPECT_TRUE(values.Set_one_value(5, 12.5L));
  EXPECT_EQ(values.Get_all_values(), Record({54567.0L, 5, -6.3L, 7, 12.5L}));
}

TEST(TVelmValues, FailedSetOneValueChangesNothing) {
  for (int32_t position : {0, 6, -1, 2147483647}) {
    // A fresh object for each position keeps a stray write in one round from affecting the next.
    TVelmValues values = Holding(Source_record());
    EXPECT_TRUE(Fails_with([&values, position] { values.Set_one_value(position, 1.0L); },
                           kPosition_message, QStringLiteral("class_values.cpp")))
        << position;
    EXPECT_EQ(values.Get_all_values(), Source_record()) << position;
  }
}

TEST(TVelmValues, SetAllValuesCopiesTheRecord) {
  TVelmValues values;
  TRepeat_values record = Source_record();
  EXPECT_TRUE(values.Set_all_values(record));
  // Changing the caller's record after the call, and later the returned one, shows that neither
  // shares storage with the object.
  record[1] = 100.0L;
  EXPECT_EQ(values.Get_all_values(), Source_record());
  TRepeat_values out = values.Get_all_values();
  out[2] = 100.0L;
  EXPECT_EQ(values.Get_all_values(), Source_record());
}

}  // namespace
