#pragma once
// A multi-line text box whose text is a list of lines: Add appends exactly one line
// below whatever the box holds (an empty text too, even into an empty box).

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class TMemo;

class TMemo_lines {
 public:
  explicit TMemo_lines(TMemo& memo) : memo_(memo) {}

  void Add(const QString& text);
  void Clear();
  int Count() const;
  QString operator[](int index) const;
  QStringList To_list() const;

 private:
  TMemo& memo_;
};

class TMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);

  TMemo_lines& Lines() { return lines_; }
  const TMemo_lines& Lines() const { return lines_; }

 private:
  friend class TMemo_lines;
  TMemo_lines lines_{*this};
  // An empty document cannot tell "no line" from "one empty line"; this remembers the latter
  // until anyone edits the box.
  bool holds_one_empty_line_ = false;
  bool adding_ = false;
};
