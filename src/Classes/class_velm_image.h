#pragma once
// A point's picture holder: knows the picture library's file name and the point's name,
// loads the point's picture from the library on request and owns it until told to free it.

#include <QString>
#include <memory>

#include "ipicture.h"
#include "resource_library.h"

class TVelmPointImage {
 public:
  // lib_name is not copied and must outlive the holder. Keeps both texts, or neither when
  // one of them is empty.
  TVelmPointImage(const char16_t* lib_name, const QString& point_name);
  TVelmPointImage(const TVelmPointImage&) = delete;
  TVelmPointImage& operator=(const TVelmPointImage&) = delete;
  ~TVelmPointImage();

  // Opens the library anew and loads the point's picture (an empty picture when the library
  // has none for the point); nullptr when the library cannot be opened. The holder owns the
  // result until Free_picture or the next load.
  TIPicture* Get_picture();
  bool Free_picture();

  const char16_t* Get_lib_name() const { return Lib_name; }
  const QString& Get_point_name() const { return Point_name; }
  const TIPicture* Held_picture() const { return Picture.get(); }

 private:
  std::unique_ptr<TIPicture> Load_from_resource(const QString& resource_name,
                                                TModule_handle library);

  const char16_t* Lib_name = nullptr;
  QString Point_name;
  std::unique_ptr<TIPicture> Picture;
};
