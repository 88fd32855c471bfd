#include "ui/log_view.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace vel {
namespace {

// Splits an entry into displayed lines of at most `columns` characters,
// breaking after the last blank that fits, or at the edge within a word.
QString wrapped(const QString& entry, int columns)
{
    if (entry.size() <= columns)
        return entry;
    QString lines;
    qsizetype start = 0;
    while (entry.size() - start > columns) {
        qsizetype cut = start + columns;
        if (entry[cut] == ' ') {
            // A blank just past the edge hangs at the end of the line.
            ++cut;
        } else {
            const qsizetype blank = entry.lastIndexOf(' ', cut - 1);
            if (blank >= start)
                cut = blank + 1;
        }
        lines += QStringView(entry).mid(start, cut - start);
        lines += '\n';
        start = cut;
    }
    lines += QStringView(entry).mid(start);
    return lines;
}

} // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(kMaxLines);
}

int LogView::columns() const
{
    // The text area: the widget less its frame and the vertical scroll bar,
    // which is always shown, less the document's margins.
    const int textWidth = width() - 2 * frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) -
                          static_cast<int>(2 * document()->documentMargin());
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x'));
    return std::max(1, static_cast<int>(textWidth / std::max<qreal>(advance, 1.0)));
}

int LogView::displayedLineCount() const { return document()->isEmpty() ? 0 : blockCount(); }

void LogView::LogLine(std::string_view text)
{
    const QString entry = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    appendPlainText(wrapped(entry, columns()));
}

} // namespace vel
