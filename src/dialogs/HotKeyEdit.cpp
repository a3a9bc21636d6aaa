/*
 * Turns each key press in a read-only line edit into a one-key shortcut kept in mKey and shown as
 * portable text. keyPressEvent ignores lone modifier keys, passes a plain Enter or Esc on to the
 * dialog, and clears the key on a plain Backspace or Delete. Any other key is stored with the held
 * Ctrl, Alt and Shift when at least two are held, and with Ctrl+Alt otherwise. setKeyText goes
 * through the same setKey, so the stored key and the shown text change together.
 */
#include "dialogs/HotKeyEdit.h"

#include <QKeyEvent>

namespace velv {

namespace {

constexpr Qt::KeyboardModifiers kDefaultModifiers = Qt::ControlModifier | Qt::AltModifier;

// Meta is not counted. For example, Ctrl+Shift gives 2 and Shift alone gives 1.
int ModifierCount(Qt::KeyboardModifiers m)
{
    return int(m.testFlag(Qt::ControlModifier)) + int(m.testFlag(Qt::AltModifier)) +
           int(m.testFlag(Qt::ShiftModifier));
}

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    // Counted with the modifiers so that a key Qt cannot name never becomes the stored key.
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

THotKeyEdit::THotKeyEdit(QWidget* parent) : QLineEdit(parent)
{
    // Keys are pressed, not typed: no caret, no paste, no input method.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QString THotKeyEdit::keyText() const
{
    return mKey.toString(QKeySequence::PortableText);
}

void THotKeyEdit::setKeyText(const QString& text)
{
    const QKeySequence key = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Text with two chords, or text Qt cannot parse, gives a count other than 1 or an unknown key,
    // and clears the key.
    setKey(key.count() == 1 && key[0].key() != Qt::Key_unknown ? key : QKeySequence());
}

void THotKeyEdit::setKey(const QKeySequence& key)
{
    mKey = key;
    setText(keyText());
}

void THotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (IsModifierKey(key)) return;
    if (held == Qt::NoModifier) {
        // Enter and Esc keep their meaning in the dialog; Backspace and Delete remove the key.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->ignore();
            return;
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            setKey({});
            return;
        }
    }
    // Shift+F5 counts 1, so it is stored as Ctrl+Alt+F5 with the Shift dropped. Ctrl+Shift+A is
    // kept as typed, and a plain A becomes Ctrl+Alt+A.
    const Qt::KeyboardModifiers used = ModifierCount(held) >= 2 ? held : kDefaultModifiers;
    setKey(QKeySequence(QKeyCombination(used, Qt::Key(key))));
}

} // namespace velv
