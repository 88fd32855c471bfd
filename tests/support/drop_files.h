#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

// Drags `urls` onto the widget under the pointer and drops them there if
// the drag is accepted; returns whether it was.  As in Qt's own drag and
// drop, the events go to the nearest widget that takes drops.
inline bool dropFiles(QWidget* underPointer, const QList<QUrl>& urls)
{
    QWidget* target = underPointer;
    while (!target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}
