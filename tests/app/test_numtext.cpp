#include "numtext.h"

#include <QLocale>
#include <QTest>

class TestNumText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numberToText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("comma fraction") << "pt_BR" << 2.5 << "2,5";
        QTest::newRow("point fraction") << "en_US" << 2.5 << "2.5";
        QTest::newRow("1E16") << "pt_BR" << 1e16 << "1E+16";
        QTest::newRow("negative zero") << "en_US" << -0.0 << "0";
    }
    void numberToText()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(NumberToText(value), text);
    }
};

QTEST_GUILESS_MAIN(TestNumText)
#include "test_numtext.moc"
