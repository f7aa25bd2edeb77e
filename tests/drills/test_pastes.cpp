// SPDX-License-Identifier: GPL-3.0-or-later
// Pastes into the answer box by every route a child has: whatever the box is given comes out as
// Qt's own box would have it, a paste longer than the box holds included.
#include "drills/pastes.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each paste is made twice, into two line edits prepared alike: one takes it through Qt's own code
// and serves as the reference, the other has drills::keepPastesWithinLength applied and gets it by
// the route under test. A row gives the route, the starting text, cursor and selection, and the
// text to paste; both boxes must end with the same text, cursor position and selection state. The
// clipboard is shared by both, so it is filled before either box is touched. A separate case
// checks a read-only box.
enum class Route { Keys, ShiftInsert, Menu, Drop };

// A box as the answer box is laid out, holding `text` with `selected` characters selected from
// `cursor` on (or the cursor there, when none is).
std::unique_ptr<QLineEdit> box(const QString &text, int cursor, int selected)
{
    auto b = std::make_unique<QLineEdit>();
    b->resize(41, 33);
    b->setText(text);
    if (selected)
        b->setSelection(cursor, selected);
    else
        b->setCursorPosition(cursor);
    b->show();
    return b;
}

void dropOn(QLineEdit *b, const QString &text)
{
    QMimeData data;
    data.setText(text);
    // The point is the same for both boxes, so both drops insert at the same place. sendEvent
    // returns only after the drop is handled, which lets the data live on the stack.
    QDropEvent drop(QPointF(0, b->height() / 2.0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(b, &drop);
}

} // namespace

// Lets a Route travel through a test data column; the macro has to stand at global scope.
Q_DECLARE_METATYPE(Route)

class TestPastes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheBoxItself_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("pasted");

        // One repeat is 10 characters but 11 UTF-16 units, as the emoji takes two: 1,100,000 units
        // against the 32767 a QLineEdit holds by default.
        const QString million = u"7 ש ع 😀 a\u202e"_s.repeated(100000);
        const struct
        {
            const char *name;
            Route route;
        } routes[] = { { "Ctrl+V", Route::Keys },
                       { "Shift+Insert", Route::ShiftInsert },
                       { "the menu's paste", Route::Menu },
                       { "a drop", Route::Drop } };
        for (const auto &r : routes) {
            QTest::addRow("%s, a million characters into an empty box", r.name)
                    << r.route << QString() << 0 << 0 << million;
            // The two digits leave room for 32765 units, which is 2978 repeats and 7 units more,
            // so the limit falls between the two halves of an emoji.
            QTest::addRow("%s, a million characters in the middle", r.name)
                    << r.route << u"12"_s << 1 << 0 << million;
            QTest::addRow("%s, a short text", r.name) << r.route << u"12"_s << 2 << 0 << u"3\u202e4"_s;
        }
        // (What a drop does to a selection is its own business; the menu offers no paste while
        // there is nothing to paste.)
        QTest::newRow("Ctrl+V, over a selection, in a box nearly full")
                << Route::Keys << QString(32760, u'1') << 100 << 20 << million;
        // Replacing the 20 selected characters leaves 32740, so 27 units of the paste still fit.
        QTest::newRow("the menu's paste, over a selection, in a box nearly full")
                << Route::Menu << QString(32760, u'1') << 100 << 20 << million;
        QTest::newRow("Ctrl+V, nothing to paste over a selection")
                << Route::Keys << u"123"_s << 1 << 1 << QString();
    }
    void sameAsTheBoxItself()
    {
        QFETCH(Route, route);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(int, selected);
        QFETCH(QString, pasted);
        QGuiApplication::clipboard()->setText(pasted);

        const auto plain = box(before, cursor, selected);
        // A drop inserts at the drop point and not at the cursor, so its reference has to be a
        // drop too.
        if (route == Route::Drop)
            dropOn(plain.get(), pasted);
        else
            plain->paste();

        const auto guarded = box(before, cursor, selected);
        drills::keepPastesWithinLength(guarded.get());
        switch (route) {
        case Route::Keys: QTest::keyClick(guarded.get(), Qt::Key_V, Qt::ControlModifier); break;
        case Route::ShiftInsert:
            QTest::keyClick(guarded.get(), Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Route::Menu: {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                        guarded->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(guarded.get(), &menuEvent);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The entry is recognised by the shortcut at the end of its text, which works whatever
            // language the menu is in.
            const QString shortcut =
                    QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            QAction *paste = nullptr;
            for (QAction *a : menu->actions()) {
                if (a->text().endsWith(shortcut))
                    paste = a;
            }
            QVERIFY(paste);
            paste->trigger();
            menu->close();
            break;
        }
        case Route::Drop: dropOn(guarded.get(), pasted); break;
        }

        // Comparing lengths first, and the texts only as a condition, keeps up to 32767 characters
        // out of a failure report.
        QCOMPARE(guarded->text().size(), plain->text().size());
        QVERIFY(guarded->text() == plain->text());
        QCOMPARE(guarded->cursorPosition(), plain->cursorPosition());
        QCOMPARE(guarded->hasSelectedText(), plain->hasSelectedText());
    }

    // A box that takes no input takes no paste either.
    void readOnlyBox()
    {
        QGuiApplication::clipboard()->setText(u"5"_s);
        const auto b = box(u"3"_s, 1, 0);
        b->setReadOnly(true);
        drills::keepPastesWithinLength(b.get());
        // The cursor stands after the 3, so a paste let through would give "35".
        QTest::keyClick(b.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(b->text(), u"3"_s);
    }
};

QTEST_MAIN(TestPastes)
#include "test_pastes.moc"
