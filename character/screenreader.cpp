// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a screen reader is listening: the desktop's flag, and the programs connected to the
// accessibility bus, followed while the program runs.
#include "character/screenreader.h"

#include "core/logging.h"
#include "voice/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>

using namespace Qt::StringLiterals;

namespace speech {

namespace {
const QString bus = u"org.a11y.Bus"_s;
const QString path = u"/org/a11y/bus"_s;
const QString status = u"org.a11y.Status"_s;
const QString properties = u"org.freedesktop.DBus.Properties"_s;
const QString flagName = u"ScreenReaderEnabled"_s;
constexpr int answerMs = 500;

// The accessibility bus's own daemon: it lists the connections and tells their processes.
const QString daemon = u"org.freedesktop.DBus"_s;
const QString daemonPath = u"/org/freedesktop/DBus"_s;
// Qt's accessibility bridge gives its connection to the accessibility bus this name.
const QString bridgeConnection = u"a11y"_s;
constexpr int laterMs = 2000;

QDBusMessage daemonCall(const QString &method)
{
    QDBusMessage m = QDBusMessage::createMethodCall(daemon, daemonPath, daemon, method);
    m.setAutoStartService(false);
    return m;
}

// The name the kernel gives a process: its program's file name, at most 15 characters.
QString processName(uint pid)
{
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.read(64)).trimmed();
}
} // namespace

ScreenReaderWatch::ScreenReaderWatch(QObject *parent) : QObject(parent)
{
    QAccessible::installActivationObserver(this);
    if (QAccessible::isActive())
        watchAccessibilityBus();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    session.connect(bus, path, properties, u"PropertiesChanged"_s, this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(bus, path, properties, u"Get"_s);
    get << status << flagName;
    // A bus that is not running has no screen reader on it, and is not started for this.
    get.setAutoStartService(false);
    m_asked = new QDBusPendingCallWatcher(session.asyncCall(get, answerMs), this);
    connect(m_asked, &QDBusPendingCallWatcher::finished, this, [this] { takeAnswer(); });
}

ScreenReaderWatch::~ScreenReaderWatch()
{
    QAccessible::removeActivationObserver(this);
}

bool ScreenReaderWatch::isScreenReaderName(const QString &name)
{
    return name == u"orca"_s;
}

void ScreenReaderWatch::takeAnswer()
{
    if (!m_asked)
        return;
    const QDBusPendingReply<QDBusVariant> reply = *m_asked;
    if (reply.isValid())
        m_flag = reply.value().variant().toBool();
    m_asked->deleteLater();
    m_asked = nullptr;
    report();
}

bool ScreenReaderWatch::running()
{
    if (m_asked) {
        m_asked->waitForFinished();
        takeAnswer();
    }
    // The first look waits for the accessibility bus's answers too, which its daemon gives
    // itself (no other program is waited for): the first sentence is said by one voice. (A
    // watcher delivers its answer as its wait ends.)
    if (!m_looked) {
        m_looked = true;
        const QList<QPointer<QDBusPendingCallWatcher>> asked = m_busAsked;
        for (const QPointer<QDBusPendingCallWatcher> &call : asked) {
            if (call)
                call->waitForFinished();
        }
        const QList<QPointer<QDBusPendingCallWatcher>> more = m_busAsked;
        for (const QPointer<QDBusPendingCallWatcher> &call : more) {
            if (call)
                call->waitForFinished();
        }
    }
    return now();
}

bool ScreenReaderWatch::now() const
{
    // A screen reader on the accessibility bus hears the program only through the bridge.
    return m_flag || (!m_readers.isEmpty() && QAccessible::isActive());
}

void ScreenReaderWatch::report()
{
    const bool running = now();
    if (m_reported == running)
        return;
    m_reported = running;
    qCDebug(lcSpeech) << "screen reader:" << (running ? "running" : "not running");
}

void ScreenReaderWatch::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                          const QStringList &)
{
    if (interface == status && changed.contains(flagName)) {
        m_flag = changed.value(flagName).toBool();
        report();
    }
}

void ScreenReaderWatch::accessibilityActiveChanged(bool active)
{
    if (active)
        watchAccessibilityBus();
    report();
}

void ScreenReaderWatch::watchAccessibilityBus()
{
    if (m_watching)
        return;
    QDBusConnection a11y(bridgeConnection);
    if (!a11y.isConnected())
        return;
    m_watching = true;
    a11y.connect(daemon, daemonPath, daemon, u"NameOwnerChanged"_s, this,
                 SLOT(nameOwnerChanged(QString, QString, QString)));
    auto *asked = track(a11y.asyncCall(daemonCall(u"ListNames"_s), callMs()));
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked] {
        asked->deleteLater();
        const QDBusPendingReply<QStringList> reply = *asked;
        if (!reply.isValid())
            return;
        const QString self = QDBusConnection(bridgeConnection).baseService();
        for (const QString &name : reply.value()) {
            if (name.startsWith(u':') && name != self)
                askProcess(name);
        }
    });
}

void ScreenReaderWatch::nameOwnerChanged(const QString &name, const QString &oldOwner,
                                         const QString &newOwner)
{
    if (!name.startsWith(u':'))
        return;
    if (newOwner.isEmpty() && m_readers.remove(name)) {
        qCDebug(lcSpeech).noquote() << "screen reader left the accessibility bus:" << jsonString(name);
        report();
    } else if (oldOwner.isEmpty() && !newOwner.isEmpty()) {
        askProcess(name);
    }
}

QDBusPendingCallWatcher *ScreenReaderWatch::track(const QDBusPendingCall &call)
{
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    m_busAsked.removeAll(nullptr);
    m_busAsked.append(watcher);
    return watcher;
}

int ScreenReaderWatch::callMs() const
{
    return m_looked ? laterMs : answerMs;
}

void ScreenReaderWatch::askProcess(const QString &connection)
{
    QDBusMessage get = daemonCall(u"GetConnectionUnixProcessID"_s);
    get << connection;
    auto *asked = track(QDBusConnection(bridgeConnection).asyncCall(get, callMs()));
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked, connection] {
        asked->deleteLater();
        const QDBusPendingReply<uint> reply = *asked;
        if (!reply.isValid())
            return;
        const QString name = processName(reply.value());
        if (!isScreenReaderName(name) || m_readers.contains(connection))
            return;
        qCDebug(lcSpeech).noquote() << "screen reader on the accessibility bus:" << jsonString(name)
                                    << jsonString(connection);
        m_readers.insert(connection);
        report();
    });
}

} // namespace speech
