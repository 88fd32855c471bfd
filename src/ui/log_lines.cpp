/*
 * Holds the log's texts and turns the newest of them into wrapped lines on demand. Appending only
 * queues a text; settle later walks back from the newest entry, lays out those without a layout
 * and drops what lies beyond kMaxLines lines. The front entry's serial moves on with every
 * removal, so a position held by serial can be told apart from one in a newer entry.
 */
#include "ui/log_lines.h"

#include <QTextOption>

namespace vel {

int LogLines::Entry::shownStart() const { return hiddenLines > 0 ? layout->lineAt(hiddenLines).textStart() : 0; }

void LogLines::append(QString text)
{
    entries_.push_back(Entry{std::move(text), nullptr, 0});
    // Every entry takes at least one line, so the newest kMaxLines entries
    // hold every line that can still be shown.
    if (entries_.size() > static_cast<std::size_t>(kMaxLines))
        dropFront(1);
}

void LogLines::clear()
{
    // Serials are not reused: with firstSerial_ 40 and five entries, the next entry gets 45.
    firstSerial_ += entries_.size();
    entries_.clear();
    lineCount_ = 0;
}

void LogLines::dropFront(std::size_t count)
{
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(count));
    firstSerial_ += count;
}

void LogLines::layOut(Entry& entry) const
{
    entry.layout = std::make_unique<QTextLayout>(entry.text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    entry.layout->setTextOption(option);
    entry.layout->setCacheEnabled(true);
    entry.layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = entry.layout->createLine(); line.isValid(); line = entry.layout->createLine()) {
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, y));
        y += lineHeight_;
    }
    entry.layout->endLayout();
    ++layoutsMade_;
}

void LogLines::settle(const QFont& font, int width, int lineHeight)
{
    if (font != font_ || width != width_ || lineHeight != lineHeight_) {
        font_ = font;
        width_ = width;
        lineHeight_ = lineHeight;
        // The hidden lines are gone for good: the rest wraps afresh.
        for (Entry& entry : entries_) {
            // shownText reads the layout and hiddenLines, so the text is cut before both are
            // reset.
            if (entry.layout && entry.hiddenLines > 0)
                entry.text = entry.shownText();
            entry.layout.reset();
            entry.hiddenLines = 0;
        }
    }
    int lines = 0;
    std::size_t first = entries_.size();
    while (first > 0 && lines < kMaxLines) {
        Entry& entry = entries_[--first];
        if (!entry.layout)
            layOut(entry);
        lines += entry.shownLines();
    }
    if (lines > kMaxLines) {
        // Entries of 60, 30 and 40 lines, oldest first, add up to 130, so the oldest hides 29 and
        // shows 31. The sum adds to hiddenLines because shownLines has already left out lines
        // hidden earlier.
        entries_[first].hiddenLines += lines - kMaxLines;
        lines = kMaxLines;
    }
    dropFront(first);
    lineCount_ = lines;
}

} // namespace vel
