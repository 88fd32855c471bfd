#pragma once

#include <QComboBox>
#include <QObject>
#include <QString>

namespace vel {

// `CVELselect`: an editable combo box whose entries are unit keys, kept in
// sorted order, and whose text names the selected unit.  Typed text is
// completed from the entries.  `operatorChanged` is emitted for the
// operator's changes only: choosing an entry from the drop-down, typing that
// completes to another entry, typing that matches no entry, and every
// deletion (which also deselects the entry).  Enter, leaving the field and
// changes made from code never emit it.
class TargetList : public QObject {
    Q_OBJECT
public:
    explicit TargetList(QComboBox* combo);

    QString text() const { return combo_->currentText(); }
    int count() const { return combo_->count(); }
    bool hasSelectedEntry() const { return combo_->currentIndex() >= 0; }

    // Adds an entry in sorted order without selecting it.
    void addEntry(const QString& key);
    // Selects the first entry, which also makes it the text.
    void selectFirstEntry() { combo_->setCurrentIndex(0); }
    // Sets the text; an entry with exactly that text becomes the selected one.
    void setTextFromCode(const QString& text);
    void clear();

signals:
    void operatorChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextEdited(const QString& text);
    void deselectKeepingText();

    QComboBox* combo_;
    // The edit's text and selection just before the operator's key press, to
    // tell typing from deleting.
    QString textBeforeEdit_;
    int selectedBeforeEdit_ = 0;
};

} // namespace vel
