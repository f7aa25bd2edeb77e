// SPDX-License-Identifier: GPL-3.0-or-later
// The calculator screen as a user drives it: clicks on its buttons, keys typed on the keyboard,
// "&Off" and the close box, with a stand-in addition screen to come home to.
#include "calculator/calculator.h"
#include "calculator/displaylabel.h"
#include "character/stage.h"
#include "core/clock.h"
#include "screens/screens.h"
#include "tests/common/speechlog.h"
#include "tests/common/standinscreen.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Only the bars separate texts; spaces are kept, because the tests compare the exact strings
// handed to the voice. "Igual a | 12" becomes "Igual a " and " 12", each with its own space. A bar
// can therefore never be part of an expected text.
QStringList said(const QString &texts)
{
    return texts.split(u'|', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs one object of this class through all functions and data rows, with init() before
// and cleanup() after each of them, so a test starts from a new stage and a new set of screens.
// Most tests call open(), drive the window with click() or type(), then compare display() with the
// label and m_spoken with the requested texts. The tests about timing put a hand-moved clock in
// place and watch which texts the voice really begins.
class TestFrmCalcular : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fixes the decimal separator as "." whatever the machine's settings, since results such as
    // "14.2857142857143" are compared as text.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init();
    void cleanup();

    void loadShowsZeroAndSaysNothing();
    void keypad_data();
    void keypad();
    void tabMovesThroughTheKeysInOrder();
    void accessibleTexts();
    void buttons_data();
    void buttons();
    void keyboard_data();
    void keyboard();
    void fractionsOnACommaSystem();
    void offAndBackKeepsDisplayAndCalculation();
    void altOSwitchesOff();
    void closeBoxAndBackShowsZeroAndKeepsTheCalculation();
    void longEntryShowsItsEnd();
    void displayFitsEveryResult_data();
    void displayFitsEveryResult();
    void resultsShownWhole_data();
    void resultsShownWhole();
    void keysAheadOfTheVoice_data();
    void keysAheadOfTheVoice();
    void offKeepsTheResultsAskedFor_data();
    void offKeepsTheResultsAskedFor();
    void burstOfFifteenKeysEndsWithTheLastWord();

private:
    // The screen is looked up on every call and its window asked for anew, so the helpers hold no
    // pointer across the close and reopen in closeBoxAndBackShowsZeroAndKeepsTheCalculation().
    Screen *calculator() const { return m_screens->screen(u"FrmCalcular"_s); }
    QWidget *window() const { return calculator()->window(); }
    QAbstractButton *button(const QString &name) const;
    QString display() const;
    bool open();
    void click(const QString &names);
    void type(const QString &keys);

    std::unique_ptr<speech::Stage> m_stage;
    std::unique_ptr<Screens> m_screens;
    StandInScreen *m_home = nullptr; // frmSomar, as far as the calculator knows it
    // Holds the texts in the order they are requested, including words the voice may later drop.
    // Tests that need what was really begun listen to utteranceStarted instead.
    QStringList m_spoken;
};

void TestFrmCalcular::init()
{
    // The stage comes first because the calculator screen is handed a reference to it below. The
    // recorder is connected before any screen exists, so anything said while the screens are built
    // or loaded would show up in m_spoken.
    m_stage = std::make_unique<speech::Stage>(speech::StageOptions{ .window = false, .voice = false });
    // The connection ends when cleanup() destroys the stage, so connecting again for the next test
    // does not record a text twice.
    connect(m_stage.get(), &speech::Stage::speakRequested, this,
            [this](const QString &text) { m_spoken << text; });
    m_screens = std::make_unique<Screens>();
    m_home = new StandInScreen(*m_screens, u"frmSomar"_s, u"Somar"_s, QSize(300, 200));
    addCalculatorScreen(*m_screens, *m_stage);
}

void TestFrmCalcular::cleanup()
{
    // The screens go before the stage they refer to; the other order would leave them with a
    // dangling reference while they are torn down.
    m_screens.reset();
    m_stage.reset();
    m_spoken.clear();
    // Objects given to deleteLater() normally wait for an event loop to delete them. Sending these
    // events by type, for all receivers, removes them now, before the next init() builds new
    // screens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Names are matched exactly, and their case varies: "Cmd7" but "cmd8". A wrong name ends the whole
// run through qFatal(), because QVERIFY cannot be used in a function that returns a value and the
// callers use the pointer unchecked.
QAbstractButton *TestFrmCalcular::button(const QString &name) const
{
    auto *b = window()->findChild<QAbstractButton *>(name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

// This is the label's full text, which can be longer than what is painted: a long entry keeps all
// its digits here while shownText() begins with "…".
QString TestFrmCalcular::display() const
{
    return window()->findChild<QLabel *>(u"Display"_s)->text();
}

// Waits for the window to become active, because type() and the Tab test send keys to the
// application's focus widget, and there is none until then. It also brings the calculator back
// after "&Off" or the close box. Callers must check the result.
bool TestFrmCalcular::open()
{
    m_screens->show(u"FrmCalcular"_s);
    return calculator()->isVisible() && QTest::qWaitForWindowActive(window());
}

// Takes button names separated by spaces and clicks them one after another without a pause, so
// under a ManualClock no time passes between two clicks.
void TestFrmCalcular::click(const QString &names)
{
    for (const QString &name : names.split(u' ', Qt::SkipEmptyParts))
        QTest::mouseClick(button(name), Qt::LeftButton);
}

// Text is typed character by character into the focused widget; {Name} is a special key.
void TestFrmCalcular::type(const QString &keys)
{
    // Group 1 is a name in braces, group 2 a single plain character, and just one of them is
    // filled in a match. "7{KP+}5" yields "7", then the special key "KP+", then "5".
    static const QRegularExpression token(u"\\{([^}]+)\\}|([^{])"_s);
    struct Special
    {
        const char16_t *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char16_t *accessKeyOf = nullptr; // the button whose access key it is
    };
    // A brace name absent from this table makes type() fail. The keypad modifier is what tells
    // {KP1} from a plain "1", and an entry with a button name also makes type() wait for that
    // button.
    static const Special specials[] = {
        { u"Return", Qt::Key_Return, Qt::NoModifier },
        { u"Enter", Qt::Key_Enter, Qt::KeypadModifier },
        { u"Delete", Qt::Key_Delete, Qt::NoModifier },
        { u"Escape", Qt::Key_Escape, Qt::NoModifier },
        { u"Alt+1", Qt::Key_1, Qt::AltModifier, u"cmd1" },
        { u"Alt+O", Qt::Key_O, Qt::AltModifier, u"CmdOff" },
        { u"Ctrl+7", Qt::Key_7, Qt::ControlModifier },
        { u"KP1", Qt::Key_1, Qt::KeypadModifier },
        { u"KP5", Qt::Key_5, Qt::KeypadModifier },
        { u"KP,", Qt::Key_Comma, Qt::KeypadModifier },
        { u"KP+", Qt::Key_Plus, Qt::KeypadModifier },
    };
    for (auto it = token.globalMatch(keys); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The focus widget is read again for each token, since a key may move the focus or hide
        // the window. By default a failing QVERIFY leaves only type() itself; the calling test
        // goes on with the failure already recorded.
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        if (m.capturedLength(2)) {
            QTest::keyClicks(target, m.captured(2));
            continue;
        }
        const auto special = std::find_if(std::begin(specials), std::end(specials),
                                          [&](const Special &s) { return m.captured(1) == s.name; });
        QVERIFY2(special != std::end(specials), qPrintable(m.captured(1)));
        QTest::keyClick(target, special->key, special->modifiers);
        // An access key presses its button with an animated click, which lands 100 ms later.
        if (special->accessKeyOf) {
            QAbstractButton *pressed = button(QString::fromUtf16(special->accessKeyOf));
            // Without this wait the second press in "{Alt+1}{Alt+1}" would come while the button
            // is still down, and the two could end as one click instead of "11". For {Alt+O} it
            // ensures that the click has taken effect before the test looks at the windows.
            QTRY_VERIFY(!pressed->isDown());
        }
    }
}

void TestFrmCalcular::loadShowsZeroAndSaysNothing()
{
    QVERIFY(open());
    QCOMPARE(display(), u"0"_s);
    QCOMPARE(m_spoken, QStringList());
    QWidget *w = window();
    QCOMPARE(w->windowTitle(), u"Calculadora"_s);
    QCOMPARE(w->geometry(), QRect(140, 114, 252, 257));
    // Equal minimum and maximum sizes make the window a fixed 252 by 257. The QWindow is checked
    // as well as the widget because it carries the limits to the windowing system.
    QCOMPARE(w->minimumSize(), QSize(252, 257));
    QCOMPARE(w->maximumSize(), QSize(252, 257));
    QCOMPARE(w->windowHandle()->minimumSize(), QSize(252, 257));
    QCOMPARE(w->windowHandle()->maximumSize(), QSize(252, 257));
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->palette().color(QPalette::Window), QColor(128, 128, 255));
    QCOMPARE(w->findChild<QLabel *>(u"Display"_s)->geometry(), QRect(8, 8, 233, 41));
    // The focus must start on a key of the calculator, otherwise typing right after open() would
    // have no target; the Tab test also starts its round here.
    QCOMPARE(QApplication::focusWidget(), button(u"Cmd7"_s));
}

// The row names are the buttons' object names, since keypad() passes the current tag to button().
// Renaming a row therefore changes which button is looked up.
void TestFrmCalcular::keypad_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("toolTip");
    const auto key = [](const char *name, const QString &caption, int x, int y,
                        const QString &toolTip = {}) {
        // Columns are 48 apart and rows 40, with keys 41 by 33. "=" covers two rows: from y 176
        // with height 73 it ends at 249, level with the bottom row at 216 + 33. QByteArrayView
        // compares the name by content, where comparing the bare pointers would not.
        QTest::newRow(name) << caption << QRect(x, y, 41, QByteArrayView(name) == "CmdEqual" ? 73 : 33)
                            << toolTip;
    };
    key("CmdOff", u"&Off"_s, 8, 56, u"Desligar a calculadora"_s);
    key("CmdF2C", u"F->C"_s, 56, 56, u"Converte de Farenheit para Celcius"_s);
    key("CmdC2F", u"C->F"_s, 104, 56, u"Converte de Celcius para Farenheit"_s);
    key("CmdClear", u"C"_s, 152, 56, u"Apagar apenas o último número"_s);
    key("CmdClearAll", u"CE"_s, 200, 56, u"Apaga tudo da memória"_s);
    key("Cmd7", u"7"_s, 8, 96);
    key("cmd8", u"8"_s, 56, 96);
    key("Cmd9", u"9"_s, 104, 96);
    key("CmdPlus", u"+"_s, 152, 96);
    key("cmdSqrt", u"Raiz"_s, 200, 96, u"Extrair a raiz quadrada do número no visor"_s);
    key("cmd4", u"4"_s, 8, 136);
    key("cmd5", u"5"_s, 56, 136);
    key("cmd6", u"6"_s, 104, 136);
    key("CmdMinus", u"-"_s, 152, 136);
    key("cmdSqr", u"x²"_s, 200, 136, u"Elevar o número do visor ao quadrado"_s);
    key("cmd1", u"&1"_s, 8, 176);
    key("cmd2", u"2"_s, 56, 176);
    key("cmd3", u"3"_s, 104, 176);
    key("CmdMultiply", u"x"_s, 152, 176);
    key("CmdEqual", u"="_s, 200, 176);
    key("Cmd0", u"0"_s, 8, 216);
    key("cmddecimal", u"."_s, 56, 216);
    key("CmdToggle", u"+/-"_s, 104, 216);
    key("CmdDivide", u"÷"_s, 152, 216);
}

void TestFrmCalcular::keypad()
{
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(QString, toolTip);
    QVERIFY(open());
    QAbstractButton *b = button(QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->geometry(), geometry);
    QCOMPARE(b->toolTip(), toolTip);
}

void TestFrmCalcular::tabMovesThroughTheKeysInOrder()
{
    QVERIFY(open());
    // The list begins and ends with Cmd7, so its 26 entries take 25 Tab presses and also prove
    // that the round closes. The display takes part as a stop of its own, between CmdToggle and
    // Cmd7.
    const QStringList order =
            u"Cmd7 CmdDivide CmdEqual CmdMultiply CmdMinus CmdPlus cmddecimal Cmd0 cmd3 cmd2 "
            u"cmd1 cmd6 cmd5 cmd4 Cmd9 cmd8 CmdClearAll CmdOff CmdClear cmdSqr cmdSqrt CmdC2F "
            u"CmdF2C CmdToggle Display Cmd7"_s.split(u' ');
    QStringList visited{ QApplication::focusWidget()->objectName() };
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order);
    QCOMPARE(m_spoken, QStringList());
}

// What assistive technology reads: the caption without its "&", the tooltip or the spoken word as
// the description, and the display's own text.
void TestFrmCalcular::accessibleTexts()
{
    QVERIFY(open());
    const auto text = [](QObject *object, QAccessible::Text kind) {
        return QAccessible::queryAccessibleInterface(object)->text(kind);
    };
    QCOMPARE(text(button(u"CmdOff"_s), QAccessible::Name), u"Off"_s);
    QCOMPARE(text(button(u"CmdOff"_s), QAccessible::Description), u"Desligar a calculadora"_s);
    QCOMPARE(text(button(u"cmd1"_s), QAccessible::Name), u"1"_s);
    QCOMPARE(text(button(u"CmdDivide"_s), QAccessible::Name), u"÷"_s);
    // This key has no tooltip, so the description comes from its spoken word. It is expected
    // without the trailing space that the voice gets in "Dividido por ".
    QCOMPARE(text(button(u"CmdDivide"_s), QAccessible::Description), u"Dividido por"_s);
    click(u"cmd4 cmd2"_s);
    QCOMPARE(text(window()->findChild<QLabel *>(u"Display"_s), QAccessible::Name), u"42"_s);
}

void TestFrmCalcular::buttons_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("spoken");
    QTest::newRow("every digit") << u"Cmd7 cmd8 Cmd9 cmd4 cmd5 cmd6 cmd1 cmd2 cmd3 Cmd0"_s
                                 << u"7894561230"_s
                                 << said(u"Sete|Oito|Nove|Quatro|Cinco|Seis|Um|Dois|Três|zero"_s);
    QTest::newRow("decimal point")
            << u"cmd1 cmddecimal cmd5"_s << u"1.5"_s << said(u"Um|Vírgula|Cinco"_s);
    // After "Igual a " the number is a text of its own. A positive one has a space where the minus
    // would stand, so 12 is " 12" while the next row's -2 is "-2".
    QTest::newRow("plus, equals") << u"Cmd7 CmdPlus cmd5 CmdEqual"_s << u"12"_s
                                  << said(u"Sete|Mais|Cinco|Igual a | 12"_s);
    QTest::newRow("minus") << u"cmd3 CmdMinus cmd5 CmdEqual"_s << u"-2"_s
                           << said(u"Três|Menos|Cinco|Igual a |-2"_s);
    QTest::newRow("times") << u"cmd6 CmdMultiply Cmd7 CmdEqual"_s << u"42"_s
                           << said(u"Seis|Vezes|Sete|Igual a | 42"_s);
    QTest::newRow("divided by zero") << u"cmd8 CmdDivide Cmd0 CmdEqual"_s << u"Erro"_s
                                     << said(u"Oito|Dividido por |zero|Igual a |Erro"_s);
    // C removes only the failed operand and leaves "8 ÷" pending: after 8 ÷ 0 shows "Erro", C, 2
    // and "=" compute 8 ÷ 2 and show 4.
    QTest::newRow("C after an error")
            << u"cmd8 CmdDivide Cmd0 CmdEqual CmdClear cmd2 CmdEqual"_s << u"4"_s
            << said(u"Oito|Dividido por |zero|Igual a |Erro|Limpou o último|Dois|Igual a | 4"_s);
    // CE also drops the pending "8 +", so 5 and "=" give 5; had the sum survived, they would give
    // 13.
    QTest::newRow("CE") << u"cmd8 CmdPlus CmdClearAll cmd5 CmdEqual"_s << u"5"_s
                        << said(u"Oito|Mais|Limpou tudo|Cinco|Igual a | 5"_s);
    QTest::newRow("square") << u"cmd3 cmdSqr"_s << u"9"_s
                            << said(u"Três| 3 ao quadrado| é igual a 9"_s);
    QTest::newRow("square root") << u"Cmd9 cmdSqrt"_s << u"3"_s
                                 << said(u"Nove|Raiz quadrada de |9 é igual a 3"_s);
    // The two conversions change the display without a word, so only the digits are expected as
    // speech: 100 × 9 ÷ 5 + 32 is 212, and the next row takes 212 back to 100.
    QTest::newRow("Celsius to Fahrenheit, silent")
            << u"cmd1 Cmd0 Cmd0 CmdC2F"_s << u"212"_s << said(u"Um|zero|zero"_s);
    QTest::newRow("Fahrenheit to Celsius, silent")
            << u"cmd2 cmd1 cmd2 CmdF2C"_s << u"100"_s << said(u"Dois|Um|Dois"_s);
    QTest::newRow("sign change") << u"cmd5 CmdToggle"_s << u"-5"_s << said(u"Cinco|Alternar o sinal"_s);
}

