#pragma once

#include <QPlainTextEdit>

#include <string_view>

namespace vel {

// The log, `Memo1`: read-only, never more than 101 lines as displayed.  An
// entry wider than the log wraps at a blank (or, failing one, at the edge),
// and each displayed line is a line of the document of its own.  So a
// wrapped entry counts as the lines it shows, and dropping the oldest line
// drops the first displayed line, which may be the front part of a wrapped
// entry.  Wrapping by column count is exact because the log's font is of
// fixed pitch, and it lets the document drop its oldest lines by itself
// instead of re-laying out text on every entry.
class LogView : public QPlainTextEdit {
public:
    static constexpr int kMaxLines = 101;

    explicit LogView(QWidget* parent);

    void LogLine(std::string_view text);
    void clearLog() { clear(); }

    // Lines as the log displays them.
    int displayedLineCount() const;

private:
    // Characters that fit on one displayed line.
    int columns() const;
};

} // namespace vel
