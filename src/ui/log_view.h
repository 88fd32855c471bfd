#pragma once

#include <QAbstractScrollArea>
#include <QMenu>
#include <QTimer>

#include <cstdint>
#include <string_view>

#include "ui/log_lines.h"

namespace vel {

// The log, `Memo1`: read-only, word-wrapped, never more than 101 lines as
// displayed.  A wrapped entry counts as the lines it shows, and dropping the
// oldest line drops the first displayed line, which may be the front part of
// a wrapped entry.
//
// Logging an entry stores its text and nothing more: the view lays out and
// paints what is to be shown a few dozen times a second, so a burst of
// entries (many units answering, a flood of stray datagrams) costs one
// repaint, and an entry is laid out once while it is shown.  The operator
// selects with the mouse or Ctrl+A and copies with Ctrl+C; a copied entry is
// one line however it wraps.  The context menu offers Copy and Select All,
// then the actions added to the widget.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxLines = LogLines::kMaxLines;

    explicit LogView(QWidget* parent);

    void LogLine(std::string_view text);
    void clearLog();

    // The entries shown, one a line (a wrapped entry is one line).
    QString toPlainText();
    QString selectedText();
    bool hasSelection() const { return anchor_ != cursor_; }
    void selectAll();
    void copy();

    // Lines as the log displays them.
    int displayedLineCount();
    std::size_t entryCount();
    // Text layouts made so far (see LogLines).
    std::uint64_t layoutsMade() const { return lines_.layoutsMade(); }

    // Copy and Select All, then the widget's own actions.
    QMenu* createContextMenu();

    // A position in the log: an entry's serial number and a character of its
    // whole text.
    struct Position {
        std::uint64_t entry = 0;
        int offset = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };
    // The shown text's range of characters as offsets into toPlainText().
    std::pair<int, int> selectionOffsets();
    void selectOffsets(int start, int end);

signals:
    // An entry was logged.
    void entryLogged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

private:
    // Lays out what is to be shown, adjusts the scroll bar and repaints.
    void refresh();
    void settle();
    int lineHeight() const;
    int wrapWidth() const;
    void announceText();
    std::pair<Position, Position> orderedSelection() const;
    Position clamped(Position position) const;
    Position startOfLog() const;
    Position endOfLog() const;
    // The position under a point of the viewport, among the laid-out entries.
    Position positionAt(QPoint point) const;
    // The displayed line that holds a position.
    int lineOf(Position position) const;
    int plainOffset(Position position) const;
    Position positionOfOffset(int offset) const;
    void moveCursor(Position to, bool select);

    LogLines lines_;
    QTimer refreshPause_;
    Position anchor_;
    Position cursor_;
    // What assistive technology was last told the log holds, while it listens.
    QString announcedText_;
};

} // namespace vel
