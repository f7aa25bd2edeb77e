// SPDX-License-Identifier: GPL-3.0-or-later
// The addition screen's author credits: the author label and picture that answer the pointer, the
// credit phrase, and the screen-clear command started by a click on the bare window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QEvent;
class QImage;
class QLabel;
class QLineEdit;
class QWidget;

namespace drills {

// "Tobelin", followed by a blank and the author's e-mail address when the build sets one.
QString creditsToolTip();
// Reads "tobelin.jpg" from the first of `folders` where it is a readable picture (a JPEG file cut
// short is none); a null image when there is none. Reads the disk every time and reports nothing;
// the first place where something other than a picture file lies under that name (a folder, a
// FIFO, a device, a dangling link, a file over 2 MiB), which is never opened or read, is written
// to `refused` with what is wrong.
QImage loadCreditsPicture(const QStringList &folders, QString *refused = nullptr);

class Credits : public QObject
{
    Q_OBJECT
public:
    // Watches `form` (its bare area) and `label`; lives as long as `form`.
    Credits(QWidget *form, QLabel *label, QLabel *picture, QLineEdit *answer, QStringList folders,
            std::function<void(const QString &)> speak);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void labelMoved();
    void labelClicked();
    void bareAreaMoved();
    void bareAreaClicked();
    bool onBareArea(const QEvent *event) const;

    QWidget *m_form;
    QPointer<QLabel> m_label;
    QPointer<QLabel> m_picture;
    QPointer<QLineEdit> m_answer;
    const QStringList m_folders;
    std::function<void(const QString &)> m_speak;
    // What was last found under the picture's name instead of a picture file (told once).
    QString m_refused;
    // Where the left button went down: a click is a press and a release on the same place.
    QObject *m_pressedOn = nullptr;
};

} // namespace drills
