// SPDX-License-Identifier: GPL-3.0-or-later
// Captures the lines of the speech log (or of another of the program's logs) while an object of
// LogCapture lives.
#pragma once

#include <QLoggingCategory>
#include <QStringList>

class LogCapture
{
public:
    explicit LogCapture(const char *category = "bolachim.speech") : m_category(category)
    {
        current() = this;
        QLoggingCategory::setFilterRules(QString::fromLatin1(category) + QStringLiteral(".debug=true"));
        m_previous = qInstallMessageHandler(capture);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList withPrefix(const QString &prefix) const
    {
        QStringList found;
        for (const QString &l : lines)
            if (l.startsWith(prefix))
                found.append(l);
        return found;
    }

    // The lines of the log, as they are written; those written as warnings also here.
    QStringList lines;
    QStringList warnings;

private:
    static LogCapture *&current()
    {
        static LogCapture *capturing = nullptr;
        return capturing;
    }
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = current();
        if (self && context.category && qstrcmp(context.category, self->m_category) == 0) {
            self->lines.append(message);
            if (type == QtWarningMsg)
                self->warnings.append(message);
        } else if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    const char *m_category;
    QtMessageHandler m_previous = nullptr;
};
