#pragma once
// Helpers of the GUI tests: controls found by name, the main window opened on the first
// backup, a job waited for, and the lines of its log pane.

#include "mainwindow/MainForm.h"
#include "textview/DEVeza.h"
#include "textview/JUStrings.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace velv::test {

// Fails the test with the missing name instead of crashing on a null pointer.
template <class T> T* Named(QObject* root, const char* name)
{
    T* child = root->findChild<T*>(QString::fromLatin1(name));
    if (!child) throw std::runtime_error(std::string("no control named ") + name);
    return child;
}

inline std::unique_ptr<TVelvMainForm> OpenMainWindow()
{
    auto form = std::make_unique<TVelvMainForm>();
    form->CurrentRecIndex = 0;
    form->BuildTabs();
    form->show();
    QCoreApplication::processEvents();
    return form;
}

inline void WaitForJobEnd(TVelvMainForm& f)
{
    for (int i = 0; i < 2000 && f.JobRunningF; ++i)
        QTest::qWait(10);
    ASSERT_FALSE(f.JobRunningF);
}

inline QStringList PaneLines(TVelvMainForm& f)
{
    QStringList lines;
    for (int i = 0; i < f.LogPane()->axLinesCount(); ++i)
        lines << StripLineMarks(f.LogPane()->axLines(i));
    return lines;
}

} // namespace velv::test
