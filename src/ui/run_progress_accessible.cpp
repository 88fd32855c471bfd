/*
 * Presents the progress strip to assistive technology as a read-only progress bar. Qt calls the
 * installed factory for an object, and the factory wraps a `RunProgress` in the adapter below. The
 * adapter keeps no values of its own: the counts and the text come from the strip's last sample,
 * so what is read out matches what is painted.
 */
#include "ui/run_progress_accessible.h"

#include <QAccessibleWidget>

#include "ui/run_progress.h"

namespace vel {
namespace {

class RunProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit RunProgressAccessible(RunProgress* strip) : QAccessibleWidget(strip, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the value interface is a second base at its own address inside the
        // object, and a `void*` to the object itself would be misread.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description || kind == QAccessible::Value)
            return strip()->text();
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleValueInterface: the operator reads the run, never sets it.
    QVariant currentValue() const override { return QVariant::fromValue<qulonglong>(strip()->shown().acknowledged); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return QVariant::fromValue<qulonglong>(strip()->shown().total); }
    QVariant minimumValue() const override { return QVariant::fromValue<qulonglong>(0); }
    QVariant minimumStepSize() const override { return QVariant::fromValue<qulonglong>(1); }

private:
    RunProgress* strip() const { return static_cast<RunProgress*>(widget()); }
};

QAccessibleInterface* runProgressAccessible(const QString&, QObject* object)
{
    if (auto* strip = qobject_cast<RunProgress*>(object))
        return new RunProgressAccessible(strip);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void installRunProgressAccessibility()
{
    // Initialised once, on the first call, so later strips install nothing again.
    static const bool installed = [] {
        QAccessible::installFactory(runProgressAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace vel
