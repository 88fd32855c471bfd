// bench-log-variant VARIANT LINES: one log widget on its own, at the window's
// log size and font, filled to its 101-line cap, then LINES more lines in the
// blocks bench-log-rate logs: once with the event loop after every block,
// once alone.  VARIANT "view" is the window's LogView; "lazy" is a
// QPlainTextEdit flushed lazily: entries kept in a ring of 101, appended and
// the lines above the newest 101 cut at most every 35 ms.  Text layouts are
// counted where QTextLayout::beginLayout is called from outside QtGui (the
// LogView's own and QPlainTextEdit's document layout).
#include <QApplication>
#include <QEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "protocol/status_report.h"
#include "ui/log_view.h"
#include "window_support.h"

namespace {

unsigned long long beginLayouts = 0;

} // namespace

// Counts and forwards to QtGui's own.
void QTextLayout::beginLayout()
{
    using Original = void (*)(QTextLayout*);
    static const auto original = reinterpret_cast<Original>(::dlsym(RTLD_NEXT, "_ZN11QTextLayout11beginLayoutEv"));
    ++beginLayouts;
    original(this);
}

namespace {

constexpr int kCap = 101;

std::vector<std::string> logBlock()
{
    vel::DatagramBuffer bytes{};
    bytes[vel::wire::kReplyTargetId] = 0x1A;
    bytes[vel::wire::kReplyTargetId + 1] = 0x07;
    const std::uint8_t address[] = {192, 168, 1, 20};
    std::copy(std::begin(address), std::end(address), bytes.begin() + vel::wire::kReplyIp);
    bytes[vel::wire::kReplyStatusHigh] = 0x40;
    bytes[vel::wire::kReplyStatusLow] = 0x10;
    std::vector<std::string> lines = vel::StatusReportLines(vel::StatusReply(bytes));
    lines.emplace_back("Programming from /home/service/firmware/releases/2024/controller-main-board-v3.7.2.cry");
    return lines;
}

QFont logFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    return font;
}

class LazyPlainLog : public QPlainTextEdit {
public:
    LazyPlainLog()
    {
        setReadOnly(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        flush_.setSingleShot(true);
        flush_.setInterval(35);
        connect(&flush_, &QTimer::timeout, this, [this] { flush(); });
    }

    void LogLine(std::string_view text)
    {
        pending_.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        if (pending_.size() > kCap)
            pending_.pop_front();
        if (!flush_.isActive())
            flush_.start();
    }

    // Lines displayed, counted from the newest block back.
    int displayedLines()
    {
        auto* layout = static_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
        int lines = 0;
        for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous()) {
            layout->ensureBlockLayout(block);
            lines += block.lineCount();
        }
        return lines;
    }

private:
    void flush()
    {
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        // A full ring replaces everything shown.
        if (pending_.size() == kCap) {
            cursor.select(QTextCursor::Document);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        for (const QString& text : pending_) {
            if (!document()->isEmpty())
                cursor.insertBlock();
            cursor.insertText(text);
        }
        cursor.endEditBlock();
        pending_.clear();
        cutToCap();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }

    // Drops every line above the newest 101, the leading lines of a wrapped
    // entry included.
    void cutToCap()
    {
        auto* layout = static_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
        int lines = 0;
        QTextBlock block = document()->lastBlock();
        for (; block.isValid(); block = block.previous()) {
            layout->ensureBlockLayout(block);
            lines += block.lineCount();
            if (lines >= kCap)
                break;
        }
        if (!block.isValid())
            return;
        QTextCursor cut(document());
        cut.beginEditBlock();
        int end = block.position();
        if (lines > kCap)
            end += block.layout()->lineAt(lines - kCap).textStart();
        cut.setPosition(0);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        cut.endEditBlock();
    }

    std::deque<QString> pending_;
    QTimer flush_;
};

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Rate {
    double linesPerSecond = 0;
    double seconds = 0;
    // The longest pass of the event loop after a block: what a flush or a
    // refresh and its repaint hold the UI thread.
    double longestPassMs = 0;
};

template <typename Log>
Rate logRate(Log& log, const std::vector<std::string>& block, long lines, bool eventLoop)
{
    long logged = 0;
    std::chrono::steady_clock::duration longest{};
    const auto start = std::chrono::steady_clock::now();
    while (logged < lines) {
        for (const std::string& line : block)
            log.LogLine(line);
        logged += static_cast<long>(block.size());
        if (eventLoop) {
            const auto pass = std::chrono::steady_clock::now();
            QApplication::processEvents();
            longest = std::max(longest, std::chrono::steady_clock::now() - pass);
        }
    }
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The last flush, due within 35 ms, outside the time as in bench-log-rate.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
    while (std::chrono::steady_clock::now() < settled)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return {static_cast<double>(logged) / seconds, seconds,
            std::chrono::duration<double, std::milli>(longest).count()};
}

template <typename Log>
int measure(Log& log, long lines, int (*displayed)(Log&))
{
    log.setFont(logFont());
    log.resize(369, 225);
    log.show();
    QApplication::processEvents();
    const std::vector<std::string> block = logBlock();
    for (int i = 0; i < kCap; ++i)
        for (const std::string& line : block)
            log.LogLine(line);
    logRate(log, block, 1, true);

    const PaintCounter painted(*log.viewport());
    const unsigned long long layoutsBefore = beginLayouts;
    const Rate withLoop = logRate(log, block, lines, true);
    const double layoutsPerLine = static_cast<double>(beginLayouts - layoutsBefore) / static_cast<double>(lines);
    const double repaintsPerSecond = static_cast<double>(painted.paints) / withLoop.seconds;
    const Rate alone = logRate(log, block, lines, false);
    // A trickle: one block every 5 ms for two seconds, each flush or refresh
    // taking a few entries; layouts per entry logged.
    const unsigned long long trickleBefore = beginLayouts;
    long trickled = 0;
    const auto trickleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < trickleEnd) {
        for (const std::string& line : block)
            log.LogLine(line);
        trickled += static_cast<long>(block.size());
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
        while (std::chrono::steady_clock::now() < next)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    std::printf("trickle_layouts_per_line %.3f\n",
                static_cast<double>(beginLayouts - trickleBefore) / static_cast<double>(trickled));
    std::printf("repainted_lines_per_second %.1f\nlines_per_second %.1f\nrepaints_per_second %.2f\n"
                "layouts_per_line %.4f\nlongest_pass_ms %.2f\ndisplayed_lines %d\n",
                withLoop.linesPerSecond, alone.linesPerSecond, repaintsPerSecond, layoutsPerLine,
                withLoop.longestPassMs, displayed(log));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    vel::bench::WindowApplication application(argc, argv);
    const long lines = std::stol(argv[2]);
    if (std::strcmp(argv[1], "lazy") == 0) {
        LazyPlainLog log;
        return measure<LazyPlainLog>(log, lines, [](LazyPlainLog& l) { return l.displayedLines(); });
    }
    vel::LogView log(nullptr);
    return measure<vel::LogView>(log, lines, [](vel::LogView& l) { return l.displayedLineCount(); });
}
