#pragma once
// A compiled PCRE2 expression over UTF-16 text. Compiled once, shared between threads,
// and matched under a match and depth limit so that no pattern, however it backtracks,
// can hang a walk or a dialog.

#include <QString>
#include <QStringView>
#include <memory>

namespace velv {

class Regex
{
public:
    enum class Match { No, Yes, Failed }; // Failed: a limit was hit, or the pattern is invalid

    Regex() = default;
    explicit Regex(const QString& pattern, bool caseless = false);

    bool isValid() const { return mCode != nullptr; }
    // The compiler's message and offset when the pattern is not valid.
    QString errorText() const { return mError; }

    // Searches anywhere in `subject` (anchor the pattern to match the whole).
    Match match(QStringView subject) const;
    // Yes only; a failed match counts as no match.
    bool matches(QStringView subject) const { return match(subject) == Match::Yes; }

private:
    struct Code;
    std::shared_ptr<Code> mCode;
    QString mError;
};

} // namespace velv
