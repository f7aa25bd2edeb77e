// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: --help and --version answered in Portuguese before anything else is set up.
#include "startup/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The options, as the parser reads them and as the help text lists them.
const QCommandLineOption &helpOption()
{
    static const QCommandLineOption option({ u"h"_s, u"help"_s }, u"Mostra esta ajuda e sai."_s);
    return option;
}

const QCommandLineOption &versionOption()
{
    static const QCommandLineOption option({ u"v"_s, u"version"_s },
                                           u"Mostra a versão do programa e sai."_s);
    return option;
}

QString optionNames(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? u"-"_s : u"--"_s) + name;
    return names.join(u", "_s);
}

} // namespace

CommandLineRequest readCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Single-dash words are whole options ("-reverse" is not -r -e -v ...), as Qt's own
    // command-line options (-style, -platform, -reverse) are written.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(helpOption());
    parser.addOption(versionOption());
    // An unknown option makes parse() return false, yet every known one is still read: the
    // program takes no arguments and starts whatever else it is given.
    (void)parser.parse(arguments);
    if (parser.isSet(helpOption()))
        return CommandLineRequest::Help;
    if (parser.isSet(versionOption()))
        return CommandLineRequest::Version;
    return CommandLineRequest::Start;
}

QString helpText()
{
    const QList<QCommandLineOption> options{ helpOption(), versionOption() };
    qsizetype width = 0;
    for (const QCommandLineOption &option : options)
        width = qMax(width, optionNames(option).size());
    QString text = u"Uso: bolachim [opções]\n"
                   "Aritmética para crianças, com um personagem que fala.\n"
                   "\n"
                   "Opções:\n"_s;
    for (const QCommandLineOption &option : options)
        text += u"  "_s + optionNames(option).leftJustified(width + 2) + option.description() + u'\n';
    text += u"\nSem opções, o Bolachim abre a tela de soma. Outros argumentos são ignorados.\n"_s;
    return text;
}

QString versionText()
{
    return u"bolachim " PROJECT_VERSION "\n"_s;
}

std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString text;
    switch (readCommandLine(arguments)) {
    case CommandLineRequest::Start: return std::nullopt;
    case CommandLineRequest::Help: text = helpText(); break;
    case CommandLineRequest::Version: text = versionText(); break;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
