// Models (and the source each owns) and the model list a param owns.

#include "class_model.h"

#include <gtest/gtest.h>

#include "contract_expect.h"

namespace {

const QString kConstruction_message = QStringLiteral(
    "Входное поле ИМЯ МОДЕЛИ класса VELMMODEL пустое!{BC114396-B595-4724-A9F7-CD8141188280}");

TEST(TVelmModel, ConstructionWithEmptyNameFails) {
  EXPECT_TRUE(Fails_with([] { TVelmModel model(QString(), QStringLiteral("d"), 0); },
                         kConstruction_message, QStringLiteral("class_model.cpp")));
}

TEST(TVelmModel, ConstructionTakesAnyIndexAndDescription) {
  // The model has no index check; its source is built and released with it.
  EXPECT_NO_THROW(TVelmModel(QStringLiteral("m"), QString(), -1));
  EXPECT_NO_THROW(TVelmModel(QStringLiteral("m"), QStringLiteral("описание"), 7));
}

TEST(TVelmModelList, NewListIsEmpty) {
  const TVelmModel_List list;
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
