// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' baseline: the least a Qt Widgets program does to put a window on the screen.
// Without arguments it shows an empty 312 x 280 window. With "--input" it shows a button and a
// label, and each click on the button rewrites the label (the smallest "key press to display"
// path), printing both widgets' geometry in window coordinates for the input benchmark. With
// "--text" it shows a label and a line edit: the least a window with text costs (the font set-up).
// "--at X,Y" puts the window elsewhere than at (140, 114), so that it can stand beside the program.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare_window"));
    const QStringList args = QApplication::arguments();
    const bool input = args.contains(QStringLiteral("--input"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(312, 280);
    if (input) {
        auto *display = new QLabel(QStringLiteral("0"), &window);
        display->setGeometry(8, 8, 233, 41);
        display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        display->setFrameShape(QFrame::Box);
        auto *key = new QPushButton(QStringLiteral("7"), &window);
        key->setGeometry(8, 96, 41, 33);
        QObject::connect(key, &QPushButton::clicked, display,
                         [display] { display->setText(display->text() + QLatin1Char('7')); });
        QTextStream(stdout) << "key " << key->x() << ' ' << key->y() << ' ' << key->width() << ' '
                            << key->height() << "\ndisplay " << display->x() << ' ' << display->y()
                            << ' ' << display->width() << ' ' << display->height() << Qt::endl;
    } else if (args.contains(QStringLiteral("--text"))) {
        auto *label = new QLabel(QStringLiteral("Quanto é 7 mais 2?"), &window);
        label->setGeometry(8, 8, 233, 30);
        auto *edit = new QLineEdit(QStringLiteral("9"), &window);
        edit->setGeometry(8, 48, 100, 30);
    }
    QPoint at(140, 114);
    if (const qsizetype i = args.indexOf(QStringLiteral("--at")); i >= 0 && i + 1 < args.size()) {
        const QStringList xy = args[i + 1].split(QLatin1Char(','));
        if (xy.size() == 2)
            at = QPoint(xy[0].toInt(), xy[1].toInt());
    }
    window.move(at);
    window.show();
    return QApplication::exec();
}
