// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a screen reader is running on the desktop: the accessibility bus's own flag
// (org.a11y.Status.ScreenReaderEnabled on org.a11y.Bus), which GNOME, MATE and Orca's own
// start-up set, followed while the program runs. Asked at once and without waiting; the first
// look at the answer waits for it, at most half a second (no answer: no screen reader).
#pragma once

#include <QObject>

class QDBusPendingCallWatcher;

namespace speech {

class ScreenReaderWatch : public QObject
{
    Q_OBJECT
public:
    explicit ScreenReaderWatch(QObject *parent = nullptr);
    bool running();

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &);

private:
    void set(bool running);
    void takeAnswer();

    bool m_running = false;
    QDBusPendingCallWatcher *m_asked = nullptr;
};

} // namespace speech
