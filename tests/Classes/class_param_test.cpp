// Params with their checks, and the param list built on the owning list design.

#include "class_param.h"

#include <gtest/gtest.h>

#include "contract_expect.h"

namespace {

// The source file whose check is expected to fail; Fails_with takes it along with the message.
const QString kUnit = QStringLiteral("class_param.cpp");
const QString kConstruction_message = QStringLiteral(
    "Входное поле ИМЯ ПАРАМЕТРА класса VelmParam пустое!{BC114396-B595-4724-A9F7-CD8141188280}");
const QString kName_message = QStringLiteral(
    "Поле ИМЯ ПАРАМЕТРА класса VelmParam пустое!{079AF181-468B-4D3D-B461-2DB577A365AD}");
const QString kIndex_message = QStringLiteral(
    "Поле ИНДЕКС класса ПАРАМЕТРА вышло за пределы "
    "диапазона!{EB959A51-A49D-4BFC-890D-E8B3B5771FF1}");
// The wording is that of the constructor's message, but the identifier in braces differs, so a
// match shows that the list's own check fired before any param was built.
const QString kAdd_message = QStringLiteral(
    "Входное поле ИМЯ ПАРАМЕТРА класса VelmParam пустое!{3DC96941-9446-4487-A9E0-DC6F6DFD6910}");
const QString kNot_held_message = QStringLiteral(
    "Удаляемый элемент не принадлежит списку!{77D7612F-CEB4-48CE-881B-E19C725E6F14}");

// An empty description is accepted, unlike an empty name, and 0 is the lowest index that Get_index
// lets through.
TEST(TVelmParam, AnswersItsNameDescriptionAndIndex) {
  const TVelmParam param(QStringLiteral("param_bane5"), QString(), 4);
  EXPECT_EQ(param.Get_name(), QStringLiteral("param_bane5"));
  EXPECT_EQ(param.Get_description(), QString());
  EXPECT_EQ(param.Get_index(), 4);
  const TVelmParam first(QStringLiteral("p"), QStringLiteral("descpr"), 0);
  EXPECT_EQ(first.Get_index(), 0);
  EXPECT_EQ(first.Get_description(), QStringLiteral("descpr"));
}

TEST(TVelmParam, NewParamOwnsAnEmptyModelList) {
  const TVelmParam param(QStringLiteral("p"), QString(), 0);
  EXPECT_EQ(param.Model_list().Count(), 0);
}

TEST(TVelmParam, ConstructionWithEmptyNameFails) {
  EXPECT_TRUE(Fails_with([] { TVelmParam param(QString(), QStringLiteral("d"), 0); },
                         kConstruction_message, kUnit));
}

// The constructor stores the index unchecked and the check sits in Get_index, so a param with a
// bad index can exist and still answer its name.
TEST(TVelmParam, NegativeIndexIsAcceptedButGetIndexFails) {
  // The smallest int32_t is written as a subtraction because 2147483648 does not fit in an int, so
  // negating that literal would not give an int.
  for (int32_t index : {-1, -2147483647 - 1}) {
    const TVelmParam param(QStringLiteral("p"), QString(), index);
    EXPECT_TRUE(Fails_with([&] { param.Get_index(); }, kIndex_message, kUnit)) << index;
    EXPECT_EQ(param.Get_name(), QStringLiteral("p"));
  }
}

TEST(TVelmparamList, AddGivesIndicesInCallOrder) {
  TVelmparam_List list;
  TVelmParam* first = list.Add(QStringLiteral("param_bane"), QStringLiteral("descpr"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Get_index(), 0);
  EXPECT_EQ(first->Get_name(), QStringLiteral("param_bane"));
  EXPECT_EQ(first->Get_description(), QStringLiteral("descpr"));
  EXPECT_EQ(list.Count(), 1);
  // The number in the name runs one ahead of the index: param_bane2 gets 1 and param_bane5 gets 4.
  for (int i = 2; i <= 5; ++i) {
    TVelmParam* added = list.Add(QStringLiteral("param_bane") + QString::number(i), QString());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Get_index(), i - 1);
    EXPECT_EQ(added->Get_description(), QString());
  }
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("param_bane3"))->Get_index(), 2);
}

// A name already present is answered with nullptr, not with an exception, and the param held under
// it keeps its own description: "descpr" stays after the attempt with "other".
TEST(TVelmparamList, AddRefusesPresentName) {
  TVelmparam_List list;
  TVelmParam* first = list.Add(QStringLiteral("param_bane"), QStringLiteral("descpr"));
  EXPECT_EQ(list.Add(QStringLiteral("param_bane"), QStringLiteral("other")), nullptr);
  EXPECT_EQ(list.Add(QStringLiteral("param_bane"), QString()), nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("param_bane")), first);
  EXPECT_EQ(first->Get_description(), QStringLiteral("descpr"));
}

