#pragma once
// Controls bound to the fields of a record: one table per form, one loop that fills the
// controls and one that writes them back, so a form never lists a field twice.

#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QString>

namespace velv {

template <class Rec> struct CheckBinding
{
    QCheckBox* box;
    bool Rec::*field;
};

// Two radio buttons of one choice: `yes` stands for true.
template <class Rec> struct RadioBinding
{
    QRadioButton* yes;
    QRadioButton* no;
    bool Rec::*field;
};

// `store` turns the box's text into the stored value (trailing "/", lower case…); null
// keeps the text as typed.
template <class Rec> struct TextBinding
{
    QLineEdit* box;
    QString Rec::*field;
    QString (*store)(const QString&) = nullptr;
};

template <class Rec> void LoadChecks(const QList<CheckBinding<Rec>>& table, const Rec& rec)
{
    for (const CheckBinding<Rec>& b : table)
        b.box->setChecked(rec.*b.field);
}

template <class Rec> void SaveChecks(const QList<CheckBinding<Rec>>& table, Rec& rec)
{
    for (const CheckBinding<Rec>& b : table)
        rec.*b.field = b.box->isChecked();
}

template <class Rec> void LoadRadios(const QList<RadioBinding<Rec>>& table, const Rec& rec)
{
    for (const RadioBinding<Rec>& b : table)
        (rec.*b.field ? b.yes : b.no)->setChecked(true);
}

template <class Rec> void SaveRadios(const QList<RadioBinding<Rec>>& table, Rec& rec)
{
    for (const RadioBinding<Rec>& b : table)
        rec.*b.field = b.yes->isChecked();
}

template <class Rec> void LoadTexts(const QList<TextBinding<Rec>>& table, const Rec& rec)
{
    for (const TextBinding<Rec>& b : table)
        b.box->setText(rec.*b.field);
}

template <class Rec> void SaveTexts(const QList<TextBinding<Rec>>& table, Rec& rec)
{
    for (const TextBinding<Rec>& b : table)
        rec.*b.field = b.store ? b.store(b.box->text()) : b.box->text();
}

} // namespace velv
