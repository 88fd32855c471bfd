#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange/programming_stream.h"
#include "exchange/session.h"
#include "firmware/firmware_image_file.h"
#include "output/output.h"
#include "output/progress_bar.h"

namespace vel::ctl {

// One unit of a program command, in the order the units were named.
struct UnitRun {
    std::string key{};                         // the unit's key; the text named when it was not found
    std::optional<TargetId> id{};              // none when it was not found
    std::optional<FileRecords> records{};      // its reading of the file, once programmed
    std::optional<ProgrammingStream> stream{}; // while and after it is programmed
    std::optional<UnitResult> result{};        // once it has ended
    bool reported = false;                     // its result has been written
};

// Watches the programming streams from the loop: reports each unit within a
// millisecond of the end of its run (a successful run only when
// `holdSuccesses` is off: a reset follows it), and shows progress at most ten times a second, as a bar
// on a terminal or as JSON events.  Only what is reported is formatted.
class ProgramWatcher final : public LoopWatcher, public ProgrammingStream::ResendListener {
public:
    // `refusals`: the session's, to tell a unit cut off from a silent one.
    ProgramWatcher(std::vector<UnitRun>& runs, const FirmwareImageFile& file, Output& output, bool terminal,
                   const SendRefusals& refusals, bool holdSuccesses, TimePoint start);

    void turn(TimePoint now) override;
    void resent(TargetId unit, std::size_t record) override;
    void unmatched(const StatusReply& reply) override { output_.unmatched(reply); }
    // Once the loop is over: reports the runs that ended in its last turn
    // and clears the bar.
    void finish(TimePoint now);

private:
    void reportFinished(TimePoint now);
    void showProgress(TimePoint now);

    std::vector<UnitRun>& runs_;
    const FirmwareImageFile& file_;
    Output& output_;
    const SendRefusals& refusals_;
    bool drawBar_;
    bool holdSuccesses_;
    TimePoint start_;
    TimePoint nextShow_;
    TimePoint nextLook_;
    ProgressBar bar_;
    std::vector<std::size_t> shownRecords_; // per run: records at the last JSON event
};

} // namespace vel::ctl
