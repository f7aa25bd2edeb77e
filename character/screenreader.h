// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a screen reader is listening to the program, followed while the program runs. Two
// signs, either enough:
// - the desktop's flag (org.a11y.Status.ScreenReaderEnabled on org.a11y.Bus, the session bus),
//   which GNOME's and MATE's screen reader switch and Orca's autostart set. Asked at once and
//   without waiting; the first look at the answer waits for it, at most half a second (no
//   answer: no screen reader);
// - a screen reader among the programs connected to the accessibility bus (Orca started by hand,
//   the flag off), while Qt's accessibility bridge is on, so that it can read the program at all.
//   The bus's own daemon is asked, through the bridge's connection to that bus, for the
//   connections and the process of each, whose name tells a screen reader; its signal of
//   connections come and gone is followed. No call goes to another program, which might be
//   waiting for this one: every call is asynchronous and bounded, and the first look waits for
//   the answers as for the flag (half a second at most), so that the first sentence is said by
//   one voice.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QDBusPendingCall;
class QDBusPendingCallWatcher;

namespace speech {

class ScreenReaderWatch : public QObject, private QAccessible::ActivationObserver
{
    Q_OBJECT
public:
    explicit ScreenReaderWatch(QObject *parent = nullptr);
    ~ScreenReaderWatch() override;
    bool running();

    // Whether a process of that name (as /proc gives it) is a screen reader.
    static bool isScreenReaderName(const QString &name);

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &);
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void accessibilityActiveChanged(bool active) override;
    bool now() const;
    void report();
    void takeAnswer();
    void watchAccessibilityBus();
    void askProcess(const QString &connection);
    QDBusPendingCallWatcher *track(const QDBusPendingCall &call);
    int callMs() const;

    bool m_flag = false;
    QDBusPendingCallWatcher *m_asked = nullptr;
    // The accessibility bus, watched since the bridge first came on: the connections that are
    // screen readers, and the calls asked of its daemon.
    bool m_watching = false;
    QSet<QString> m_readers;
    QList<QPointer<QDBusPendingCallWatcher>> m_busAsked;
    bool m_looked = false;
    bool m_reported = false;
};

} // namespace speech
