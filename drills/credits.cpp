// SPDX-License-Identifier: GPL-3.0-or-later
#include "drills/credits.h"

#include "core/datafile.h"
#include "desktop/contrast.h"
#include "drills/rules/logging.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QProcess>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace drills {

namespace {

const QColor authorRed(255, 0, 0);
const QColor authorBlack(0, 0, 0);

// The caption's colour goes with the background, so the desktop's theme cannot turn it white on
// the red.
void setLabelBackground(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
    setTextColourOn(label, colour);
}

} // namespace

QString creditsToolTip()
{
    const QString email = QString::fromUtf8(BOLACHIM_AUTHOR_EMAIL);
    return email.isEmpty() ? u"Tobelin"_s : u"Tobelin "_s + email;
}

namespace {

// Whether `data`, which starts as a JPEG file does, is whole: its segments follow one another up to
// the end-of-image marker after the last scan. A copy that stopped short lacks that marker; Qt's
// reader would show such a picture half grey and write a warning, where the credits must stay as
// they are and say nothing.
bool jpegIsWhole(const QByteArray &data)
{
    const auto at = [&data](qsizetype i) { return quint8(data[i]); };
    const qsizetype size = data.size();
    qsizetype i = 2; // after the start-of-image marker
    bool inScan = false;
    while (i < size) {
        if (inScan) {
            // Scan data: a 0xFF in it is followed by a stuffed 0x00, a restart marker, or more
            // 0xFF; anything else is the marker that ends the scan.
            if (at(i) != 0xFF) {
                ++i;
                continue;
            }
            if (i + 1 >= size)
                return false;
            const quint8 next = at(i + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
                continue;
            }
            if (next == 0xFF) {
                ++i;
                continue;
            }
            inScan = false;
        }
        if (at(i) != 0xFF)
            return false;
        while (i < size && at(i) == 0xFF)
            ++i;
        if (i >= size)
            return false;
        const quint8 marker = at(i++);
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (i + 2 > size)
            return false;
        const qsizetype length = (qsizetype(at(i)) << 8) | at(i + 1);
        if (length < 2 || i + length > size)
            return false;
        i += length;
        inScan = marker == 0xDA; // a start of scan: its data follows its header
    }
    return false;
}

} // namespace

QImage loadCreditsPicture(const QStringList &folders, QString *refused)
{
    // Ours is 4 kB, and the picture is shown at its own size in a corner of the window: anything
    // bigger than this is no credits picture (a camera's photo is 3 to 8 MB).
    constexpr qint64 maxSize = 2 * 1024 * 1024;
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(u"tobelin.jpg"_s);
        DataFile file = readDataFile(path, maxSize);
        if (!file.ok()) {
            const QString problem = u"%1 %2"_s.arg(path, file.problem(maxSize));
            qCDebug(lcDrills).noquote() << "credits picture:" << problem;
            if (refused && file.fault != DataFile::Missing && refused->isEmpty())
                *refused = problem;
            continue;
        }
        QByteArray &data = file.data;
        if (data.startsWith("\xFF\xD8") && !jpegIsWhole(data)) {
            qCDebug(lcDrills).noquote() << "credits picture:" << path << "is cut short";
            continue;
        }
        // What the file holds decides how it is read, as for any picture the child's parents put
        // there under that name.
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
        qCDebug(lcDrills).noquote() << "credits picture:" << path << reader.errorString();
    }
    return {};
}

Credits::Credits(QWidget *form, QLabel *label, QLabel *picture, QLineEdit *answer,
                 QStringList folders, std::function<void(const QString &)> speak)
    : QObject(form)
    , m_form(form)
    , m_label(label)
    , m_picture(picture)
    , m_answer(answer)
    , m_folders(std::move(folders))
    , m_speak(std::move(speak))
{
    // Pointer moves without a button pressed reach only widgets that track the mouse; every
    // other control keeps them to itself, so moves over them change nothing here.
    form->setMouseTracking(true);
    label->setMouseTracking(true);
    // The label lies inside the picture's area and must stay reachable above it.
    label->raise();
    label->setToolTip(creditsToolTip());
    setLabelBackground(label, authorRed); // "AUTOR" on red, its caption black whatever the theme
    picture->setToolTip(creditsToolTip());
    form->installEventFilter(this);
    label->installEventFilter(this);
}

bool Credits::eventFilter(QObject *watched, QEvent *event)
{
    const bool onLabel = watched == m_label;
    const bool onForm = watched == m_form;
    if (!onLabel && !onForm)
        return false;

    switch (event->type()) {
    case QEvent::MouseMove:
        if (onLabel) {
            labelMoved();
            return true;
        }
        if (onBareArea(event))
            bareAreaMoved();
        return false;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_pressedOn = (onLabel || onBareArea(event)) ? watched : nullptr;
        return onLabel;
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return onLabel;
        const bool clicked = m_pressedOn == watched
                && static_cast<QWidget *>(watched)->rect().contains(
                        static_cast<QMouseEvent *>(event)->position().toPoint())
                && (onLabel || onBareArea(event));
        m_pressedOn = nullptr;
        if (clicked && onLabel)
            labelClicked();
        else if (clicked)
            bareAreaClicked();
        return onLabel;
    }
    default: return false;
    }
}

// A mouse event that a control did not want travels on to the window; only a point where no
// control lies is the window's bare area.
bool Credits::onBareArea(const QEvent *event) const
{
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    return m_form->childAt(mouse->position().toPoint()) == nullptr;
}

// Every move loads the picture afresh; when it cannot be read, the label and the picture stay
// as they are and nothing is said.
void Credits::labelMoved()
{
    QString refused;
    const QImage image = loadCreditsPicture(m_folders, &refused);
    // Something that is no picture file under its name is told once, not at every move.
    if (refused != m_refused && !refused.isEmpty())
        qCWarning(lcDrills).noquote() << "credits picture not read:" << refused;
    m_refused = refused;
    if (image.isNull() || !m_label || !m_picture)
        return;
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_picture->setPixmap(pixmap);
    // The picture is shown at its own size, and the box takes that size.
    m_picture->resize(pixmap.deviceIndependentSize().toSize());
    setLabelBackground(m_label, authorBlack);
    m_label->setText(QString());
}

void Credits::labelClicked()
{
    m_speak(u"Criado por Tobelin!"_s);
}

void Credits::bareAreaMoved()
{
    if (!m_label || !m_picture)
        return;
    m_picture->clear();
    setLabelBackground(m_label, authorRed);
    m_label->setText(u"AUTOR"_s);
}

// The screen-clear command of the platform, started without a shell and without waiting; its
// output goes nowhere and a missing command is no error for the child.
void Credits::bareAreaClicked()
{
    QProcess process;
    process.setProgram(u"clear"_s);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const bool started = process.startDetached();
    qCDebug(lcDrills) << "screen-clear command started:" << started;
    if (m_answer)
        m_answer->setFocus(Qt::MouseFocusReason);
}

} // namespace drills
