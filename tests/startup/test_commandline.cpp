// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: --help and --version are answered, everything else starts the program.
#include "startup/commandline.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Puts the enum into Qt's meta-type system, through which the table below stores its expected
// column; the macro has to stand outside the class.
Q_DECLARE_METATYPE(CommandLineRequest)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before request() and runs that once a row; the column names must match
    // the names in its QFETCH lines.
    void request_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLineRequest>("expected");
        const auto start = CommandLineRequest::Start;
        const auto help = CommandLineRequest::Help;
        const auto version = CommandLineRequest::Version;
        QTest::newRow("no arguments start the program") << QStringList{} << start;
        QTest::newRow("--help") << QStringList{ u"--help"_s } << help;
        QTest::newRow("-h") << QStringList{ u"-h"_s } << help;
        QTest::newRow("--version") << QStringList{ u"--version"_s } << version;
        QTest::newRow("-v") << QStringList{ u"-v"_s } << version;
        // Help is asked for second here and still wins, so the order of the two does not decide.
        QTest::newRow("help wins over version") << QStringList{ u"--version"_s, u"--help"_s } << help;
        QTest::newRow("an unknown option is ignored") << QStringList{ u"--fullscreen"_s } << start;
        QTest::newRow("a file name is ignored") << QStringList{ u"lição.txt"_s } << start;
        QTest::newRow("version after an unknown option")
                << QStringList{ u"--fullscreen"_s, u"--version"_s } << version;
        // Qt's own single-dash options are words, not bundles of letters: -reverse holds a "v",
        // -stylesheet an "h".
        QTest::newRow("Qt's -reverse is not -v") << QStringList{ u"-reverse"_s } << start;
        QTest::newRow("Qt's -stylesheet is not -h")
                << QStringList{ u"-stylesheet"_s, u"x.qss"_s } << start;
        QTest::newRow("a session manager's -session")
                << QStringList{ u"-session"_s, u"10d1c3b2a"_s } << start;
        // The same --help that gives Help on its own gives Start once -- stands before it.
        QTest::newRow("--help after -- is a file name") << QStringList{ u"--"_s, u"--help"_s } << start;
    }

    // The rows leave out the program's name, which is put in front here as in a real argument
    // list: the -h row is read as "bolachim", "-h".
    void request()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLineRequest, expected);
        QCOMPARE(readCommandLine(QStringList{ u"bolachim"_s } + arguments), expected);
    }

    void helpIsPortugueseAndListsBothOptions()
    {
        const QString help = helpText();
        QVERIFY2(help.startsWith(u"Uso: bolachim [opções]\n"), qPrintable(help));
        QVERIFY2(help.contains(u"  -h, --help     Mostra esta ajuda e sai.\n"), qPrintable(help));
        QVERIFY2(help.contains(u"  -v, --version  Mostra a versão do programa e sai.\n"),
                 qPrintable(help));
    }

    // The macro must be a plain string literal: the three pieces join into one UTF-16 literal, so
    // a version of 1.2 would give "bolachim 1.2" and a newline.
    void versionNamesTheProgram() { QCOMPARE(versionText(), u"bolachim " PROJECT_VERSION "\n"_s); }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
