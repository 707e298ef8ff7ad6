#pragma once
// The host program over a script, as a user's session in a test's home: the demo in either
// ACT! generation, the control's tab brought to the front following the first contact.
#include "tests/support/TempHome.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace hostscript {

// Runs the lines after those that bring the control's tab to the front; the exit status, with
// stderr kept in `error` for the failure's message.
inline int Run(const testsupport::TempHome& home, bool act6, const QString& lines, QString& error) {
    const QString start = act6 ? "tab Vantor\nclock advance 1\nclock advance 1.5\n" : "clock advance 2.5\ntab Vantor\n";
    QFile file(home.file("script.txt"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((start + lines).toUtf8());
    file.close();
    QProcess program;
    program.setWorkingDirectory(home.path());
    program.start(ACTHOST_PROGRAM,
                  {"--mode", act6 ? "act6" : "act2005", "--demo", "--offscreen", "--script", home.file("script.txt")});
    EXPECT_TRUE(program.waitForFinished(180000));
    error = QString::fromLocal8Bit(program.readAllStandardError());
    return program.exitCode();
}

}  // namespace hostscript
