#pragma once
// The boundary between a job's worker and its front end. The worker never touches a widget:
// everything it reports or asks goes through a JobHost. The main window implements it by
// marshalling to its own thread; tests and console runners implement it directly.

#include "engine/JobKinds.h"
#include "platform/MessageBox.h"
#include "settings/DataRec.h"

#include <QString>
#include <cstdint>

namespace velv {

// When a status line is shown: always, or under one of the four display settings.
enum class Vis : std::uint8_t {
    Always,
    Status,       // printlev1
    File,         // printlev2, the per-file lines
    Warning,      // printlev3
    Error,        // printlev4
    StatusOrFile, // printlev1 or printlev2
};

// New: starts a line of the log view. Append: is added to the last line (" <OK>",
// " <NG>"). Direct: the main window's own output; a new line, always logged.
enum class LineKind : std::uint8_t { New, Append, Direct };

// One status line as the worker hands it over. `Shown` is the line's StatusLineShown, decided
// by the worker from the display settings of its job; `Logged` tells that the line went to
// the job's log list.
struct TStatusLine
{
    QString Text;
    LineKind Kind = LineKind::New;
    Vis Level = Vis::Always;
    bool Shown = true;
    bool Logged = false;
};

// How far the copy of one large file got (JobHost::CopyProgress).
struct TCopyProgress
{
    qint64 Done = 0;       // bytes in the destination's temporary file
    qint64 Total = 0;      // the source's size when the copy began
    qint64 ElapsedMs = 0;  // since the copy of this file began
    bool Finished = false; // the copy has ended: copied, failed or stopped
};

// The four display settings of the system settings ("Config1").
struct TPrintLevels
{
    bool printlev1 = true;
    bool printlev2 = true;
    bool printlev3 = true;
    bool printlev4 = true;

    bool Shows(Vis level) const;
};

// Every call comes from the worker thread, one at a time, in the job's order.
//
// StatusLine, Additem, ClearFileList, ProgressStep and CopyProgress answer nothing: a host
// may queue them and apply them in batches on its own thread, as long as it keeps their
// order (a long job posts tens of thousands of lines; one blocking hand-over per line would
// make it crawl).
// GetJobState, the two path checks and AskOverwriteConfirm answer something and are
// synchronous; a queueing host applies what it queued before them. When the worker's
// thread has finished, every call has been made; a queueing host drains its queue before it
// reads the job's results.
class JobHost
{
public:
    virtual ~JobHost() = default;

    virtual void StatusLine(TStatusLine line) = 0;

    // Which copy kinds the job kind selects for backup `rec`, number `recindex` of the list.
    virtual TJobKinds GetJobState(int recindex, const TDataRec& rec, TbackUpState state);

    // True when the backup's target folder exists; otherwise false and `line` is the error
    // line (022). The worker posts the line and counts the error.
    virtual bool CheckTagetpath_com(const TDataRec& rec, QString& line);

    // An empty path answers false with no line. A missing folder answers false with the
    // line (020), or with `withmakefolderF` is created with its parents, and when that fails
    // answers false with the line (021). The worker counts an error for each false answer
    // that comes with a line.
    virtual bool CheckSubcopyPath_com(const QString& path1, bool withmakefolderF, QString& line);

    // Trims the backup's file list (AlldelF: empties it).
    virtual void ClearFileList(int recindex, bool AlldelF) = 0;
    // Puts addpath + Searchrec.Name at the top of the backup's file list.
    virtual void Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath) = 0;
    virtual void ProgressStep() = 0;
    // The copy of a file that takes a while: a few times a second while it lasts, and once
    // more, Finished, when it ends. A file copied quickly sends nothing. The default shows
    // nothing.
    virtual void CopyProgress(const TCopyProgress& progress);

    // The one-way sync question with Yes, No and Yes to all (Answer::Yes, No, All); the host
    // sounds the question beep, as AskYesNoAll does.
    virtual Answer AskOverwriteConfirm(const QString& text) = 0;

    // Yes or No, the default button No, where No keeps every file as it is: a deletion pass
    // that would empty or halve a copy asks before it deletes anything, a run without room
    // for all it would copy before it copies what fits. A host nobody watches keeps this
    // answer: No.
    virtual Answer AskSafeConfirm(const QString& text);
};

// The path checks as every host performs them; hosts that need no marshalling for them
// (they touch only the file system and a locked value copy of the record) use these.
bool TagetPathCheck(const TDataRec& rec, QString& line);
bool SubcopyPathCheck(const QString& path1, bool withmakefolderF, QString& line);

} // namespace velv
