/*
 * Shows the log as a scrolling, selectable text view over LogLines. LogLine stores a text and
 * starts a timer; when that fires, refresh settles the layouts, fits the scroll bar and asks for a
 * repaint. The anchor and cursor are kept as entry serial and character offset, so they hold while
 * older entries are dropped, and are clamped to the log when used. Methods that read layouts
 * settle first or stop at the first entry without one. Plain-text offsets, which accessibility
 * uses, are converted to and from these positions.
 */
#include "ui/log_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <memory>

#include "ui/log_view_accessible.h"

namespace vel {
namespace {

// Space between the frame and the text, as a plain text edit leaves it.
constexpr int kMargin = 4;
// Fewer than 30 repaints a second.
constexpr int kRefreshMs = 35;

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    installLogViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);

    refreshPause_.setSingleShot(true);
    refreshPause_.setInterval(kRefreshMs);
    connect(&refreshPause_, &QTimer::timeout, this, &LogView::refresh);
}

void LogView::LogLine(std::string_view text)
{
    lines_.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // A running timer is left alone, not restarted: a steady stream of entries would otherwise put
    // off the refresh for as long as it lasted. Entries that arrive within one interval share a
    // single refresh.
    if (!refreshPause_.isActive())
        refreshPause_.start();
    emit entryLogged();
}

void LogView::clearLog()
{
    lines_.clear();
    // Both ends move to the serial the next entry will get, so nothing stays selected.
    anchor_ = cursor_ = Position{lines_.firstSerial(), 0};
    refresh();
}

int LogView::lineHeight() const { return std::max(1, fontMetrics().height()); }

int LogView::wrapWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

void LogView::settle() { lines_.settle(font(), wrapWidth(), lineHeight()); }

// The order matters. Whether the view is at the bottom, and which text is at its top, must be read
// before settle drops lines and the range changes. The range is set before the value because the
// scroll bar clamps the value to it. A view at the bottom follows new entries; any other keeps its
// top text in place. With a height of 214 and 14-pixel lines, 15 lines are visible, so 40 lines
// give a range of 0 to 25.
void LogView::refresh()
{
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    // The line at the top stays there when older lines are dropped above it.
    const Position top = positionAt(QPoint(kMargin, kMargin));
    settle();
    const int visibleLines = std::max(1, (viewport()->height() - kMargin) / lineHeight());
    bar->setSingleStep(1);
    bar->setPageStep(visibleLines);
    bar->setRange(0, std::max(0, lines_.lineCount() - visibleLines));
    bar->setValue(atBottom ? bar->maximum() : lineOf(top));
    viewport()->update();
    announceText();
}

void LogView::announceText()
{
    // Building the whole text on each refresh is worth its cost only while assistive technology is
    // listening.
    if (!QAccessible::isActive())
        return;
    const QString text = toPlainText();
    if (text == announcedText_)
        return;
    // The event carries the old and the new text, so it is built before announcedText_ is
    // overwritten.
    QAccessibleTextUpdateEvent updated(this, 0, announcedText_, text);
    announcedText_ = text;
    QAccessible::updateAccessibility(&updated);
}

QString LogView::toPlainText()
{
    settle();
    QString text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += lines_[i].shownText();
    }
    return text;
}

int LogView::displayedLineCount()
{
    settle();
    return lines_.lineCount();
}

std::size_t LogView::entryCount()
{
    settle();
    return lines_.size();
}

LogView::Position LogView::startOfLog() const
{
    return {lines_.firstSerial(), lines_.size() > 0 && lines_[0].layout ? lines_[0].shownStart() : 0};
}

LogView::Position LogView::endOfLog() const
{
    if (lines_.size() == 0)
        return startOfLog();
    const std::size_t last = lines_.size() - 1;
    return {lines_.firstSerial() + last, static_cast<int>(lines_[last].text.size())};
}