void TestFrmCalcular::buttons()
{
    QFETCH(QString, clicks);
    QFETCH(QString, display);
    QFETCH(QStringList, spoken);
    QVERIFY(open());
    click(clicks);
    // The fetched variable hides the member function of the same name, hence the explicit this.
    QCOMPARE(this->display(), display);
    QCOMPARE(m_spoken, spoken);
}

void TestFrmCalcular::keyboard_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("spoken");
    // Shared by the three ways to ask for the result, which must show and say the same.
    const QStringList twelve = said(u"Sete|Mais|Cinco|Igual a | 12"_s);
    QTest::newRow("= key") << u"7+5="_s << u"12"_s << twelve;
    QTest::newRow("Return") << u"7+5{Return}"_s << u"12"_s << twelve;
    QTest::newRow("keypad Enter") << u"7{KP+}5{Enter}"_s << u"12"_s << twelve;
    QTest::newRow("minus") << u"3-5="_s << u"-2"_s << said(u"Três|Menos|Cinco|Igual a |-2"_s);
    QTest::newRow("asterisk multiplies")
            << u"6*7="_s << u"42"_s << said(u"Seis|Vezes|Sete|Igual a | 42"_s);
    QTest::newRow("x multiplies") << u"6x7="_s << u"42"_s << said(u"Seis|Vezes|Sete|Igual a | 42"_s);
    QTest::newRow("slash divides")
            << u"8/2="_s << u"4"_s << said(u"Oito|Dividido por |Dois|Igual a | 4"_s);
    QTest::newRow("point is the decimal point") << u"1.5"_s << u"1.5"_s << said(u"Um|Vírgula|Cinco"_s);
    QTest::newRow("comma is the decimal point too")
            << u"1,5"_s << u"1.5"_s << said(u"Um|Vírgula|Cinco"_s);
    QTest::newRow("keypad digits and decimal key")
            << u"{KP1}{KP,}{KP5}"_s << u"1.5"_s << said(u"Um|Vírgula|Cinco"_s);
    QTest::newRow("Delete is C")
            << u"8/0={Delete}2="_s << u"4"_s
            << said(u"Oito|Dividido por |zero|Igual a |Erro|Limpou o último|Dois|Igual a | 4"_s);
    QTest::newRow("Escape is CE") << u"8+{Escape}5="_s << u"5"_s
                                  << said(u"Oito|Mais|Limpou tudo|Cinco|Igual a | 5"_s);
    // Two presses are needed to show that the access key works again after its first animated
    // click has ended.
    QTest::newRow("Alt+1 is the access key of 1") << u"{Alt+1}{Alt+1}"_s << u"11"_s << said(u"Um|Um"_s);
    QTest::newRow("a key twice at once gives two digits") << u"99"_s << u"99"_s << said(u"Nove|Nove"_s);
    QTest::newRow("Ctrl with a digit is no digit") << u"{Ctrl+7}"_s << u"0"_s << QStringList();
}

