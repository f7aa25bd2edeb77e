// SPDX-License-Identifier: GPL-3.0-or-later
// speech_say: shows the character and has it say the texts given as arguments, one after another,
// then ends. For listening to the voice and looking at the character by hand:
//   build/default/bin/speech_say "Vamos brincar um pouco com Soma!" "Quanto é  7 mais  2 ?"
// Options: --at X,Y moves the character there after showing it; --stay keeps the program open
// for that many more seconds after the last text.
#include "character/stage.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Bolachim"));
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList texts = QApplication::arguments().mid(1);
    std::optional<QPoint> at;
    int staySeconds = 0;
    for (qsizetype i = 0; i < texts.size();) {
        if (texts[i] == u"--at" && i + 1 < texts.size()) {
            const QStringList xy = texts[i + 1].split(u',');
            at = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
            texts.remove(i, 2);
        } else if (texts[i] == u"--stay" && i + 1 < texts.size()) {
            staySeconds = texts[i + 1].toInt();
            texts.remove(i, 2);
        } else {
            texts[i].replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
            ++i;
        }
    }

    speech::Stage stage;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Somar"));
    window.setStyleSheet(QStringLiteral("background: rgb(255, 0, 0)"));
    window.setGeometry(127, 102, 312, 280);
    window.show();
    speech::AgentControl agent(stage, &window);
    speech::AgentCharacter *character = speech::setUpCharacter(agent, at);
    for (const QString &text : std::as_const(texts))
        character->Speak(text);

    int left = int(texts.size());
    QObject::connect(&stage, &speech::Stage::utteranceFinished, &app, [&] {
        if (--left == 0)
            QTimer::singleShot(staySeconds * 1000 + 200, &app, &QApplication::quit);
    });
    if (texts.isEmpty())
        QTimer::singleShot(staySeconds * 1000 + 200, &app, &QApplication::quit);
    return QApplication::exec();
}
