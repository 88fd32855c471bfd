#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cstdint>
#include <deque>
#include <memory>

namespace vel {

// The log's entries as displayed: never more than `kMaxLines` wrapped lines,
// the newest ones.  Appending costs no text layout; an entry is laid out when
// it is about to be shown (`settle`), once, and entries that scroll out under
// a burst before they are shown are never laid out.  When the newest lines
// begin inside a wrapped entry, that entry's leading lines are hidden: its
// shown text is what follows them.
class LogLines {
public:
    static constexpr int kMaxLines = 101;

    struct Entry {
        QString text;
        // Null until the entry is to be shown.
        std::unique_ptr<QTextLayout> layout;
        int hiddenLines = 0;

        int shownLines() const { return layout->lineCount() - hiddenLines; }
        int shownStart() const;
        QString shownText() const { return text.mid(shownStart()); }
    };

    void append(QString text);
    void clear();

    // Lays out what the newest `kMaxLines` lines come from at `width`
    // pixels, `lineHeight` apart, and drops every older entry.  A new font
    // or width lays the kept entries out again.
    void settle(const QFont& font, int width, int lineHeight);

    // After `settle`.
    int lineCount() const { return lineCount_; }

    std::size_t size() const { return entries_.size(); }
    const Entry& operator[](std::size_t index) const { return entries_[index]; }
    // Every entry has a serial number, one more than the one before; an
    // entry keeps its number while older ones are dropped.
    std::uint64_t firstSerial() const { return firstSerial_; }

    // Text layouts made so far: at most one per entry shown at a given
    // font and width.
    std::uint64_t layoutsMade() const { return layoutsMade_; }

private:
    void layOut(Entry& entry) const;
    void dropFront(std::size_t count);

    std::deque<Entry> entries_;
    std::uint64_t firstSerial_ = 0;
    int lineCount_ = 0;
    QFont font_;
    int width_ = -1;
    int lineHeight_ = 0;
    mutable std::uint64_t layoutsMade_ = 0;
};

} // namespace vel
