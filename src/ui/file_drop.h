#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace vel {

// Takes files dragged from a file manager onto the widgets it watches and
// hands their local paths on.  Drags of anything else (text, say) are left
// to the widget under the pointer.
class FileDrop : public QObject {
public:
    FileDrop(QObject* parent, std::function<void(const QStringList&)> dropped)
        : QObject(parent), dropped_(std::move(dropped))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QStringList&)> dropped_;
};

} // namespace vel