void TestFrmCalcular::keyboard()
{
    QFETCH(QString, keys);
    QFETCH(QString, display);
    QFETCH(QStringList, spoken);
    QVERIFY(open());
    type(keys);
    QCOMPARE(this->display(), display);
    QCOMPARE(m_spoken, spoken);
}

// The display writes results with the regional separator, reads only up to it, and types "."
// whichever decimal key is pressed; the spoken results always say ".".
void TestFrmCalcular::fractionsOnACommaSystem()
{
    // The locale must change before open(), so that the screen is loaded under it. The scope guard
    // puts the old one back even when a failed check returns early; otherwise the tests that
    // follow would run with a comma.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
    QVERIFY(open());
    type(u"5/2="_s);
    QCOMPARE(display(), u"2,5"_s);
    type(u"+1="_s);
    QCOMPARE(display(), u"3,5"_s);
    type(u"1,5"_s);
    click(u"cmdSqr"_s);
    QCOMPARE(display(), u"2,25"_s);
    // Starts from the full 2.25: reading only the part of "2,25" before the comma would square 2
    // and show 4.
    click(u"cmdSqr"_s);
    QCOMPARE(display(), u"5,0625"_s);
    // A square is spoken as two texts, and they differ in separator: the operand has a point, "
    // 1.5 ao quadrado", and the result has the display's comma, " é igual a 2,25".
    QCOMPARE(m_spoken,
             said(u"Cinco|Dividido por |Dois|Igual a | 2.5|Mais|Um|Igual a | 3.5|"
                  u"Um|Vírgula|Cinco| 1.5 ao quadrado| é igual a 2,25|"
                  u" 2.25 ao quadrado| é igual a 5,0625"_s));
}

