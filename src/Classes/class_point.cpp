/*
 * Builds a measurement point with the parts it owns, and guards its name and index. A point comes
 * from the list's Add, which refuses an empty name before the shared list code looks for
 * duplicates and calls the constructor. The constructor checks the name again, so a point made
 * without the list obeys the same rule.
 */
#include "class_point.h"

#include "ConstUnit.h"
#include "contract.h"

namespace {

// The name check runs before any member is built.
const QString& Checked_name(const QString& name) {
  VELM_ASSERT(
      !name.isEmpty(),
      QStringLiteral(
          "Входное поле ИМЯ ТОЧКИ класса VelmPoint пустое!{3E287545-CFD4-47F1-A439-3D7D7B600877}"));
  return name;
}

}  // namespace

TVelmPoint::TVelmPoint(const QString& name, const QString& description, int32_t index)
    : Name(Checked_name(name)), Description(description), Index(index) {
  // Members built so far are released if a later one fails.
  Params_ = std::make_unique<TVelmparam_List>();
  // The holder keeps the library name as a bare pointer, so the constant must outlive the point.
  Image_ = std::make_unique<TVelmPointImage>(kPictures_library_name, Name);
  Value_UI_1_ = std::make_unique<TVelmValue_UI>();
  Value_UI_2_ = std::make_unique<TVelmValue_UI>();
}

TVelmPoint::~TVelmPoint() {
  Name.clear();
  Description.clear();
  Index = -1;
  // Explicit resets release the first buffer before the second; the members' own reverse order
  // would do the opposite.
  Params_.reset();
  Image_.reset();
  Value_UI_1_.reset();
  Value_UI_2_.reset();
}

QString TVelmPoint::Get_name() const {
  VELM_ASSERT(!Name.isEmpty(),
              QStringLiteral(
                  "Поле ИМЯ ТОЧКИ класса VelmPoint пустое!{94F8E6FD-ABCA-471C-9A0F-709CFF7C68BB}"));
  return Name;
}

QString TVelmPoint::Get_description() const { return Description; }

int32_t TVelmPoint::Get_index() const {
  // The list's Delete relies on this check to refuse an element with a negative index.
  VELM_ASSERT(Index >= 0, QStringLiteral("Поле ИНДЕКС класса VelmPoint вышло за пределы "
                                         "диапазона!{04879968-E708-4E9B-A81D-6F628A9A504C}"));
  return Index;
}

TVelmPoint* TVelmPoint_List::Add(const QString& name, const QString& description) {
  VELM_ASSERT(!name.isEmpty(), QStringLiteral("Входное поле ИМЯ МОДЕЛИ класса VelmPoint "
                                              "пустое!{0AD87B83-D99D-42A4-B1B9-C4F2B088BAA2}"));
  return TVelm_list::Add(name, description);
}