// The list already holds one param, so the count afterwards shows that the failed call added
// nothing and removed nothing.
TEST(TVelmparamList, AddWithEmptyNameFailsWithTheListMessage) {
  TVelmparam_List list;
  list.Add(QStringLiteral("a"), QString());
  EXPECT_TRUE(Fails_with([&] { list.Add(QString(), QStringLiteral("d")); }, kAdd_message, kUnit));
  EXPECT_EQ(list.Count(), 1);
}

// A different capital letter or a trailing space is enough to miss. An empty name is simply not
// found here, whereas Add fails on it.
TEST(TVelmparamList, GetByNameIsExactAndCaseSensitive) {
  TVelmparam_List list;
  TVelmParam* param = list.Add(QStringLiteral("param_bane"), QString());
  EXPECT_EQ(list.Get_by_name(QStringLiteral("param_bane")), param);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("Param_bane")), nullptr);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("param_bane ")), nullptr);
  EXPECT_EQ(list.Get_by_name(QString()), nullptr);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("absent")), nullptr);
}

TEST(TVelmparamList, DeleteLastOfFiveKeepsTheOthers) {
  TVelmparam_List list;
  for (int i = 1; i <= 5; ++i)
    list.Add(QStringLiteral("param_bane") + QString::number(i), QString());
  EXPECT_TRUE(list.Delete(list.Get_by_name(QStringLiteral("param_bane5"))));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("param_bane5")), nullptr);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(list.Get_by_name(QStringLiteral("param_bane") + QString::number(i))->Get_index(),
              i - 1);
  }
}

// Deletion does not renumber the params left behind: b and c keep 1 and 2 although they now stand
// first and second.
TEST(TVelmparamList, DeleteFirstOfThreeKeepsStoredIndices) {
  TVelmparam_List list;
  list.Add(QStringLiteral("a"), QString());
  TVelmParam* b = list.Add(QStringLiteral("b"), QString());
  TVelmParam* c = list.Add(QStringLiteral("c"), QString());
  EXPECT_TRUE(list.Delete(list.Get_by_name(QStringLiteral("a"))));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(b->Get_index(), 1);
  EXPECT_EQ(c->Get_index(), 2);
  // The new index is the count before the call. With b and c held that is 2, the number c already
  // carries, so stored indices may repeat after a deletion and cannot identify a param.
  EXPECT_EQ(list.Add(QStringLiteral("d"), QString())->Get_index(), 2);
  // c's stored index is d's slot now; c is still the one destroyed.
  EXPECT_TRUE(list.Delete(c));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_NE(list.Get_by_name(QStringLiteral("d")), nullptr);
  EXPECT_EQ(list.Get_by_name(QStringLiteral("c")), nullptr);
}

// The stray is not in the list either, yet the failure is the index message: Delete reads the
// index before it reports a param as not held.
TEST(TVelmparamList, DeleteOfAParamWithNegativeIndexFailsItsIndexCheck) {
  TVelmparam_List list;
  list.Add(QStringLiteral("a"), QString());
  TVelmParam stray(QStringLiteral("stray"), QString(), -1);
  EXPECT_TRUE(Fails_with([&] { list.Delete(&stray); }, kIndex_message, kUnit));
  EXPECT_EQ(list.Count(), 1);
  // The stray is a local object that the list never owned; it must still be usable after the
  // refused deletion.
  EXPECT_EQ(stray.Get_name(), QStringLiteral("stray"));
}

// The stray's index 0 is valid and is also that of the held param, so only the object's identity
// tells them apart. A null pointer gets the same failure, raised in velm_list.h rather than in the
// param's unit.
TEST(TVelmparamList, DeleteOfAParamNotHeldFailsAndDestroysNothing) {
  TVelmparam_List list;
  TVelmParam* held = list.Add(QStringLiteral("a"), QString());
  TVelmParam stray(QStringLiteral("stray"), QString(), 0);
  EXPECT_TRUE(
      Fails_with([&] { list.Delete(&stray); }, kNot_held_message, QStringLiteral("velm_list.h")));
  EXPECT_TRUE(
      Fails_with([&] { list.Delete(nullptr); }, kNot_held_message, QStringLiteral("velm_list.h")));
  EXPECT_EQ(list.Count(), 1);
  // The same pointer as before: the held param was neither destroyed nor replaced.
  EXPECT_EQ(list.Get_by_name(QStringLiteral("a")), held);
  EXPECT_EQ(stray.Get_name(), QStringLiteral("stray"));
}

}  // namespace
