/*
 * Holds a param's name, description and index beside the model list it owns; the name is checked
 * on the way in and, like the index, again on each read.
 */
#include "class_param.h"

#include "contract.h"

TVelmParam::TVelmParam(const QString& name, const QString& description, int32_t index) {
  // Shares its GUID with the model's construction check.
  VELM_ASSERT(!name.isEmpty(), QStringLiteral("Входное поле ИМЯ ПАРАМЕТРА класса VelmParam "
                                              "пустое!{BC114396-B595-4724-A9F7-CD8141188280}"));
  Name = name;
  Description = description;
  Index = index;
  Models = std::make_unique<TVelmModel_List>();
}

TVelmParam::~TVelmParam() {
  // Leaves values the getters' checks reject: an empty name, and -1 where Get_index wants 0 or
  // more.
  Name.clear();
  Description.clear();
  Index = -1;
  Models.reset();
}

QString TVelmParam::Get_name() const {
  VELM_ASSERT(
      !Name.isEmpty(),
      QStringLiteral(
          "Поле ИМЯ ПАРАМЕТРА класса VelmParam пустое!{079AF181-468B-4D3D-B461-2DB577A365AD}"));
  return Name;
}

QString TVelmParam::Get_description() const { return Description; }

int32_t TVelmParam::Get_index() const {
  // The constructor stores the index unchecked, so a negative one is first noticed here; 0 passes.
  VELM_ASSERT(Index >= 0, QStringLiteral("Поле ИНДЕКС класса ПАРАМЕТРА вышло за пределы "
                                         "диапазона!{EB959A51-A49D-4BFC-890D-E8B3B5771FF1}"));
  return Index;
}

TVelmParam* TVelmparam_List::Add(const QString& name, const QString& description) {
  // Checked ahead of the base list's Add under a separate GUID, which tells this failure from the
  // constructor's.
  VELM_ASSERT(!name.isEmpty(), QStringLiteral("Входное поле ИМЯ ПАРАМЕТРА класса VelmParam "
                                              "пустое!{3DC96941-9446-4487-A9E0-DC6F6DFD6910}"));
  return TVelm_list::Add(name, description);
}
