#pragma once

class QTranslator;

namespace velv {

// Qt's own texts (standard buttons, the menu of an edit box, standard dialogs) in Japanese,
// from the translation installed with Qt; the program's own texts are its sources. Answers
// the installed translator (owned by the application), or nullptr when none is installed.
QTranslator* InstallQtTranslation();

} // namespace velv
