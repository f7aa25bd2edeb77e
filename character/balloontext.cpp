// SPDX-License-Identifier: GPL-3.0-or-later
// The speech balloon's text as the eye reads it (see balloontext.h).
#include "character/balloontext.h"

namespace speech {

namespace {

constexpr QChar hidden(0x2060); // word joiner
constexpr QChar afterBreak(0x200B); // zero-width space, the LF of a CR LF pair

bool isLineBreak(QChar c)
{
    return c == QChar::LineSeparator || c == afterBreak;
}

bool isBlank(QChar c)
{
    return c.isSpace() && c != QChar::LineSeparator && c != QChar::ParagraphSeparator;
}

} // namespace

QString balloonShownText(QStringView text)
{
    QString shown = text.toString();
    const qsizetype n = shown.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = shown[i];
        if (c == u'\r' && i + 1 < n && shown[i + 1] == u'\n') {
            shown[i] = QChar::LineSeparator;
            shown[++i] = afterBreak;
        } else if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
            shown[i] = QChar::LineSeparator;
        }
    }
    for (qsizetype start = 0; start < n;) {
        if (!isBlank(shown[start])) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < n && isBlank(shown[end]))
            ++end;
        const bool lineStart = start == 0 || isLineBreak(shown[start - 1]);
        const bool lineEnd = end == n || isLineBreak(shown[end]);
        const bool beforeMark = end < n && (shown[end] == u'?' || shown[end] == u'!');
        // The last blank of a run is the one kept: a line may break after it.
        const qsizetype keep = lineStart || lineEnd || beforeMark ? end : end - 1;
        for (qsizetype i = start; i < end; ++i)
            shown[i] = i == keep ? QChar(u' ') : hidden;
        start = end;
    }
    return shown;
}

QString announcedText(QStringView text)
{
    QString line = balloonShownText(text);
    line.removeIf([](QChar c) { return c == hidden || c == afterBreak; });
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return line.simplified();
}

} // namespace speech