void TestFrmCalcular::offAndBackKeepsDisplayAndCalculation()
{
    // Showing the home screen first brings its load count to 1, so the check after "&Off" can tell
    // a plain return from a second load.
    m_screens->show(u"frmSomar"_s);
    QVERIFY(open());
    click(u"Cmd7 CmdPlus"_s);
    // Emptied so that the check after the switch-off sees only what "&Off" itself says, which must
    // be nothing.
    m_spoken.clear();
    const quint64 loads = calculator()->loadCount();

    click(u"CmdOff"_s);
    QVERIFY(calculator()->isLoaded());
    QVERIFY(!calculator()->isVisible());
    QVERIFY(m_home->isVisible());
    QCOMPARE(m_home->loads, 1); // it was only hidden, so it is not loaded again
    QCOMPARE(m_spoken, QStringList());

    QVERIFY(open());
    QCOMPARE(calculator()->loadCount(), loads);
    // After "&Off" the display comes back empty, not with "0", because the screen was not loaded
    // again. The pending "7 +" is still there, so 2 and "=" give 9.
    QCOMPARE(display(), QString());
    click(u"cmd2 CmdEqual"_s);
    QCOMPARE(display(), u"9"_s);
    QCOMPARE(m_spoken, said(u"Dois|Igual a | 9"_s));
}

