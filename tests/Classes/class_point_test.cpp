// Points with their checks and owned parts, and the point list built on the list design.

#include "class_point.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "contract_expect.h"

namespace {

// A point or list seen as const hands out its parts and elements as const only; through a
// changeable one they stay changeable, as the point test needs.
static_assert(
    std::is_same_v<decltype(std::declval<const TVelmPoint&>().Image()), const TVelmPointImage&>);
static_assert(
    std::is_same_v<decltype(std::declval<const TVelmPoint&>().Value_UI_1()), const TVelmValue_UI&>);
static_assert(
    std::is_same_v<decltype(std::declval<const TVelmPoint&>().Value_UI_2()), const TVelmValue_UI&>);
static_assert(
    std::is_same_v<decltype(std::declval<const TVelmPoint&>().Params()), const TVelmparam_List&>);
static_assert(
    std::is_same_v<decltype(std::declval<const TVelmPoint_List&>().Get_by_name(QString())),
                   const TVelmPoint*>);
static_assert(
    std::is_same_v<decltype(std::declval<const TVelmparam_List&>().Get_by_name(QString())),
                   const TVelmParam*>);
// The const checks above would also pass if the accessors were const only, so these make sure that
// a changeable point gives changeable parts.
static_assert(std::is_same_v<decltype(std::declval<TVelmPoint&>().Image()), TVelmPointImage&>);
static_assert(std::is_same_v<decltype(std::declval<TVelmPoint&>().Value_UI_1()), TVelmValue_UI&>);
static_assert(std::is_same_v<decltype(std::declval<TVelmPoint&>().Params()), TVelmparam_List&>);
static_assert(
    std::is_same_v<decltype(std::declval<TVelmPoint_List&>().Get_by_name(QString())), TVelmPoint*>);

const QString kUnit = QStringLiteral("class_point.cpp");
const QString kConstruction_message = QStringLiteral(
    "Входное поле ИМЯ ТОЧКИ класса VelmPoint пустое!{3E287545-CFD4-47F1-A439-3D7D7B600877}");
const QString kIndex_message = QStringLiteral(
    "Поле ИНДЕКС класса VelmPoint вышло за пределы "
    "диапазона!{04879968-E708-4E9B-A81D-6F628A9A504C}");
// Differs from the constructor's message, so a match proves that the list refused the name itself
// and did not leave it to the constructor.
const QString kAdd_message = QStringLiteral(
    "Входное поле ИМЯ МОДЕЛИ класса VelmPoint пустое!{0AD87B83-D99D-42A4-B1B9-C4F2B088BAA2}");

// The index is whatever the caller passes: a point built outside a list may carry 12 with no
// others before it.
TEST(TVelmPoint, AnswersItsNameDescriptionAndIndex) {
  const TVelmPoint point(QStringLiteral("point_bane"), QStringLiteral("descpr"), 0);
  EXPECT_EQ(point.Get_name(), QStringLiteral("point_bane"));
  EXPECT_EQ(point.Get_description(), QStringLiteral("descpr"));
  EXPECT_EQ(point.Get_index(), 0);
  const TVelmPoint undescribed(QStringLiteral("p"), QString(), 12);
  EXPECT_EQ(undescribed.Get_description(), QString());
  EXPECT_EQ(undescribed.Get_index(), 12);
}

TEST(TVelmPoint, ConstructionWithEmptyNameFails) {
  EXPECT_TRUE(Fails_with([] { TVelmPoint point(QString(), QStringLiteral("d"), 0); },
                         kConstruction_message, kUnit));
}

// Construction must succeed for the lambda to be reached; the range check belongs to Get_index
// alone.
TEST(TVelmPoint, NegativeIndexIsStoredButGetIndexFails) {
  const TVelmPoint point(QStringLiteral("p"), QString(), -1);
  EXPECT_TRUE(Fails_with([&] { point.Get_index(); }, kIndex_message, kUnit));
}

// The point hands its own name on to its image at construction. No picture is held at that stage,
// so building a point here depends on no picture being found.
TEST(TVelmPoint, NewPointOwnsEmptyPartsBoundToItsName) {
  const TVelmPoint point(QStringLiteral("PL1_r"), QStringLiteral("descpr4"), 3);
  EXPECT_EQ(point.Params().Count(), 0);
  EXPECT_EQ(point.Value_UI_1().Get_values(), TUI_samples{});
  EXPECT_EQ(point.Value_UI_2().Get_values(), TUI_samples{});
  // Both sides are made into strings so that characters are compared; the bare literal would decay
  // to a pointer.
  EXPECT_EQ(std::u16string(point.Image().Get_lib_name()), std::u16string(u"pictures.dll"));
  EXPECT_EQ(point.Image().Get_point_name(), QStringLiteral("PL1_r"));
  EXPECT_EQ(point.Image().Held_picture(), nullptr);
  // Two empty buffers compare equal, so only their addresses can show that the point owns two and
  // not one under two names.
  EXPECT_NE(&point.Value_UI_1(), &point.Value_UI_2());
}

// One changed sample is enough: if both accessors led to the same storage, the second buffer would
// no longer equal an empty block.
TEST(TVelmPoint, BuffersAreIndependent) {
  TVelmPoint point(QStringLiteral("p"), QString(), 0);
  TUI_samples block;
  block[1] = 2399;
  EXPECT_TRUE(point.Value_UI_1().Set_values(block));
  EXPECT_EQ(point.Value_UI_1().Get_values(), block);
  EXPECT_EQ(point.Value_UI_2().Get_values(), TUI_samples{});
}

// Indices follow the order of adding, from 0. The refused second PL1_r uses up no index and leaves
// the count at 5.
TEST(TVelmPointList, AddGivesIndicesAndRefusesPresentNames) {
  TVelmPoint_List list;
  const char* names[] = {"point_bane", "point_bane2", "point_bane3", "PL1_r", "point_bane5"};
  for (int i = 0; i < 5; ++i) {
    TVelmPoint* point = list.Add(QString::fromLatin1(names[i]), QStringLiteral("d"));
    ASSERT_NE(point, nullptr) << names[i];
    EXPECT_EQ(point->Get_index(), i) << names[i];
  }
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Add(QStringLiteral("PL1_r"), QStringLiteral("other")), nullptr);
  EXPECT_EQ(list.Count(), 5);
  // PL1_r is the fourth name in the array, hence index 3; the refused add has not altered the
  // point found under it.
  EXPECT_EQ(list.Get_by_name(QStringLiteral("PL1_r"))->Get_index(), 3);
  // Lookup minds letter case, so the lower-case spelling is another name.
  EXPECT_EQ(list.Get_by_name(QStringLiteral("pl1_r")), nullptr);
}

