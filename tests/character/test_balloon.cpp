// SPDX-License-Identifier: GPL-3.0-or-later
// The balloon's text as a child sees it, read from its pixels: what has been said stands out
// darker than what is still to come, and both read well on the balloon's paper; and each sentence
// as assistive technology gets it, once.
#include "character/balloon.h"
#include "desktop/contrast.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

QImage picture(speech::Balloon &balloon)
{
    return balloon.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colour most of the balloon is painted in.
QColor paperOf(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most))
            most = it.key();
    return QColor(most);
}

// Among the pixels where `a` and `b` differ (the text, which alone changes as it is said), the
// one of `image` that stands out most from `paper`: the ink a glyph's stem is drawn in.
QColor inkOf(const QImage &image, const QImage &a, const QImage &b, const QColor &paper)
{
    QColor darkest = paper;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)
                && contrastRatio(QColor(image.pixel(x, y)), paper) > contrastRatio(darkest, paper))
                darkest = QColor(image.pixel(x, y));
    return darkest;
}

} // namespace

class TestBalloon : public QObject
{
    Q_OBJECT
private slots:
    void saidDarkerAndRestReadable_data();
    void saidDarkerAndRestReadable();
    void announcedOncePerSentence();
};

void TestBalloon::saidDarkerAndRestReadable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstWord");
    QTest::newRow("a question") << u"Quanto é 9 menos 2?"_s << 6;
    // Drawn straight to the window instead of from the pictures kept for short ones.
    QString page;
    for (int i = 0; i < 40; ++i)
        page += u"Uma página colada inteira na calculadora. "_s;
    QTest::newRow("a pasted page") << page << 3;
}

void TestBalloon::saidDarkerAndRestReadable()
{
    QFETCH(QString, text);
    QFETCH(int, firstWord);
    speech::Balloon balloon;
    const speech::StageLayout layout{ .area = QRect(0, 0, 2000, 2000), .window = {}, .controls = {} };
    balloon.say(text, QRect(900, 1500, 120, 130), layout);
    const QImage nothingSaid = picture(balloon);
    balloon.reveal(firstWord);
    const QImage firstSaid = picture(balloon);
    balloon.reveal(text.size());
    const QImage allSaid = picture(balloon);
    QCOMPARE(allSaid.size(), nothingSaid.size());

    // The karaoke: the first word changes as it is said, the rest changes later.
    QVERIFY(nothingSaid != firstSaid);
    QVERIFY(firstSaid != allSaid);

    const QColor paper = paperOf(nothingSaid);
    const QColor waiting = inkOf(nothingSaid, nothingSaid, allSaid, paper);
    const QColor said = inkOf(allSaid, nothingSaid, allSaid, paper);
    // Text wants 4.5:1 on its background; what is said is near black, and a clear step darker
    // than what is still to come.
    QVERIFY2(contrastRatio(waiting, paper) >= 4.5,
             qPrintable(u"still to say: %1 on %2, %3:1"_s.arg(waiting.name(), paper.name())
                                .arg(contrastRatio(waiting, paper), 0, 'f', 2)));
    QVERIFY2(contrastRatio(said, paper) >= 12,
             qPrintable(u"said: %1 on %2, %3:1"_s.arg(said.name(), paper.name())
                                .arg(contrastRatio(said, paper), 0, 'f', 2)));
    QVERIFY2(contrastRatio(said, waiting) >= 2.5,
             qPrintable(u"said %1 against still to say %2: %3:1"_s.arg(said.name(), waiting.name())
                                .arg(contrastRatio(said, waiting), 0, 'f', 2)));
}

namespace {
// The sentences announced, in order. Each time the balloon's notification is shown, the
// accessibility bridge tells assistive technology that it is showing (Orca then speaks it and
// brailles the label it holds); the notification itself has no name, which Orca would say first.
class Announcements : public QObject
{
public:
    explicit Announcements(QWidget *notification) { notification->installEventFilter(this); }
    QStringList taken() { return std::exchange(m_said, {}); }
    qsizetype count() const { return m_said.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(watched);
        QString text = u"(not a notification)"_s;
        if (iface && iface->role() == QAccessible::Notification) {
            text = iface->childCount() == 1 && iface->child(0)->role() == QAccessible::StaticText
                    ? iface->child(0)->text(QAccessible::Name)
                    : u"(no label)"_s;
            if (!iface->text(QAccessible::Name).isEmpty())
                text += u" (named "_s + iface->text(QAccessible::Name) + u")"_s;
        }
        m_said.append(text);
        return false;
    }

private:
    QStringList m_said;
};
} // namespace

// A screen reader is told each sentence when it begins, once, whole and as one line: not again
// when the balloon comes back into view, and not lost when it began while the balloon was away.
void TestBalloon::announcedOncePerSentence()
{
    speech::Balloon balloon;
    auto *notification = balloon.findChild<QWidget *>(u"balloonAnnouncement"_s);
    QVERIFY(notification);
    Announcements announced(notification);
    const speech::StageLayout layout{ .area = QRect(0, 0, 2000, 2000), .window = {}, .controls = {} };
    const QRect character(900, 1500, 120, 130);
    // Told a moment after the balloon comes up, as a window that comes with it has settled.
    const auto toldAfterAMoment = [&](const QStringList &sentences) {
        QElapsedTimer waited;
        waited.start();
        QTRY_COMPARE(announced.count(), sentences.size());
        QVERIFY(waited.elapsed() >= speech::Balloon::announceDelayMs - 50);
        QCOMPARE(announced.taken(), sentences);
    };

    balloon.say(u"Quanto é 3 mais 4?"_s, character, layout);
    QCOMPARE(announced.count(), 0);
    toldAfterAMoment({ u"Quanto é 3 mais 4?"_s });
    balloon.say(u"Sete"_s, character, layout);
    balloon.say(u"Sete"_s, character, layout); // the same key again, at once: said again
    QCOMPARE(announced.taken(), QStringList{ u"Sete"_s }); // the one before told first
    toldAfterAMoment({ u"Sete"_s });

    balloon.setAway(true);
    balloon.setAway(false);
    balloon.finish();
    QTest::qWait(speech::Balloon::announceDelayMs + 50);
    QCOMPARE(announced.taken(), QStringList{});

    balloon.setAway(true);
    balloon.say(u"Calculadora"_s, character, layout);
    QTest::qWait(speech::Balloon::announceDelayMs + 50);
    QCOMPARE(announced.taken(), QStringList{});
    balloon.setAway(false);
    balloon.setAway(true); // away again before it was told: told once back
    balloon.setAway(false);
    toldAfterAMoment({ u"Calculadora"_s });
    balloon.setAway(true);
    balloon.setAway(false);
    QTest::qWait(speech::Balloon::announceDelayMs + 50);
    QCOMPARE(announced.taken(), QStringList{});

    balloon.dismiss();
    balloon.say(u"Tchau Ana"_s, character, layout);
    toldAfterAMoment({ u"Tchau Ana"_s });

    // The praise is two lines in the balloon, one line for the screen reader.
    balloon.say(u"Correto, parabéns!\r\nRealmente 4 mais 5 é 9"_s, character, layout);
    toldAfterAMoment({ u"Correto, parabéns! Realmente 4 mais 5 é 9"_s });
    QCOMPARE(QAccessible::queryAccessibleInterface(&balloon)->text(QAccessible::Name),
             u"Correto, parabéns! Realmente 4 mais 5 é 9"_s);
    QCOMPARE(balloon.text(), u"Correto, parabéns!\r\nRealmente 4 mais 5 é 9"_s);
}

QTEST_MAIN(TestBalloon)
#include "test_balloon.moc"
