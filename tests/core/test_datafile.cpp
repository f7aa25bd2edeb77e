// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/datafile.h"

#include "tests/common/files.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs readDataFile against real files, links and devices, and checks both the bytes it returns
// and the fault it reports. Qt Test calls a slot once for each row of the matching _data slot, so
// the column names and types there must agree with the QFETCH lines. The cap given to the read is
// also given to problem(), whose text can quote it.
class TestDataFile : public QObject
{
    Q_OBJECT

    static constexpr qint64 cap = 1000;

private Q_SLOTS:
    void readsARegularFileUpToItsCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("small") << qint64(10);
        // The cap is inclusive: 1000 bytes are read here, while 1001 are refused as TooBig in the
        // other table.
        QTest::newRow("exactly the cap") << cap;
    }
    void readsARegularFileUpToItsCap()
    {
        QFETCH(qint64, size);
        // Each row gets its own folder, deleted on return even when a check fails, so symlink()
        // never meets a link left by an earlier row.
        QTemporaryDir folder;
        const QString path = folder.filePath(u"data"_s);
        const QByteArray bytes(size, 'x');
        QVERIFY(writeFile(path, bytes));
        DataFile file = readDataFile(path, cap);
        QVERIFY2(file.ok(), qPrintable(file.problem(cap)));
        QCOMPARE(file.data, bytes);

        // Through a link to it, too.
        QVERIFY(::symlink(QFile::encodeName(path).constData(),
                          QFile::encodeName(folder.filePath(u"link"_s)).constData())
                == 0);
        file = readDataFile(folder.filePath(u"link"_s), cap);
        QVERIFY(file.ok());
        QCOMPARE(file.data, bytes);
    }

    // Each is refused at once, without waiting for a writer (a FIFO would hang the test) or reading
    // without end (/dev/zero).
    void refusesWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind"); // for makeOddFile, or "missing"
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("problem");
        QTest::newRow("missing") << u"missing"_s << int(DataFile::Missing) << u"is missing"_s;
        QTest::newRow("folder") << u"folder"_s << int(DataFile::NotAFile) << u"is a folder"_s;
        QTest::newRow("FIFO") << u"FIFO"_s << int(DataFile::NotAFile) << u"is a FIFO"_s;
        QTest::newRow("link to /dev/zero")
                << u"link to /dev/zero"_s << int(DataFile::NotAFile) << u"is a device"_s;
        // Kept apart from Missing: the link itself exists, only its target does not.
        QTest::newRow("dangling link")
                << u"dangling link"_s << int(DataFile::DanglingLink) << u"link to nothing"_s;
        // The text spells out the value of cap, so the two must change together.
        QTest::newRow("a byte over the cap")
                << u"oversized"_s << int(DataFile::TooBig) << u"larger than 1000 bytes"_s;
    }
    void refusesWhatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, fault);
        QFETCH(QString, problem);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"data"_s);
        if (kind != u"missing")
            QVERIFY(makeOddFile(path, kind, cap + 1));
        const DataFile file = readDataFile(path, cap);
        QCOMPARE(int(file.fault), fault);
        // A refusal hands back no partial data, even when the file is merely too long.
        QVERIFY(file.data.isEmpty());
        QVERIFY2(file.problem(cap).contains(problem), qPrintable(file.problem(cap)));
    }

    // A file whose size says nothing (the system's own, such as those in /proc) is read as far as
    // the cap and no further.
    void fileLargerThanItsSizeSays()
    {
        // Files in /proc report size 0, so a reader trusting that would return nothing and fail
        // the "Name:" check.
        const DataFile small = readDataFile(u"/proc/self/status"_s, 1 << 20);
        QVERIFY2(small.ok(), qPrintable(small.problem(1 << 20)));
        QVERIFY(small.data.contains("Name:"));
        // With a reported size of 0, TooBig can only come from counting the bytes actually read.
        QCOMPARE(int(readDataFile(u"/proc/self/status"_s, 10).fault), int(DataFile::TooBig));
    }
};

QTEST_GUILESS_MAIN(TestDataFile)
#include "test_datafile.moc"
