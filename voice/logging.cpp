// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/logging.h"

#include <QJsonArray>
#include <QJsonDocument>

Q_LOGGING_CATEGORY(lcSpeech, "bolachim.speech", QtWarningMsg)

namespace speech {

QString jsonString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{ text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace speech
