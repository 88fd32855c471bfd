// bench-log-rate INI LINES: the window program's log filled to its 101-line
// cap, then LINES more lines logged through the window the way replies log
// them, in blocks of a status report and a long line that wraps: once with
// the event loop run (and the log repainted when due) after each block, as
// when every reply writes a block, and once with LogLine alone, the log
// repainted at the end.  The session record is on, as the program starts it.
// Prints both rates, the log's repaints a second and text layouts per line
// in the first, and the lines and entries shown at the end.
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/loader_shell.h"
#include "protocol/status_report.h"
#include "window_support.h"

namespace {

// One unit's status report as a Locate answer writes it, and a line long
// enough to wrap.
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

enum class Repaint { AfterEveryBlock, AtTheEnd };

// Counts the paints of a widget.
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
};

// Logs `lines` lines (whole blocks) and returns how many per second.
Rate logRate(vel::LoaderWindow& window, const std::vector<std::string>& block, long lines, Repaint repaint)
{
    long logged = 0;
    const auto start = std::chrono::steady_clock::now();
    while (logged < lines) {
        for (const std::string& line : block)
            window.LogLine(line);
        logged += static_cast<long>(block.size());
        if (repaint == Repaint::AfterEveryBlock)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {static_cast<double>(logged) / seconds, seconds};
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    vel::bench::WindowApplication application(argc, argv);
    vel::LoaderShell shell(argv[1]);
    vel::LoaderWindow& window = shell.window();
    window.show();
    QApplication::processEvents();

    const std::vector<std::string> block = logBlock();
    while (window.log().displayedLineCount() < vel::LogView::kMaxLines) {
        for (const std::string& line : block)
            window.LogLine(line);
    }
    QApplication::processEvents();

    const long lines = std::stol(argv[2]);
    const PaintCounter painted(*window.log().viewport());
    const std::uint64_t layoutsBefore = window.log().layoutsMade();
    const Rate repainted = logRate(window, block, lines, Repaint::AfterEveryBlock);
    const double layoutsPerLine =
        static_cast<double>(window.log().layoutsMade() - layoutsBefore) / static_cast<double>(lines);
    const double repaintsPerSecond = static_cast<double>(painted.paints) / repainted.seconds;
    const Rate alone = logRate(window, block, lines, Repaint::AtTheEnd);
    if (!shell.record())
        return 1;
    // More lines displayed than entries kept shows that some wrapped.
    std::printf("repainted_lines_per_second %.1f\nlines_per_second %.1f\nrepaints_per_second %.2f\n"
                "layouts_per_line %.4f\ndisplayed_lines %d\nentries %d\n",
                repainted.linesPerSecond, alone.linesPerSecond, repaintsPerSecond, layoutsPerLine,
                window.log().displayedLineCount(), static_cast<int>(window.log().entryCount()));
    return 0;
}