void TestFrmCalcular::altOSwitchesOff()
{
    QVERIFY(open());
    type(u"{Alt+O}"_s);
    QVERIFY(!calculator()->isVisible());
    QVERIFY(m_home->isVisible());
    QCOMPARE(m_spoken, QStringList());
}

void TestFrmCalcular::closeBoxAndBackShowsZeroAndKeepsTheCalculation()
{
    QVERIFY(open());
    click(u"Cmd7 CmdPlus"_s);
    m_spoken.clear();
    const quint64 loads = calculator()->loadCount();

    // Unlike "&Off", closing unloads the screen. The deferred delete events are then sent so that
    // the old window is gone before the calculator is opened again.
    window()->close();
    QVERIFY(!calculator()->isLoaded());
    QVERIFY(m_home->isVisible());
    QCOMPARE(m_spoken, QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(open());
    // One more load explains the "0" on the display, yet "7 +" has outlived the window: 2 and "="
    // still give 9.
    QCOMPARE(calculator()->loadCount(), loads + 1);
    QCOMPARE(display(), u"0"_s);
    QCOMPARE(m_spoken, QStringList());
    click(u"cmd2 CmdEqual"_s);
    QCOMPARE(display(), u"9"_s);
    QCOMPARE(m_spoken, said(u"Dois|Igual a | 9"_s));
}

void TestFrmCalcular::longEntryShowsItsEnd()
{
    QVERIFY(open());
    // Sixty digits cannot fit even at the smallest font, so the label must both shrink the font to
    // the floor and cut the start. The full entry has to stay in text(), since only the painted
    // form may be shortened.
    const QString digits = u"1234567890"_s.repeated(6);
    type(digits);
    auto *label = qobject_cast<DisplayLabel *>(window()->findChild<QLabel *>(u"Display"_s));
    QVERIFY(label);
    QCOMPARE(label->text(), digits);
    const QString shown = label->shownText();
    QVERIFY2(shown.startsWith(u'…') && shown.endsWith(u"4567890"), qPrintable(shown));
    QCOMPARE(QFontInfo(label->shownFont()).pixelSize(), DisplayFloorPixels);
    QVERIFY(QFontMetrics(label->shownFont()).horizontalAdvance(shown) <= label->textRect().width());
}

// Every text a result can be is shown whole, the font made smaller as far as it must and never
// below the floor; only a typed entry longer than any result loses its start.
void TestFrmCalcular::displayFitsEveryResult_data()
{
    // The second column tells whether the text must appear uncut. The longest result,
    // "-1.23456789012346E-308", has 22 characters, so a typed entry of 22 must still fit, while
    // one of 40 may lose its start.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("zero keeps the display's own size") << u"0"_s << true;
    QTest::newRow("the error") << u"Erro"_s << true;
    QTest::newRow("100 ÷ 7") << u"14.2857142857143"_s << true;
    QTest::newRow("0 F->C") << u"-17.7777777777778"_s << true;
    QTest::newRow("1 ÷ 3") << u"0.333333333333333"_s << true;
    QTest::newRow("the longest fixed form") << u"-0.000123456789012346"_s << true;
    QTest::newRow("the longest, a tiny negative") << u"-1.23456789012346E-308"_s << true;
    QTest::newRow("the largest negative") << u"-1.79769313486231E+308"_s << true;
    QTest::newRow("eights with a comma") << u"-8,88888888888888E+288"_s << true;
    QTest::newRow("a typed entry of 22 characters") << u"1234567890.12345678901"_s << true;
    QTest::newRow("a typed entry of 40 characters") << u"1234567890"_s.repeated(4) << false;
}

void TestFrmCalcular::displayFitsEveryResult()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QVERIFY(open());
    auto *label = qobject_cast<DisplayLabel *>(window()->findChild<QLabel *>(u"Display"_s));
    QVERIFY(label);
    // The text is set directly, without pressing keys, so that extreme values can be tried without
    // finding a calculation that leads to them.
    label->setText(text);
    const QString shown = label->shownText();
    const QFont font = label->shownFont();
    QVERIFY2(QFontInfo(font).pixelSize() >= DisplayFloorPixels,
             qPrintable(QString::number(QFontInfo(font).pixelSize())));
    QVERIFY(QFontMetricsF(font).horizontalAdvance(shown) <= label->textRect().width());
    if (whole) {
        QCOMPARE(shown, text);
    } else {
        // With the "…" taken off, the rest must be an unbroken end of the entry, and a size above
        // 10 means that at least ten of its characters remain visible.
        QVERIFY2(shown.startsWith(u'…') && text.endsWith(shown.mid(1)) && shown.size() > 10,
                 qPrintable(shown));
        QCOMPARE(QFontInfo(font).pixelSize(), DisplayFloorPixels);
    }
    // Applies only to the row "0", which must be drawn at the label's own size. QFontInfo resolves
    // that size in pixels, since QFont::pixelSize() is -1 for a font set in points.
    if (text.size() == 1)
        QCOMPARE(font.pixelSize(), QFontInfo(label->font()).pixelSize());
}

