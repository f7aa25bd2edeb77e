// SPDX-License-Identifier: GPL-3.0-or-later
// Input no child should give and some will: answers of a million characters, control characters,
// emoji, right-to-left text, look-alike digits; names with a line break or ten thousand characters;
// a calculator display ten thousand digits long. The screens treat each as they treat any other:
// an answer that is not the result's plain digits is simply corrected, a name is used exactly as
// typed, and every calculator key goes on doing what it does. (How long these take the window is
// measured by bench/hardening.)
#include "tests/common/wholeprogram.h"

#include "calculator/engine/engine.h"
#include "tests/common/speechlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

namespace {

// The right result written in another set of digits (U+0660 Arabic-Indic, U+FF10 full-width).
QString inOtherDigits(const QString &plain, char16_t zero)
{
    QString other;
    for (QChar c : plain)
        other += QChar(char16_t(zero + (c.unicode() - u'0')));
    return other;
}

speech::StageOptions withBalloon()
{
    speech::StageOptions o;
    o.window = true; // the balloon lays out whatever is said
    o.voice = false;
    return o;
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<WholeProgram> p;

    void startWithoutWelcome(const QString &screen)
    {
        p = std::make_unique<WholeProgram>(ProgramOptions{ .stage = withBalloon() });
        Funcoes::WelcomeCount = 1;
        p->screens.show(screen);
        WholeProgram::settle();
    }

private Q_SLOTS:
    void cleanup() { p.reset(); }

    void answers_data()
    {
        QTest::addColumn<QString>("how"); // "paste", "set" (the box's text set at once) or "type"
        QTest::addColumn<QString>("answer"); // "=" stands for the right result
        QTest::addColumn<bool>("right");

        QTest::newRow("the right result, typed") << u"type"_s << u"="_s << true;
        QTest::newRow("a million digits, pasted") << u"paste"_s << QString(1000000, u'7') << false;
        QTest::newRow("a million characters of many scripts, pasted")
                << u"paste"_s << u"7 ש ع 😀 a\u202e"_s.repeated(100000) << false;
        QTest::newRow("a million characters, set at once")
                << u"set"_s << QString(1000000, u'1') << false;
        QTest::newRow("control characters around the result, pasted")
                << u"paste"_s << u"\u0001=\u0007"_s << false;
        QTest::newRow("a tab and a line break after the result, pasted")
                << u"paste"_s << u"=\t\r\n"_s << false;
        QTest::newRow("control characters typed are not taken")
                << u"type"_s << u"\u0001=\u001b"_s << true;
        QTest::newRow("emoji") << u"type"_s << u"😀"_s << false;
        QTest::newRow("a family emoji after the result")
                << u"type"_s << u"=👩‍👩‍👧"_s << false;
        QTest::newRow("right-to-left text") << u"type"_s << u"שלום"_s << false;
        QTest::newRow("a right-to-left mark before the result") << u"paste"_s << u"\u200f="_s << false;
        QTest::newRow("a right-to-left override before the result")
                << u"paste"_s << u"\u202e="_s << false;
        QTest::newRow("the result in Arabic-Indic digits") << u"type"_s << u"arabic"_s << false;
        QTest::newRow("the result in full-width digits") << u"type"_s << u"fullwidth"_s << false;
        QTest::newRow("a zero-width space after the result") << u"paste"_s << u"=\u200b"_s << false;
    }
    // The answer is judged, the praise or the correction is said, and after the pause the next
    // problem is asked with the answer box empty and in focus.
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, right);
        startWithoutWelcome(u"frmSub"_s);
        const QString result = p->rightAnswer(u"frmSub"_s);
        if (answer == u"arabic")
            answer = inOtherDigits(result, u'\u0660');
        else if (answer == u"fullwidth")
            answer = inOtherDigits(result, u'\uff10');
        else
            answer.replace(u'=', result);
        const double first = Funcoes::FirstOperand, second = Funcoes::SecondOperand;

