/*
 * Presents the log view to assistive technology as read-only, multi-line text. The view's
 * constructor calls installLogViewAccessibility, which registers a factory; Qt then asks that
 * factory for an interface to an object, and it answers for a LogView. The interface keeps no text
 * or selection of its own: each query is passed to the view, in offsets into toPlainText().
 */
#include "ui/log_view_accessible.h"

#include <QAccessibleWidget>

#include "ui/log_view.h"

namespace vel {
namespace {

class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The class has two bases, so the pointer must be converted to the text interface before
        // it becomes a void pointer; callers cast it straight back to that type.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The role given to the constructor is that of editable text; this state tells clients
        // that it cannot be changed.
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return view()->toPlainText();
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // There is at most one selection, so only index 0 can yield a range; otherwise both
        // offsets stay 0.
        if (selectionIndex == 0 && view()->hasSelection())
            std::tie(*startOffset, *endOffset) = view()->selectionOffsets();
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // The view holds a single selection, so adding one replaces it.
    void addSelection(int startOffset, int endOffset) override { view()->selectOffsets(startOffset, endOffset); }
    // An empty range at the start puts anchor and cursor together, which counts as no selection.
    void removeSelection(int) override { view()->selectOffsets(0, 0); }
    void setSelection(int, int startOffset, int endOffset) override { view()->selectOffsets(startOffset, endOffset); }
    int cursorPosition() const override { return view()->selectionOffsets().second; }
    void setCursorPosition(int position) override { view()->selectOffsets(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        // endOffset is exclusive: 3 and 8 give the five characters 3 to 7.
        return view()->toPlainText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(view()->toPlainText().size()); }
    // The view places no caret; geometry per character is not offered.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The cast holds because the factory below creates this interface only for a LogView.
    LogView* view() const { return static_cast<LogView*>(widget()); }
};

QAccessibleInterface* logViewAccessible(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<LogView*>(object))
        return new LogViewAccessible(view);
    // A null result lets Qt go on to other factories for this object.
    return nullptr;
}

} // namespace

void installLogViewAccessibility()
{
    // Every LogView constructor comes through here; the static's initializer runs once, so the
    // factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(logViewAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace vel
