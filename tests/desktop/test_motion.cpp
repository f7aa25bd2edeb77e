// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/motion.h"
#include "tests/common/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks how a wish for reduced motion is read from GTK settings text and which source wins when
// several speak. The table-driven slot feeds raw bytes to the parser; whoDecides() builds real
// files in temporary folders and changes them step by step, so its checks depend on their order.
class TestMotion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void gtkSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("reduced"); // -1: the file does not say
        QTest::newRow("animations off") << QByteArray("[Settings]\ngtk-enable-animations=false\n") << 1;
        QTest::newRow("off as 0, with blanks")
                << QByteArray("[Settings]\n  gtk-enable-animations = 0\r\n") << 1;
        QTest::newRow("on") << QByteArray("[Settings]\ngtk-enable-animations=true\n") << 0;
        QTest::newRow("the last line counts")
                << QByteArray("[Settings]\ngtk-enable-animations=false\ngtk-enable-animations=1\n")
                << 0;
        QTest::newRow("another group") << QByteArray("[Other]\ngtk-enable-animations=false\n") << -1;
        QTest::newRow("not set") << QByteArray("[Settings]\ngtk-theme-name=Adwaita\n") << -1;
        // The explicit length keeps the leading zero byte; without it the array would end there
        // and the row would test empty input.
        QTest::newRow("not a settings file") << QByteArray("\x00\xff garbage", 11) << -1;
    }
    void gtkSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, reduced);
        const std::optional<bool> said = reducedMotionInGtkSettings(ini);
        // Folds the optional into the table's numbers: no value is -1, false is 0 and true is 1.
        QCOMPARE(said.has_value() ? int(*said) : -1, reduced);
    }

    // The user's settings before the system's; the environment setting before both.
    void whoDecides()
    {
        QTemporaryDir home, system;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", system.path().toUtf8());
        // A value inherited from the caller's environment would outrank both files and spoil the
        // checks below.
        qunsetenv("BOLACHIM_REDUCED_MOTION");
        QVERIFY(QDir().mkpath(system.filePath(u"gtk-3.0"_s)));
        QVERIFY(writeFile(system.filePath(u"gtk-3.0/settings.ini"_s),
                          "[Settings]\ngtk-enable-animations=false\n"));
        // The user's file does not exist yet, so the list names places to look, not files found.
        QCOMPARE(gtkSettingsFiles().first(), home.filePath(u"gtk-3.0/settings.ini"_s));
        QVERIFY(reducedMotionWanted());
        QVERIFY(QDir().mkpath(home.filePath(u"gtk-3.0"_s)));
        QVERIFY(writeFile(home.filePath(u"gtk-3.0/settings.ini"_s),
                          "[Settings]\ngtk-enable-animations=true\n"));
        QVERIFY(!reducedMotionWanted());
        qputenv("BOLACHIM_REDUCED_MOTION", "1");
        QVERIFY(reducedMotionWanted());
        qputenv("BOLACHIM_REDUCED_MOTION", "0");
        // The user's file also allows motion here, so the environment is asked alone;
        // value_or(true) makes an undecided answer fail.
        QVERIFY(!reducedMotionByEnvironment().value_or(true));
        // A folder where the settings file should be is passed over.
        QVERIFY(QFile::remove(home.filePath(u"gtk-3.0/settings.ini"_s)));
        QVERIFY(QDir().mkpath(home.filePath(u"gtk-3.0/settings.ini"_s)));
        // The variable still says 0, yet the answer is true: this function goes by the files alone
        // and falls through to the system's.
        QCOMPARE(reducedMotionByGtkSettings(), std::optional<bool>(true));
        qunsetenv("BOLACHIM_REDUCED_MOTION");
    }
};

QTEST_GUILESS_MAIN(TestMotion)
#include "test_motion.moc"