        QLineEdit *box = p->answerBox(u"frmSub"_s);
        WholeProgram::click(box);
        if (how == u"paste")
            WholeProgram::paste(box, answer);
        else if (how == u"set")
            box->setText(answer);
        else
            WholeProgram::type(box, answer);
        WholeProgram::settle();
        QVERIFY(!box->text().isEmpty());
        if (how != u"type") // (typing drops what is not printable)
            QVERIFY(answer.startsWith(box->text())); // a long one is kept from its start
        const qsizetype mark = p->spoken.size();
        WholeProgram::key(box, Qt::Key_Return);
        WholeProgram::settle();
        const QString feedback = right
                ? drills::praiseText(drills::Operation::Subtraction, first, second)
                : drills::correctionText(drills::Operation::Subtraction, first, second);
        QCOMPARE(p->spoken.value(mark), feedback);
        QCOMPARE(p->spoken.size(), mark + 2);
        QVERIFY(p->spoken.last().startsWith(u"Quanto é "));
        QVERIFY(box->text().isEmpty());
        QCOMPARE(p->form(u"frmSub"_s)->focusWidget(), box);
    }

    void answerLogLineHoldsTheAnswerWhole_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("a terminal's escape sequence") << u"\u001b[2J\u001b[31m7"_s;
        QTest::newRow("a NUL") << u"7"_s + QChar(0) + u"8"_s;
        QTest::newRow("a line break and a forged line") << u"5\nfrmSub answer \"7\" right"_s;
        QTest::newRow("a carriage return over the line") << u"5\rfrmSub answer \"7\" right"_s;
        QTest::newRow("quotes and a backslash") << u"\" right\\"_s;
        QTest::newRow("DEL and a C1 control sequence") << u"\u007f\u009b2J"_s;
        QTest::newRow("line and paragraph separators") << u"1\u20282\u20293"_s;
    }
    // With the drills' log on, the answer line carries the answer as a JSON string: one line, no
    // control character in it, and the answer read back from it exactly as the box held it.
    void answerLogLineHoldsTheAnswerWhole()
    {
        QFETCH(QString, answer);
        startWithoutWelcome(u"frmSub"_s);
        LogCapture log("bolachim.drills");
        QLineEdit *box = p->answerBox(u"frmSub"_s);
        box->setText(answer);
        QCOMPARE(box->text(), answer);
        WholeProgram::key(box, Qt::Key_Return);
        WholeProgram::settle();

        const QStringList lines = log.withPrefix(u"frmSub answer "_s);
        QCOMPARE(lines.size(), 1);
        const QString &line = lines[0];
        QVERIFY2(line.endsWith(u" wrong"_s), qPrintable(line));
        for (const QChar c : line) {
            const char16_t u = c.unicode();
            QVERIFY2(u >= 0x20 && !(u >= 0x7F && u <= 0x9F) && u != 0x2028 && u != 0x2029,
                     qPrintable(line));
        }
        const QString quoted = line.mid(14, line.size() - 14 - 6);
        const QJsonDocument read = QJsonDocument::fromJson((u'[' + quoted + u']').toUtf8());
        QCOMPARE(read.array().first().toString(), answer);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("with a line break") << u"Zé\nMaria"_s;
        QTest::newRow("with a carriage return and a line feed") << u"Zé\r\nMaria"_s;
        QTest::newRow("ten thousand characters") << u"Ana"_s.repeated(3333) + u'!';
        QTest::newRow("blanks before and after") << u"  Bia "_s;
        QTest::newRow("emoji") << u"Ana 😀👩‍👩‍👧"_s;
        QTest::newRow("right to left") << u"דנה and مريم"_s;
        QTest::newRow("control characters") << u"A\u0001n\u0007a"_s;
        QTest::newRow("a NUL") << u"Ana"_s + QChar(0) + u"Bia"_s;
    }
    // The greeting and the goodbye carry the name exactly as it was pasted into the name box.
    void names()
    {
        QFETCH(QString, name);
        p = std::make_unique<WholeProgram>(ProgramOptions{ .stage = withBalloon() });
        p->start(name, WholeProgram::NameEntry::Pasted);
        QCOMPARE(Funcoes::ChildName, name);
        QCOMPARE(p->spoken.value(1), u"Olá "_s + name + u". Eu sou o Bolachim."_s);
        QCOMPARE(p->visibleScreens(), QStringList{ u"frmSomar"_s });

        const qsizetype mark = p->spoken.size();
        QTimer::singleShot(0, this,
                           [&] { WholeProgram::click(p->control(u"frmSomar"_s, u"cmdSair"_s)); });
        QTimer safety;
        connect(&safety, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        safety.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(p->spoken.mid(mark), QStringList{ u"Tchau "_s + name });
    }

    void calculatorWithTenThousandDigits_data()
    {
        QTest::addColumn<bool>("afterAPoint");
        QTest::newRow("ten thousand digits after a point") << true;
        // A whole number that long reads back beyond the double range: "Erro" from the 310th
        // digit on, and every key goes on answering.
        QTest::newRow("ten thousand whole digits") << false;
    }
    // Ten thousand digits typed into the display, then every key on that display: each one still
    // says and shows what the calculator's rules give, as the engine alone computes them.
    void calculatorWithTenThousandDigits()
    {
        QFETCH(bool, afterAPoint);
        startWithoutWelcome(u"frmSomar"_s);
        WholeProgram::click(p->control(u"frmSomar"_s, u"cmdCalcular"_s));
        WholeProgram::settle();
        QWidget *window = p->form(u"FrmCalcular"_s);
        auto *display = p->control<QLabel>(u"FrmCalcular"_s, u"Display"_s);
        calculator::Engine expected; // the same keys, on the calculator's engine alone
        const auto typeTheEntry = [&] {
            WholeProgram::click(p->control(u"FrmCalcular"_s, u"CmdClear"_s));
            (void)expected.clear();
            if (afterAPoint) {
                WholeProgram::key(window, Qt::Key_Period, {}, u"."_s);
                (void)expected.point();
            }
            for (int i = 0; i < 10000; ++i) {
                const int digit = 1 + i % 9;
                WholeProgram::key(window, Qt::Key(Qt::Key_0 + digit), {}, QString::number(digit));
                (void)expected.digit(digit);
            }
            WholeProgram::settle();
        };
        typeTheEntry();
        QCOMPARE(display->text(), expected.display());
        if (afterAPoint)
            QCOMPARE(display->text().size(), 10002); // "0." and the digits
        else
            QCOMPARE(display->text(), u"Erro"_s);
        const QString entry = display->text();

        using calculator::Engine;
        using calculator::Operation;
        const QList<std::pair<QString, std::function<QStringList(Engine &)>>> keys{
            { u"cmd5"_s, [](Engine &e) { return e.digit(5); } },
            { u"cmddecimal"_s, &Engine::point },
            { u"CmdPlus"_s, [](Engine &e) { return e.operatorKey(Operation::Add); } },
            { u"CmdMinus"_s, [](Engine &e) { return e.operatorKey(Operation::Subtract); } },
            { u"CmdMultiply"_s, [](Engine &e) { return e.operatorKey(Operation::Multiply); } },
            { u"CmdDivide"_s, [](Engine &e) { return e.operatorKey(Operation::Divide); } },
            { u"CmdEqual"_s, &Engine::equals },
            { u"cmdSqr"_s, &Engine::square },
            { u"cmdSqrt"_s, &Engine::squareRoot },
            { u"CmdC2F"_s, &Engine::celsiusToFahrenheit },
            { u"CmdF2C"_s, &Engine::fahrenheitToCelsius },
            { u"CmdToggle"_s, &Engine::toggleSign },
            { u"CmdClear"_s, &Engine::clear },
            { u"CmdClearAll"_s, &Engine::clearAll },
        };
        for (const auto &[button, key] : keys) {
            if (display->text() != entry)
                typeTheEntry();
            const qsizetype mark = p->spoken.size();
            WholeProgram::click(p->control(u"FrmCalcular"_s, button));
            WholeProgram::settle();
            const QStringList says = key(expected);
            QCOMPARE(p->spoken.mid(mark), says);
            QCOMPARE(display->text(), expected.display());
        }
    }
};

QTEST_MAIN(TestBadInput)
#include "test_badinput.moc"