// The results the keys give, on the screen: whole, their minus sign and first digits included.
void TestFrmCalcular::resultsShownWhole_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("display");
    QTest::newRow("100 ÷ 7") << u"cmd1 Cmd0 Cmd0 CmdDivide Cmd7 CmdEqual"_s << u"14.2857142857143"_s;
    QTest::newRow("0 F->C") << u"Cmd0 CmdF2C"_s << u"-17.7777777777778"_s;
    QTest::newRow("1 ÷ 3") << u"cmd1 CmdDivide cmd3 CmdEqual"_s << u"0.333333333333333"_s;
    // The ending 393 fits a calculation that goes on from 15 significant digits at each step:
    // 0.142857142857143 squared gives 0.0204081632653062, and that squared gives
    // 0.000416493127863393, whereas 1 ÷ 2401 would end in 390. Squaring loses the minus, so the
    // last key brings it back.
    QTest::newRow("-1 ÷ 7 squared twice, sign changed")
            << u"cmd1 CmdToggle CmdDivide Cmd7 CmdEqual cmdSqr cmdSqr CmdToggle"_s
            << u"-0.000416493127863393"_s;
}

void TestFrmCalcular::resultsShownWhole()
{
    QFETCH(QString, clicks);
    QFETCH(QString, display);
    QVERIFY(open());
    click(clicks);
    auto *label = qobject_cast<DisplayLabel *>(window()->findChild<QLabel *>(u"Display"_s));
    QCOMPARE(label->text(), display);
    QCOMPARE(label->shownText(), display);
}