LogView::Position LogView::clamped(Position position) const
{
    // Positions compare by entry first, then by offset. Both bounds are checked before the index
    // is computed, because the serials are unsigned and an entry already dropped would wrap around
    // to a huge index.
    const Position start = startOfLog();
    const Position end = endOfLog();
    if (position < start)
        return start;
    if (end < position)
        return end;
    const auto& entry = lines_[position.entry - lines_.firstSerial()];
    position.offset =
        std::clamp(position.offset, entry.layout ? entry.shownStart() : 0, static_cast<int>(entry.text.size()));
    return position;
}

// The anchor lies after the cursor when the user selects backwards, so the ends are sorted here.
std::pair<LogView::Position, LogView::Position> LogView::orderedSelection() const
{
    const Position a = clamped(anchor_);
    const Position b = clamped(cursor_);
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

// From {12, 5} to {14, 3} this gives entry 12 from character 5 on, all of the shown text of entry
// 13 and the first 3 characters of entry 14, joined by two newlines. Wrapping adds no line breaks.
QString LogView::selectedText()
{
    settle();
    const auto [from, to] = orderedSelection();
    QString text;
    for (std::uint64_t serial = from.entry; serial <= to.entry && lines_.size() > 0; ++serial) {
        const QString& whole = lines_[serial - lines_.firstSerial()].text;
        const int start = serial == from.entry ? from.offset : lines_[serial - lines_.firstSerial()].shownStart();
        const int end = serial == to.entry ? to.offset : static_cast<int>(whole.size());
        if (serial != from.entry)
            text += QLatin1Char('\n');
        text += whole.mid(start, end - start);
    }
    return text;
}

void LogView::selectAll()
{
    settle();
    anchor_ = startOfLog();
    cursor_ = endOfLog();
    viewport()->update();
}

void LogView::copy()
{
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

int LogView::lineOf(Position position) const
{
    int line = 0;
    for (std::size_t i = 0; i < lines_.size() && lines_[i].layout; ++i) {
        const LogLines::Entry& entry = lines_[i];
        if (lines_.firstSerial() + i == position.entry) {
            const int inEntry = entry.layout->lineForTextPosition(position.offset).lineNumber();
            return line + std::max(0, inEntry - entry.hiddenLines);
        }
        line += entry.shownLines();
    }
    return position.entry < lines_.firstSerial() ? 0 : line;
}

LogView::Position LogView::positionAt(QPoint point) const
{
    const int wanted = verticalScrollBar()->value() + (point.y() - kMargin) / lineHeight();
    if (point.y() < kMargin && wanted <= 0)
        return startOfLog();
    int line = 0;
    for (std::size_t i = 0; i < lines_.size() && lines_[i].layout; ++i) {
        const LogLines::Entry& entry = lines_[i];
        if (wanted < line + entry.shownLines()) {
            const QTextLine shown = entry.layout->lineAt(entry.hiddenLines + wanted - line);
            return {lines_.firstSerial() + i, shown.xToCursor(point.x() - kMargin)};
        }
        line += entry.shownLines();
    }
    return endOfLog();
}

// Each earlier entry counts its shown length plus one for the newline toPlainText puts between
// entries. After an entry showing 10 characters, offset 4 of an unhidden second entry is 11 + 4 =
// 15.
int LogView::plainOffset(Position position) const
{
    int offset = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_.firstSerial() + i == position.entry)
            return offset + position.offset - lines_[i].shownStart();
        offset += static_cast<int>(lines_[i].shownText().size()) + 1;
    }
    // Takes back the newline counted after the last entry; the maximum keeps an empty log at 0.
    return std::max(0, offset - 1);
}

// The inverse of plainOffset: with a first entry of 10 characters, 15 becomes 15 - 11 = 4 in the
// second, while 10 is still the end of the first. Negative offsets go to the start of the shown
// text, those past the end to endOfLog.
LogView::Position LogView::positionOfOffset(int offset) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const int length = static_cast<int>(lines_[i].shownText().size());
        if (offset <= length)
            return {lines_.firstSerial() + i, lines_[i].shownStart() + std::max(0, offset)};
        offset -= length + 1;
    }
    return endOfLog();
}

std::pair<int, int> LogView::selectionOffsets()
{
    settle();
    const auto [from, to] = orderedSelection();
    return {plainOffset(from), plainOffset(to)};
}