// The empty name fails with an exception, while a repeated one gives nullptr; callers have to be
// ready for both.
TEST(TVelmPointList, AddWithEmptyNameFailsWithTheListMessage) {
  TVelmPoint_List list;
  EXPECT_TRUE(Fails_with([&] { list.Add(QString(), QStringLiteral("d")); }, kAdd_message, kUnit));
  EXPECT_EQ(list.Count(), 0);
}

// A new point's index is the count at that moment. Deleting b, which had 1, leaves one point, so c
// receives 1 again; only a deletion at the end keeps the indices free of repeats.
TEST(TVelmPointList, DeleteLastThenAddReusesTheSlotNumber) {
  TVelmPoint_List list;
  list.Add(QStringLiteral("a"), QString());
  list.Add(QStringLiteral("b"), QString());
  EXPECT_TRUE(list.Delete(list.Get_by_name(QStringLiteral("b"))));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("b")), nullptr);
  EXPECT_EQ(list.Add(QStringLiteral("c"), QString())->Get_index(), 1);
}

// As with params, the index is read before the list decides whether it holds the point, so a stray
// with -1 fails on its index and not as a point not held.
TEST(TVelmPointList, DeleteOfAPointWithNegativeIndexFailsItsIndexCheck) {
  TVelmPoint_List list;
  list.Add(QStringLiteral("a"), QString());
  TVelmPoint stray(QStringLiteral("stray"), QString(), -1);
  EXPECT_TRUE(Fails_with([&] { list.Delete(&stray); }, kIndex_message, kUnit));
  // The failure comes before anything is removed, so the point under "a" stays.
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