namespace {

// Another screen's character on the same stage, like the practice screen behind the calculator.
struct OtherScreen
{
    explicit OtherScreen(speech::Stage &stage)
        : window(std::make_unique<QObject>())
        , agent(new speech::AgentControl(stage, window.get()))
        , assistant(speech::setUpCharacter(*agent, std::nullopt))
    {
    }
    std::unique_ptr<QObject> window;
    speech::AgentControl *agent;
    speech::AgentCharacter *assistant;
};

// Until the voice is free, on a clock that moves only by hand; the texts begun meanwhile.
QStringList speakUntilSilent(speech::Stage &stage, ManualClock &clock, double *seconds = nullptr)
{
    QStringList begun;
    const QMetaObject::Connection c =
            QObject::connect(&stage, &speech::Stage::utteranceStarted,
                             [&begun](const QString &text) { begun << text; });
    double waited = 0;
    for (; waited < 60 && stage.speaking(); waited += 0.1)
        clock.advance(0.1);
    // The lambda refers to a local list, so the connection must not outlive this function while
    // the stage does.
    QObject::disconnect(c);
    if (seconds)
        *seconds = waited;
    return begun;
}

} // namespace

// The words of keys pressed faster than the voice speaks are dropped while they wait, all but the
// newest; results are always said, and so is what other screens ask. Clicks are made while
// another screen's "Calculadora" is being said; "@" is that screen asking its question.
void TestFrmCalcular::keysAheadOfTheVoice_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("skipped");
    // The clock stands still during the clicks, so each digit's word finds the one before it still
    // waiting and replaces it: 7, 8 and 9 are skipped and only "Quatro" is left.
    QTest::newRow("a burst of digits says the last")
            << u"Cmd7 cmd8 Cmd9 cmd4"_s << said(u"Quatro"_s) << said(u"Sete|Oito|Nove"_s);
    QTest::newRow("a result is always said") << u"Cmd7 CmdPlus cmd5 CmdEqual"_s
                                             << said(u"Igual a | 12"_s) << said(u"Sete|Mais|Cinco"_s);
    // The result acts as a fixed point in the queue: "Dois" waits behind it and is replaced by
    // "Três", while "Igual a " and " 42" stay.
    QTest::newRow("keys after a result leave it")
            << u"cmd6 CmdMultiply Cmd7 CmdEqual cmd2 cmd3"_s << said(u"Igual a | 42|Três"_s)
            << said(u"Seis|Vezes|Sete|Dois"_s);
    QTest::newRow("square and square root are results")
            << u"Cmd9 cmdSqr cmdSqrt cmd1"_s
            << said(u" 9 ao quadrado| é igual a 81|Raiz quadrada de |81 é igual a 9|Um"_s)
            << said(u"Nove"_s);
    QTest::newRow("a result on an error is said too")
            << u"cmd8 CmdDivide Cmd0 CmdEqual"_s << said(u"Igual a |Erro"_s)
            << said(u"Oito|Dividido por |zero"_s);
    QTest::newRow("a silent key keeps the word before it")
            << u"cmd2 CmdC2F"_s << said(u"Dois"_s) << QStringList();
    // The key word before the question is dropped by the one after it, though the question stands
    // between them; the question itself keeps its place ahead of "Oito".
    QTest::newRow("another screen's words stay")
            << u"Cmd7 @ cmd8"_s << said(u"Quanto é  3 mais  4 ?|Oito"_s) << said(u"Sete"_s);
}

void TestFrmCalcular::keysAheadOfTheVoice()
{
    QFETCH(QString, clicks);
    QFETCH(QStringList, said);
    QFETCH(QStringList, skipped);
    ManualClock clock;
    setCurrentClock(&clock);
    // Declared after the clock, so it runs first on leaving the function and the clock is no
    // longer the current one when it is destroyed.
    const auto restore = qScopeGuard([] { setCurrentClock(nullptr); });
    QVERIFY(open());
    OtherScreen practice(*m_stage);
    LogCapture log;
    // Keeps the voice busy before the first click; on a free voice the first key's word would
    // begin at once instead of waiting.
    practice.assistant->Speak(u"Calculadora"_s);
    for (const QString &name : clicks.split(u' ')) {
        if (name == u"@")
            practice.assistant->Speak(u"Quanto é  3 mais  4 ?"_s);
        else
            click(name);
    }
    QCOMPARE(speakUntilSilent(*m_stage, clock), said);
    QStringList skipLines;
    for (const QString &text : skipped)
        skipLines << u"skip: \""_s + text + u'"';
    QCOMPARE(log.withPrefix(u"skip: "_s), skipLines);
}

