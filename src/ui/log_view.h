#pragma once

#include <QPlainTextEdit>
#include <QTimer>

#include <string_view>

namespace vel {

// The log, `Memo1`: read-only, word-wrapped, never more than 101 lines as
// displayed.  A wrapped entry counts as the lines it shows, and dropping the
// oldest line drops the first displayed line, which may be the front part of
// a wrapped entry.  A burst of entries (many units answering, or a flood of
// stray datagrams) is painted a few dozen times a second, not once an entry.
class LogView : public QPlainTextEdit {
public:
    static constexpr int kMaxLines = 101;

    explicit LogView(QWidget* parent);

    void LogLine(std::string_view text);
    void clearLog();

    // Lines as the log displays them.
    int displayedLineCount() const;

private:
    int blockLineCount(const QTextBlock& block) const;
    void dropFirstDisplayedLine();

    QTimer repaintPause_;
};

} // namespace vel
