// SPDX-License-Identifier: GPL-3.0-or-later
#include "drills/drills.h"

#include "core/datafolders.h"
#include "drills/practicescreen.h"
#include "screens/screens.h"

#include "ui_frmDiv.h"
#include "ui_frmMulti.h"
#include "ui_frmSomar.h"
#include "ui_frmSub.h"

#include <QFont>
#include <QList>
#include <QVariant>
#include <QWidget>

namespace drills {
namespace {

// A form file can only hold whole point sizes; a widget whose font size has a fraction carries it
// in its "pointSizeF" property, applied here once the form is built.
void applyFractionalPointSizes(QWidget *form)
{
    // findChildren returns only what lies below the form, so the form itself is put in the list
    // first. Being first also matters because a font set on a parent passes down to children
    // without one of their own.
    QList<QWidget *> widgets{ form };
    widgets += form->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(widgets)) {
        const QVariant size = w->property("pointSizeF");
        // A widget without the property gives an invalid QVariant and keeps the font that setupUi
        // gave it.
        if (!size.isValid())
            continue;
        // Works on a copy of the widget's current font, so family, weight and style stay and only
        // the size changes.
        QFont font = w->font();
        font.setPointSizeF(size.toDouble());
        w->setFont(font);
    }
}

// The generated form classes share no base class, so a template makes one plain function for each
// of them, and the table below can hold its address in buildForm.
template<class Form>
QWidget *build()
{
    auto *w = new QWidget;
    // This object only holds pointers to the controls. The controls themselves are created under w
    // and live on with it, so the form object may go when the function returns.
    Form form;
    form.setupUi(w);
    // Has to follow setupUi, which creates the controls and sets the property that is read here.
    applyFractionalPointSizes(w);
    // The window has no parent yet, so whoever calls buildForm takes charge of it.
    return w;
}

// Control names do not follow the roles: on frmSub "cmdSomar" leads to multiplication, on frmDiv
// "cmdDiv" leads to addition. The captions in the forms tell the child what each one does.
const PracticeScreenInfo practiceScreens[] = {
    {
            .name = u"frmSomar",
            .operation = Operation::Addition,
            .phrase = u"Soma!",
            .characterAt = std::nullopt,
            .clientAt = { 127, 102 },
            .checkButton = u"cmdSomar",
            .navigation = { { { u"cmdSub", u"frmSub" },
                              { u"cmdMulti", u"frmMulti" },
                              { u"cmdDiv", u"frmDiv" } } },
            .home = true,
            .buildForm = build<Ui::frmSomar>,
    },
    {
            .name = u"frmSub",
            .operation = Operation::Subtraction,
            .phrase = u"Subtração!",
            .characterAt = QPoint(50, 350),
            .clientAt = { 141, 41 },
            .checkButton = u"cmdSub",
            .navigation = { { { u"Command1", u"frmSomar" },
                              { u"cmdSomar", u"frmMulti" },
                              { u"Command2", u"frmDiv" } } },
            .home = false,
            .buildForm = build<Ui::frmSub>,
    },
    {
            .name = u"frmMulti",
            .operation = Operation::Multiplication,
            .phrase = u"Multiplicação!",
            .characterAt = QPoint(350, 450),
            .clientAt = { 150, 59 },
            .checkButton = u"cmdSomar",
            .navigation = { { { u"Command1", u"frmSomar" },
                              { u"cmdSub", u"frmSub" },
                              { u"Command2", u"frmDiv" } } },
            .home = false,
            .buildForm = build<Ui::frmMulti>,
    },
    {
            .name = u"frmDiv",
            .operation = Operation::Division,
            .phrase = u"Divisão!",
            .characterAt = QPoint(350, 350),
            .clientAt = { 151, 89 },
            .checkButton = u"cmdSomar",
            .navigation = { { { u"cmdDiv", u"frmSomar" },
                              { u"cmdSub", u"frmSub" },
                              { u"cmdMulti", u"frmMulti" } } },
            .home = false,
            .buildForm = build<Ui::frmDiv>,
    },
};

} // namespace
} // namespace drills

// Turns each row of the table above into a screen, in table order; a further practice screen would
// need only its form and a row there.
void addPracticeScreens(Screens &screens, speech::Stage &stage, const PracticeOptions &options)
{
    // The options are const, so the fallback is filled into a copy. An empty list always means the
    // program's own folders, so it cannot be used to ask for no folders at all.
    QStringList folders = options.creditsFolders;
    if (folders.isEmpty())
        folders = programDataFolders();
    // One context is shared by all the screens, which take it by reference. It is therefore made
    // before them, and on the heap so that it is still there after this function returns.
    auto *context = new drills::PracticeContext(stage, folders, &screens);
    // Each info refers to a row of a table with static lifetime, so the reference stays good after
    // the loop.
    for (const drills::PracticeScreenInfo &info : drills::practiceScreens)
        new drills::PracticeScreen(screens, info, *context);
}