// "&Off" drops the keys' words still waiting, and the one being said ends at its next word; a
// result already asked for is said whole after the calculator has gone. The screen it leads to
// keeps its own words. ("@": the practice screen is still saying "Calculadora"; "~": 0.3 s go by.)
void TestFrmCalcular::offKeepsTheResultsAskedFor_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<QStringList>("cut");
    // The leading bar lets this be appended to the results expected before it; rows where it
    // stands alone take it off with mid(1).
    const QString home = u"|Vamos brincar um pouco com Soma!"_s;
    QTest::newRow("a result waiting")
            << u"@ Cmd7 CmdPlus cmd8 CmdEqual"_s << said(u"Igual a | 15"_s + home)
            << said(u"Sete|Mais|Oito"_s) << QStringList();
    QTest::newRow("a key word after the result")
            << u"@ Cmd7 CmdPlus cmd8 CmdEqual cmd2"_s << said(u"Igual a | 15"_s + home)
            << said(u"Sete|Mais|Oito|Dois"_s) << QStringList();
    // Without "@" the voice is free, so "Oito" begins at once. After 0.9 s it is over and
    // "Dividido por " is being said, so that is the text cut, and nothing was left waiting to be
    // skipped.
    QTest::newRow("a key word being said") << u"cmd8 CmdDivide ~ ~ ~"_s << said(home.mid(1))
                                           << QStringList() << said(u"Dividido por "_s);
    // The 2.1 s are enough for both "Igual a " and " 42" to have begun, so they are missing from
    // the list collected afterwards. The empty last column is the point here: "&Off" must not cut
    // a result.
    QTest::newRow("a result being said")
            << u"cmd6 CmdMultiply Cmd7 CmdEqual ~ ~ ~ ~ ~ ~ ~"_s << said(home.mid(1))
            << said(u"Vezes|Sete"_s) << QStringList();
}

void TestFrmCalcular::offKeepsTheResultsAskedFor()
{
    QFETCH(QString, clicks);
    QFETCH(QStringList, said);
    QFETCH(QStringList, skipped);
    QFETCH(QStringList, cut);
    ManualClock clock;
    setCurrentClock(&clock);
    const auto restore = qScopeGuard([] { setCurrentClock(nullptr); });
    QVERIFY(open());
    OtherScreen practice(*m_stage);
    LogCapture log;
    for (const QString &name : clicks.split(u' ')) {
        if (name == u"@")
            practice.assistant->Speak(u"Calculadora"_s);
        else if (name == u"~")
            clock.advance(0.3);
        else
            click(name);
    }
    click(u"CmdOff"_s);
    // Spoken right after "&Off", as the screen it leads to would do, to show that dropping the
    // calculator's words does not touch a text asked for by another character.
    practice.assistant->Speak(u"Vamos brincar um pouco com Soma!"_s);
    QVERIFY(m_home->isVisible());
    QCOMPARE(speakUntilSilent(*m_stage, clock), said);
    const auto lines = [](const QString &prefix, const QStringList &texts) {
        QStringList l;
        for (const QString &text : texts)
            l << prefix + u'"' + text + u'"';
        return l;
    };
    QCOMPARE(log.withPrefix(u"skip: "_s), lines(u"skip: "_s, skipped));
    QCOMPARE(log.withPrefix(u"cut: "_s), lines(u"cut: "_s, cut));
}

// Fifteen keys in a second and a half: the character is done within four seconds of the last
// one, and the last thing it said is that key's word.
void TestFrmCalcular::burstOfFifteenKeysEndsWithTheLastWord()
{
    ManualClock clock;
    setCurrentClock(&clock);
    const auto restore = qScopeGuard([] { setCurrentClock(nullptr); });
    QVERIFY(open());
    QStringList begun;
    // A separate list is kept from before the first key, because speakUntilSilent() starts
    // listening only after the fifteenth.
    connect(m_stage.get(), &speech::Stage::utteranceStarted, this,
            [&begun](const QString &text) { begun << text; });
    const QStringList keys =
            u"Cmd7 cmd8 Cmd9 cmd4 cmd5 cmd6 cmd1 cmd2 cmd3 Cmd0 Cmd9 cmd8 Cmd7 cmd6 cmd5"_s.split(u' ');
    for (const QString &key : keys) {
        click(key);
        clock.advance(0.1);
    }
    double silentAfter = 0;
    speakUntilSilent(*m_stage, clock, &silentAfter);
    // The clock moved 0.1 s after the last click before the wait began, so that step is added to
    // measure from the key itself.
    QVERIFY2(silentAfter + 0.1 <= 4.0, qPrintable(QString::number(silentAfter)));
    QCOMPARE(begun.last(), u"Cinco"_s);
    // Dropping words must not drop keys: all fifteen digits are on the display although not every
    // one was spoken.
    QCOMPARE(display(), u"789456123098765"_s);
    // The lambda holds a reference to the local list, while the stage and this object live on
    // after the function returns.
    disconnect(m_stage.get(), &speech::Stage::utteranceStarted, this, nullptr);
}

// The class with Q_OBJECT is defined in this source file rather than in a header, so the code moc
// generates for it has to be included below the class, or its meta-object would be missing at link
// time.
QTEST_MAIN(TestFrmCalcular)
#include "test_frmcalcular.moc"