void LogView::selectOffsets(int start, int end)
{
    settle();
    anchor_ = positionOfOffset(start);
    cursor_ = positionOfOffset(end);
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent* event)
{
    // Entries may have been logged since the last refresh, and the loop below needs a layout for
    // each one.
    settle();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const int top = verticalScrollBar()->value();
    const auto [from, to] = orderedSelection();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));

    const QRect textArea = event->rect() & viewport()->rect().adjusted(0, kMargin, 0, 0);
    int line = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const LogLines::Entry& entry = lines_[i];
        const int y = kMargin + (line - top) * height;
        line += entry.shownLines();
        // Entries wholly above the area to repaint are skipped, and the loop ends at the first one
        // below it. QRect::bottom() is the last row inside the rectangle, hence the + 1.
        if (y + entry.shownLines() * height <= event->rect().top())
            continue;
        if (y >= event->rect().bottom() + 1)
            break;
        QList<QTextLayout::FormatRange> selections;
        const std::uint64_t serial = lines_.firstSerial() + i;
        if (from < to && from.entry <= serial && serial <= to.entry) {
            // Format ranges count characters of the entry's whole text, as positions do, so
            // offsets need no conversion. An entry in the middle of the selection is marked from
            // its first shown character to its end.
            selected.start = serial == from.entry ? from.offset : entry.shownStart();
            selected.length = (serial == to.entry ? to.offset : static_cast<int>(entry.text.size())) - selected.start;
            selections.append(selected);
        }
        // The hidden lines of the oldest entry lie above the view's top, and
        // lines scrolled out of view do not show in the margin.
        const QRect shownBand(0, y, viewport()->width(), entry.shownLines() * height);
        painter.setClipRect(shownBand & textArea);
        // Drawing starts higher by the hidden lines, so the first shown line lands at y.
        entry.layout->draw(&painter, QPointF(kMargin, y - entry.hiddenLines * height), selections, shownBand);
    }
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    refresh();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

// paintEvent takes the top line from the scroll bar, so a repaint is all that scrolling needs.
void LogView::scrollContentsBy(int, int) { viewport()->update(); }

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // positionAt finds only laid-out entries, so new ones are laid out before the click is
    // resolved.
    settle();
    moveCursor(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        moveCursor(positionAt(event->position().toPoint()), true);
}

// With select the anchor stays and the selection grows or shrinks; without it the anchor joins the
// cursor and the selection is empty. The view is not scrolled here.
void LogView::moveCursor(Position to, bool select)
{
    cursor_ = clamped(to);
    if (!select)
        anchor_ = cursor_;
    viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    settle();
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::SelectStartOfDocument)) {
        moveCursor(startOfLog(), true);
        bar->setValue(0);
    } else if (event->matches(QKeySequence::SelectEndOfDocument)) {
        moveCursor(endOfLog(), true);
        bar->setValue(bar->maximum());
    } else if (event->matches(QKeySequence::SelectPreviousLine) || event->matches(QKeySequence::SelectNextLine)) {
        // By entries: a copied entry is one line.
        const bool up = event->matches(QKeySequence::SelectPreviousLine);
        const Position at = clamped(cursor_);
        // The oldest entry is handled apart so that the serial is not taken below the first. Going
        // down needs no such test: a serial past the last entry is clamped to the end, as is an
        // offset beyond a shorter entry's text.
        moveCursor(up ? (at.entry == lines_.firstSerial() ? startOfLog() : Position{at.entry - 1, at.offset})
                      : Position{at.entry + 1, at.offset},
                   true);
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->setValue(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->setValue(bar->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// The caller deletes the menu; otherwise it lives as long as the view. Copy is enabled by the
// selection at the time of the call, so a menu is built for each use.
QMenu* LogView::createContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(tr("Copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    connect(copyAction, &QAction::triggered, this, &LogView::copy);
    QAction* selectAllAction = menu->addAction(tr("Select All"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    connect(selectAllAction, &QAction::triggered, this, &LogView::selectAll);
    if (!actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(actions());
    }
    return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    // exec returns once the menu has closed, and the menu is then deleted.
    const std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(event->globalPos());
}

} // namespace vel
