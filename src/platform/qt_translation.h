#pragma once
// Qt's own texts (the text boxes' context menu, the message boxes' buttons) in Russian, like
// every other text of the program, whatever the system's language. Installed while the object
// lives; a missing or unreadable translation leaves Qt's English texts, silently.

#include <QString>
#include <QTranslator>

class TQt_translation {
 public:
  // folder: where Qt's translation files are; by default the folder of this Qt installation.
  TQt_translation();
  explicit TQt_translation(const QString& folder);
  ~TQt_translation();
  TQt_translation(const TQt_translation&) = delete;
  TQt_translation& operator=(const TQt_translation&) = delete;

  bool Installed() const { return installed_; }

 private:
  QTranslator translator_;
  bool installed_ = false;
};
