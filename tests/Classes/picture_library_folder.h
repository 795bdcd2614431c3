#pragma once
// The test picture libraries this build makes, and a per-test current folder that holds one
// of them as "pictures.dll" (the executable's folder never holds one in the test build).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Variables the test registration sets to the libraries' paths.
inline constexpr const char* kWith_picture = "VELM_POINT_LIBRARY_WITH_PICTURE";
inline constexpr const char* kWithout_picture = "VELM_POINT_LIBRARY_WITHOUT_PICTURE";
inline constexpr const char* kUndecodable = "VELM_POINT_LIBRARY_UNDECODABLE";
inline constexpr const char* kPictures_folder = "VELM_POINT_PICTURES";

inline QString Test_file(const char* variable) {
  const QString path = qEnvironmentVariable(variable);
  EXPECT_FALSE(path.isEmpty()) << variable << " is not set";
  return path;
}

// A file of the point pictures' data folder (red_blue.jpg, not_a_picture.bin, ...).
inline QString Picture_data(const QString& name) {
  return Test_file(kPictures_folder) + QLatin1Char('/') + name;
}

class TPicture_library_folder {
 public:
  // source: the file to place as "pictures.dll"; empty for a folder without one.
  explicit TPicture_library_folder(const QString& source) : previous_(QDir::currentPath()) {
    EXPECT_TRUE(folder_.isValid());
    if (!source.isEmpty()) {
      EXPECT_TRUE(QFile::copy(source, folder_.filePath(QStringLiteral("pictures.dll"))));
    }
    EXPECT_TRUE(QDir::setCurrent(folder_.path()));
  }
  ~TPicture_library_folder() { QDir::setCurrent(previous_); }
  TPicture_library_folder(const TPicture_library_folder&) = delete;
  TPicture_library_folder& operator=(const TPicture_library_folder&) = delete;

 private:
  QString previous_;
  QTemporaryDir folder_;
};
