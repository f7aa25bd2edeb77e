// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/logging.h"

#include <QJsonArray>
#include <QJsonDocument>

// Defines both categories so that warnings show while qCDebug stays silent.
Q_LOGGING_CATEGORY(lcScreens, "bolachim.screens", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPause, "bolachim.pause", QtWarningMsg)

QString jsonString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{ text }).toJson(QJsonDocument::Compact);
    const QString quoted = QString::fromUtf8(json.mid(1, json.size() - 2));
    // JSON escapes the C0 controls itself; the others a terminal or an editor acts on are valid
    // JSON as they are, and are escaped here too.
    QString line;
    line.reserve(quoted.size());
    for (const QChar c : quoted) {
        const char16_t u = c.unicode();
        if ((u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            line += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}
