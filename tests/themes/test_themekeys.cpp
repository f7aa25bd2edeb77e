// SPDX-License-Identifier: GPL-3.0-or-later
// The keys the program binds do what they are bound to under the desktop's platform theme, on a
// private X server: CTest runs this under Qt's own theme, the Fusion style, Qt's GTK 3 theme (what
// GNOME and Xfce give a Qt program), and the GNOME and KDE themes. Under the GTK and GNOME themes a
// focused button presses itself on Return and Enter; Enter must still be "=" on the calculator,
// whichever button has the focus, and still check the answer in a practice screen's answer box.
#include "tests/common/privatex.h"
#include "tests/common/wholeprogram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct KeyStroke
{
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers modifiers = {};
};

KeyStroke keyOf(QChar c)
{
    switch (c.unicode()) {
    case u'+': return { Qt::Key_Plus, u"+"_s };
    case u'-': return { Qt::Key_Minus, u"-"_s };
    case u'*': return { Qt::Key_Asterisk, u"*"_s };
    case u'/': return { Qt::Key_Slash, u"/"_s };
    case u'=': return { Qt::Key_Equal, u"="_s };
    case u'.': return { Qt::Key_Period, u"."_s };
    case u',': return { Qt::Key_Comma, u","_s };
    case u'x': return { Qt::Key_X, u"x"_s };
    case u'R': return { Qt::Key_Return, u"\r"_s };
    case u'E': return { Qt::Key_Enter, u"\r"_s, Qt::KeypadModifier };
    case u'D': return { Qt::Key_Delete, QString() };
    case u'C': return { Qt::Key_Escape, QString() };
    default: return { Qt::Key(Qt::Key_0 + c.digitValue()), QString(c) };
    }
}

// Keys as the keyboard gives them: through the window to whatever has the focus. Capitals name
// special keys: R Return, E keypad Enter, D Delete, C Escape.
void press(QWidget *window, const QString &keys)
{
    for (QChar c : keys) {
        const KeyStroke k = keyOf(c);
        WholeProgram::key(window, k.key, k.modifiers, k.text);
        WholeProgram::settle();
    }
}

} // namespace

class TestThemeKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The premise: under the GTK and GNOME themes an ordinary focused button takes Return.
    void themeIsTheOneAskedFor()
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb")
            QSKIP("no Xvfb on this machine: the platform themes are not tried");
        const bool expected = qEnvironmentVariableIntValue("BOLACHIM_TEST_BUTTONS_TAKE_RETURN");
        QWidget window;
        auto *button = new QPushButton(u"botão"_s, &window);
        (new QVBoxLayout(&window))->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->setFocus();
        QSignalSpy clicked(button, &QPushButton::clicked);
        WholeProgram::key(button, Qt::Key_Return, {}, u"\r"_s);
        WholeProgram::settle();
        QCOMPARE(clicked.size() == 1, expected);
    }

    void calculatorKeysWhateverHasTheFocus_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("Return") << u"7+5R"_s << u"12"_s << u"Sete|Mais|Cinco|Igual a | 12"_s;
        QTest::newRow("keypad Enter") << u"7+5E"_s << u"12"_s << u"Sete|Mais|Cinco|Igual a | 12"_s;
        // 1.5x2= then 6-1,5*2/3, then Delete 0 Escape 8,4
        const QString otherKeys = u"Um|Vírgula|Cinco|Vezes|Dois|Igual a | 3|"
                                  u"Seis|Menos|Um|Vírgula|Cinco|Vezes|Dois|Dividido por |Três|"
                                  u"Limpou o último|zero|Limpou tudo|Oito|Vírgula|Quatro"_s;
        QTest::newRow("every other key") << u"1.5x2=6-1,5*2/3D0C8,4"_s << u"8.4"_s << otherKeys;
    }
    // With each of the calculator's buttons in turn holding the focus, "&Off" and "=" among them.
    void calculatorKeysWhateverHasTheFocus()
    {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QFETCH(QString, spoken);
        WholeProgram p;
        p.start();
        p.click(u"frmSomar"_s, u"cmdCalcular"_s);
        QVERIFY(p.screen(u"FrmCalcular"_s)->isVisible());
        QWidget *calculator = p.form(u"FrmCalcular"_s);
        const QList<QAbstractButton *> buttons = calculator->findChildren<QAbstractButton *>();
        QVERIFY(buttons.size() >= 20);
        for (QAbstractButton *focused : buttons) {
            focused->setFocus();
            QCOMPARE(calculator->focusWidget(), focused);
            press(calculator, u"C"_s); // a fresh start: "Limpou tudo"
            const qsizetype mark = p.spoken.size();
            press(calculator, keys);
            QVERIFY2(p.screen(u"FrmCalcular"_s)->isVisible(), qPrintable(focused->objectName()));
            const QString shown = calculator->findChild<QLabel *>(u"Display"_s)->text();
            const QString said = p.spokenSince(mark).join(u'|');
            QVERIFY2(shown == display && said == spoken,
                     qPrintable(u"focus on %1: shows %2, says %3"_s.arg(focused->objectName(),
                                                                        shown, said)));
        }
    }

    void enterInTheAnswerBoxChecks_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("key");
        for (const QString &screen : PracticeScreens) {
            QTest::addRow("%s, Return", qPrintable(screen)) << screen << u"R"_s;
            QTest::addRow("%s, keypad Enter", qPrintable(screen)) << screen << u"E"_s;
        }
    }
    void enterInTheAnswerBoxChecks()
    {
        QFETCH(QString, screen);
        QFETCH(QString, key);
        WholeProgram p;
        p.start();
        if (screen != u"frmSomar")
            p.showWithoutWelcome(screen);
        QLineEdit *answer = p.answerBox(screen);
        answer->setFocus();
        const QString first = p.box(screen, u"txtSoma1"_s)->text();
        const QString second = p.box(screen, u"txtSoma2"_s)->text();
        WholeProgram::type(answer, p.rightAnswer(screen));
        const qsizetype mark = p.spoken.size();
        press(answer, key);
        WholeProgram::settle();
        QCOMPARE(p.pauses, 1);
        const QStringList said = p.spokenSince(mark);
        QVERIFY2(!said.isEmpty() && said.first().startsWith(u"Correto, parabéns!"_s),
                 qPrintable(said.join(u" | "_s)));
        QVERIFY2(said.first().contains(first) && said.first().contains(second),
                 qPrintable(said.first()));
        QCOMPARE(p.form(screen)->focusWidget(), answer);
        QVERIFY(p.screen(screen)->isVisible());
    }
};

int main(int argc, char **argv)
{
    PrivateX x; // before the application: it points this process at its display
    QApplication app(argc, argv);
    TestThemeKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_themekeys.moc"
