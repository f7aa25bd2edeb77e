// The benchmarks' baseline: the least a Qt Widgets program does to put a window on the screen.
// Without arguments it shows an empty 312 x 280 window; with "--input" it shows a button and a
// label, and each click on the button rewrites the label (the smallest "key press to display"
// path), printing both widgets' geometry in window coordinates for the input benchmark.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare_window"));
    const bool input = QApplication::arguments().contains(QStringLiteral("--input"));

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
    }
    window.move(140, 114);
    window.show();
    return QApplication::exec();
}
