// SPDX-License-Identifier: GPL-3.0-or-later
// Every label on every screen stays readable whatever the desktop's colours: each screen is
// drawn under a light, a dark (Adwaita-dark's colours, as Debian's Qt GTK theme hands them over)
// and two high-contrast palettes, and the contrast between each label's text and what lies behind
// it is read from the pixels.
#include "desktop/contrast.h"
#include "tests/common/wholeprogram.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QPalette)

namespace {

QPalette themePalette(QColor window, QColor text, QColor base, QColor button, QColor highlight,
                      QColor highlightedText)
{
    QPalette p(text, button, button.lighter(130), button.darker(150), button.darker(120), text,
               Qt::white, base, window);
    p.setColor(QPalette::All, QPalette::ButtonText, text);
    p.setColor(QPalette::All, QPalette::Highlight, highlight);
    p.setColor(QPalette::All, QPalette::HighlightedText, highlightedText);
    return p;
}

struct Measure
{
    QColor background; // the colour most of the label's pixels have
    QColor text; // the pixel that stands out most from it
    double ratio = 1;
    int textPixels = 0; // pixels at least 3:1 from the background
};

// The label's own area, inside its border.
Measure measure(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    Measure m;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            m.background = QColor::fromRgb(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double r = contrastRatio(m.background, QColor::fromRgb(it.key()));
        if (r > m.ratio) {
            m.ratio = r;
            m.text = QColor::fromRgb(it.key());
        }
        if (r >= 3)
            m.textPixels += it.value();
    }
    return m;
}

} // namespace

class TestThemes : public QObject
{
    Q_OBJECT

private slots:
    void init() { QApplication::setPalette(QApplication::style()->standardPalette()); }
    void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    void labelsKeepTheirContrast_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QString>("screen");
        const QList<std::pair<const char *, QPalette>> themes{
            { "light", QApplication::style()->standardPalette() },
            { "Adwaita-dark",
              themePalette(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x2d, 0x2d, 0x2d),
                           QColor(0x35, 0x35, 0x35), QColor(0x15, 0x53, 0x9e), Qt::white) },
            { "high contrast, white on black",
              themePalette(Qt::black, Qt::white, Qt::black, Qt::black, Qt::white, Qt::black) },
            { "high contrast, black on white",
              themePalette(Qt::white, Qt::black, Qt::white, Qt::white, Qt::black, Qt::white) },
        };
        for (const auto &[theme, palette] : themes) {
            for (const QString &screen : AllScreens)
                QTest::addRow("%s: %s", theme, qPrintable(screen)) << palette << screen;
        }
    }

    void labelsKeepTheirContrast()
    {
        QFETCH(QPalette, palette);
        QFETCH(QString, screen);
        QApplication::setPalette(palette);
        WholeProgram program;
        program.start();
        if (screen != u"frmSomar")
            program.screens.show(screen);
        WholeProgram::settle();
        QWidget *form = program.form(screen);
        QVERIFY(form);
        const QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), form->size()); // one pixel per pixel

        int labels = 0;
        for (QLabel *label : form->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++labels;
            const QRect area = label->contentsRect().translated(label->mapTo(form, QPoint()));
            const Measure m = measure(image, area);
            const QString what = u"%1 \"%2\": %3 on %4 is %5:1"_s.arg(
                    label->objectName(), label->text(), m.text.name(), m.background.name(),
                    QString::number(m.ratio, 'f', 2));
            QVERIFY2(m.ratio >= 4.5, qPrintable(what));
            QVERIFY2(m.textPixels >= 10, qPrintable(what + u", and hardly any text is drawn"_s));
        }
        // The title and the two signs on a practice screen, "AUTOR" too on the addition screen;
        // the display on the calculator.
        QVERIFY(labels >= (screen == u"FrmCalcular" ? 1 : 3));
    }
};

QTEST_MAIN(TestThemes)
#include "test_themes.moc"
