#include "ui/target_list.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace vel {

TargetList::TargetList(QComboBox* combo) : QObject(combo), combo_(combo)
{
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setCompleter(nullptr);
    QLineEdit* edit = combo_->lineEdit();
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &TargetList::onTextEdited);
    // On Enter and at the end of editing (leaving the field) the combo box
    // selects the entry whose text equals the edit's and emits `activated`.
    // Neither is an event of the change handler: after a deletion has left a
    // listed key it would run once more, and during a programming run apply
    // the unit's status again, which stops the supervision.  Typed text
    // selects an entry by completion alone.
    disconnect(edit, &QLineEdit::returnPressed, combo_, nullptr);
    disconnect(edit, &QLineEdit::editingFinished, combo_, nullptr);
    connect(combo_, &QComboBox::activated, this, [this] { emit operatorChanged(); });
}

void TargetList::addEntry(const QString& key)
{
    int position = 0;
    while (position < combo_->count() && combo_->itemText(position).compare(key, Qt::CaseInsensitive) < 0)
        ++position;
    // A combo box selects the first entry put into an empty list by itself;
    // the list keeps its selection as it was.
    const bool hadSelection = hasSelectedEntry();
    combo_->insertItem(position, key);
    if (!hadSelection && hasSelectedEntry())
        deselectKeepingText();
}

void TargetList::setTextFromCode(const QString& text)
{
    const int index = combo_->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo_->setCurrentIndex(index);
    } else {
        combo_->setCurrentIndex(-1);
        combo_->setEditText(text);
    }
}

void TargetList::clear()
{
    combo_->clear();
    combo_->setEditText(QString());
}

void TargetList::deselectKeepingText()
{
    QLineEdit* edit = combo_->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    combo_->setCurrentIndex(-1);
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

bool TargetList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
        const QLineEdit* edit = combo_->lineEdit();
        textBeforeEdit_ = edit->text();
        selectedBeforeEdit_ = static_cast<int>(edit->selectedText().size());
    }
    return QObject::eventFilter(watched, event);
}

void TargetList::onTextEdited(const QString& text)
{
    const bool typed = text.size() > textBeforeEdit_.size() - selectedBeforeEdit_;
    textBeforeEdit_ = text;
    selectedBeforeEdit_ = 0;

    if (typed && !text.isEmpty()) {
        for (int i = 0; i < combo_->count(); ++i) {
            const QString entry = combo_->itemText(i);
            if (!entry.startsWith(text, Qt::CaseInsensitive))
                continue;
            const bool otherEntry = combo_->currentIndex() != i;
            combo_->setCurrentIndex(i);
            combo_->lineEdit()->setText(entry);
            combo_->lineEdit()->setSelection(static_cast<int>(text.size()),
                                             static_cast<int>(entry.size() - text.size()));
            if (otherEntry)
                emit operatorChanged();
            return;
        }
    }
    deselectKeepingText();
    emit operatorChanged();
}

} // namespace vel
