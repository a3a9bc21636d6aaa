#pragma once
// The box in which the user presses the key that calls the main window up from anywhere.
// A global key must not steal a plain key or an ordinary short-cut of another program,
// so it takes at least two of Ctrl, Alt and Shift; a key pressed with fewer gets the
// default Ctrl+Alt instead.

#include <QKeySequence>
#include <QLineEdit>

namespace velv {

class THotKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget* parent = nullptr);

    // The key as short-cut text ("Ctrl+Alt+A"); empty when no key is set. Text that names
    // no single key sets none.
    QString keyText() const;
    void setKeyText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setKey(const QKeySequence& key);

    QKeySequence mKey;
};

} // namespace velv
