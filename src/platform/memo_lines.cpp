#include "memo_lines.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void TMemo_lines::Add(const QString& text) {
  QTextDocument* document = memo_.document();
  // Report lines cannot be undone (nor can what was typed before them): the undo history
  // would otherwise keep a copy of every line ever written.
  const bool undo = document->isUndoRedoEnabled();
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  // A typed last line without its break gets one; after a break the line goes into the empty end.
  if (!cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(text);
  cursor.insertBlock();
  cursor.endEditBlock();
  document->setUndoRedoEnabled(undo);
  QScrollBar* scroll_bar = memo_.verticalScrollBar();
  scroll_bar->setValue(scroll_bar->maximum());
}

void TMemo_lines::Clear() { memo_.clear(); }

int TMemo_lines::Count() const {
  const QTextDocument* document = memo_.document();
  return document->blockCount() - (document->lastBlock().text().isEmpty() ? 1 : 0);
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
