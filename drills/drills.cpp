#include "drills.h"

#include "screens.h"

#include <QWidget>

namespace {
// Placeholder addition screen until the practice screens exist.
class EmptyScreen final : public Screen
{
public:
    using Screen::Screen;

protected:
    QWidget *createWindow() override
    {
        auto *w = new QWidget;
        w->setWindowTitle(QStringLiteral("Somar"));
        w->resize(312, 280);
        return w;
    }
    void loadSequence() override {}
};
} // namespace

void AddPracticeScreens(Screens &screens, speech::Stage &)
{
    new EmptyScreen(screens, QStringLiteral("frmSomar"));
}
