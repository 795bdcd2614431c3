/*
 * Sets up a model under a name that must not be empty, gives it a fresh source of its own, and
 * resets every field on destruction.
 */
#include "class_model.h"

#include "contract.h"

TVelmModel::TVelmModel(const QString& name, const QString& description, int32_t index) {
  VELM_ASSERT(!name.isEmpty(), QStringLiteral("Входное поле ИМЯ МОДЕЛИ класса VELMMODEL "
                                              "пустое!{BC114396-B595-4724-A9F7-CD8141188280}"));
  Name = name;
  Description = description;
  Index = index;
  Source = std::make_unique<TVelmSource>();
}

TVelmModel::~TVelmModel() {
  Name.clear();
  Description.clear();
  Index = -1;
  Source.reset();
}
