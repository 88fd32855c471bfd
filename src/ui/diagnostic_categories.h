#pragma once

#include <QLoggingCategory>

#include "diagnostics/diagnostics.h"

// The developer's logging categories, off by default; switched on with
// QT_LOGGING_RULES="vel.*.debug=true" (docs/troubleshooting.md).
Q_DECLARE_LOGGING_CATEGORY(velNet)
Q_DECLARE_LOGGING_CATEGORY(velOperations)

namespace vel {

// Shows the diagnostic lines of net and operations as debug messages of the
// categories vel.net and vel.operations, for as long as it lives.
class CategoryDiagnostics final : public DiagnosticSink {
public:
    CategoryDiagnostics() { InstallDiagnosticSink(this); }
    ~CategoryDiagnostics() override { InstallDiagnosticSink(nullptr); }
    CategoryDiagnostics(const CategoryDiagnostics&) = delete;
    CategoryDiagnostics& operator=(const CategoryDiagnostics&) = delete;

    bool enabled(DiagnosticArea area) const override;
    void write(DiagnosticArea area, std::string_view line) override;
};

} // namespace vel
