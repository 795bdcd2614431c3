#pragma once
// A multi-line text box whose text is a list of lines, each ended by a line break: Add appends
// exactly one line below whatever the box holds and then shows it. A last line without a break
// (typed so) is a line too; the empty end after a final break is none.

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
  explicit TMemo(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

  TMemo_lines& Lines() { return lines_; }
  const TMemo_lines& Lines() const { return lines_; }

 private:
  TMemo_lines lines_{*this};
};
