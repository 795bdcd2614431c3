// Arbitrary bytes as picture data: loaded into a picture, then assigned to a picture control
// and painted. Decoding may fail with its own errors; nothing else may go wrong.

#include <QApplication>
#include <cstdint>
#include <cstdlib>

#include "adv_picture.h"
#include "velm_errors.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TAdvPicture control;
  control.resize(113, 106);
  TIPicture picture;
  try {
    picture.Load_from_data(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  } catch (const EInvalidGraphic&) {
    // A refused picture must leave the control as unchanged as an accepted one; go on.
  }
  try {
    control.Set_picture(&picture);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  if (!control.Picture().Empty()) control.grab();
  return 0;
}
