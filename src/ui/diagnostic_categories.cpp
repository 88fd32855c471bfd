/*
 * Routes each diagnostic line to its area's Qt logging category; the check and the write share one
 * mapping, so both obey the same switch.
 */
#include "ui/diagnostic_categories.h"

#include <QByteArrayView>
#include <QString>

Q_LOGGING_CATEGORY(velNet, "vel.net", QtWarningMsg)
Q_LOGGING_CATEGORY(velOperations, "vel.operations", QtWarningMsg)

namespace vel {
namespace {

const QLoggingCategory& categoryOf(DiagnosticArea area)
{
    return area == DiagnosticArea::Net ? velNet() : velOperations();
}

} // namespace

bool CategoryDiagnostics::enabled(DiagnosticArea area) const { return categoryOf(area).isDebugEnabled(); }

void CategoryDiagnostics::write(DiagnosticArea area, std::string_view line)
{
    // The size is passed because a string_view need not end in a null.
    qCDebug(categoryOf(area)).noquote() << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

} // namespace vel
