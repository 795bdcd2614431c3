#include "memo_lines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (!adding_) holds_one_empty_line_ = false;
  });
}

void TMemo_lines::Add(const QString& text) {
  QTextDocument* document = memo_.document();
  memo_.adding_ = true;
  // Report lines cannot be undone (nor can what was typed before them): the undo history
  // would otherwise keep a copy of every line ever written.
  const bool undo = document->isUndoRedoEnabled();
  document->setUndoRedoEnabled(false);
  if (document->isEmpty() && memo_.holds_one_empty_line_) {
    // appendPlainText would fill the empty block instead of adding a line below it.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(text);
  } else {
    memo_.appendPlainText(text);
  }
  memo_.holds_one_empty_line_ = document->isEmpty();
  document->setUndoRedoEnabled(undo);
  memo_.adding_ = false;
}

void TMemo_lines::Clear() {
  memo_.adding_ = true;
  memo_.clear();
  memo_.holds_one_empty_line_ = false;
  memo_.adding_ = false;
}

int TMemo_lines::Count() const {
  const QTextDocument* document = memo_.document();
  if (document->isEmpty()) return memo_.holds_one_empty_line_ ? 1 : 0;
  return document->blockCount();
}

QString TMemo_lines::operator[](int index) const {
  return memo_.document()->findBlockByNumber(index).text();
}

QStringList TMemo_lines::To_list() const {
  QStringList lines;
  const int count = Count();
  lines.reserve(count);
  QTextBlock block = memo_.document()->begin();
  for (int i = 0; i < count; ++i, block = block.next()) lines.append(block.text());
  return lines;
}
