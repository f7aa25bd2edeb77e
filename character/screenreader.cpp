// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a screen reader is running, asked of the accessibility bus and followed while the program
// runs.
#include "character/screenreader.h"

#include "voice/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace speech {

namespace {
const QString bus = u"org.a11y.Bus"_s;
const QString path = u"/org/a11y/bus"_s;
const QString status = u"org.a11y.Status"_s;
const QString properties = u"org.freedesktop.DBus.Properties"_s;
const QString flag = u"ScreenReaderEnabled"_s;
constexpr int answerMs = 500;
} // namespace

ScreenReaderWatch::ScreenReaderWatch(QObject *parent) : QObject(parent)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    session.connect(bus, path, properties, u"PropertiesChanged"_s, this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(bus, path, properties, u"Get"_s);
    get << status << flag;
    // A bus that is not running has no screen reader on it, and is not started for this.
    get.setAutoStartService(false);
    m_asked = new QDBusPendingCallWatcher(session.asyncCall(get, answerMs), this);
    connect(m_asked, &QDBusPendingCallWatcher::finished, this, [this] { takeAnswer(); });
}

void ScreenReaderWatch::takeAnswer()
{
    if (!m_asked)
        return;
    const QDBusPendingReply<QDBusVariant> reply = *m_asked;
    if (reply.isValid())
        set(reply.value().variant().toBool());
    m_asked->deleteLater();
    m_asked = nullptr;
}

bool ScreenReaderWatch::running()
{
    if (m_asked) {
        m_asked->waitForFinished();
        takeAnswer();
    }
    return m_running;
}

void ScreenReaderWatch::set(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    qCDebug(lcSpeech) << "screen reader:" << (running ? "running" : "not running");
}

void ScreenReaderWatch::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                          const QStringList &)
{
    if (interface == status && changed.contains(flag))
        set(changed.value(flag).toBool());
}

} // namespace speech
