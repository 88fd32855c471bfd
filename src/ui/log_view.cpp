#include "ui/log_view.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace vel {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);

    constexpr int kRepaintMs = 30;
    repaintPause_.setSingleShot(true);
    repaintPause_.setInterval(kRepaintMs);
    connect(&repaintPause_, &QTimer::timeout, this, [this] { viewport()->setUpdatesEnabled(true); });
}

int LogView::blockLineCount(const QTextBlock& block) const
{
    // Asking the layout for the block's rectangle lays it out if needed.
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    return layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
}

int LogView::displayedLineCount() const
{
    if (document()->isEmpty())
        return 0;
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += blockLineCount(block);
    return lines;
}

void LogView::dropFirstDisplayedLine()
{
    const QTextBlock first = document()->begin();
    QTextCursor cursor(first);
    if (blockLineCount(first) <= 1) {
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    } else {
        const QTextLine line = first.layout()->lineAt(0);
        cursor.setPosition(first.position() + line.textStart() + line.textLength(), QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

void LogView::LogLine(std::string_view text)
{
    if (!repaintPause_.isActive()) {
        viewport()->setUpdatesEnabled(false);
        repaintPause_.start();
    }
    appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // For entries that fit on one line this is "drop the first line when more
    // than 100 are shown, then append"; a wrapped entry drops as many lines
    // as it adds, so the cap holds.
    int lines = displayedLineCount();
    while (lines > kMaxLines) {
        const int before = blockLineCount(document()->begin());
        const int blocksBefore = document()->blockCount();
        dropFirstDisplayedLine();
        lines -= before;
        if (document()->blockCount() == blocksBefore)
            lines += blockLineCount(document()->begin());
    }
}

void LogView::clearLog() { clear(); }

} // namespace vel
