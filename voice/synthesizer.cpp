// SPDX-License-Identifier: GPL-3.0-or-later
// The voice on libespeak-ng: loading it, the character's voice settings, the taps asked of it, and
// synthesising a text into PCM and timed events.
#include "voice/synthesizer.h"

#include "voice/logging.h"
#include "voice/reading/pronunciation.h"
#include "voice/soundlibraries.h"

#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <string>

// espeak-ng 1.51 opens its own audio output (libpcaudio) in espeak_Initialize() whatever the output
// mode, and pcaudio tries the sound server with a connection and a playback stream of its own,
// then ALSA: 2.5 ms and a thread before the first word, and output we never use, since the PCM
// comes back to us (AUDIO_OUTPUT_SYNCHRONOUS). The program's own definition of the function that
// makes that output takes the library's place (the executable is searched first) and makes none;
// espeak-ng then leaves its audio output alone in this mode. Where espeak-ng is built without
// pcaudio, nothing calls it.
extern "C" Q_DECL_EXPORT void *create_audio_device_object(const char *, const char *, const char *)
{
    return nullptr;
}

namespace speech {

using namespace Qt::StringLiterals;

std::atomic<bool> Synthesizer::s_taken{ false };

namespace {

// What one synthesis call is doing, for the callback.
struct Synthesis
{
    const Synthesizer::Chunk *chunk;
    // espeak-ng counts text positions in code points; QString indexes UTF-16 units.
    const std::u32string *codePoints;
    QList<int> utf16Index;
    qint64 samples = 0;
    bool stopped = false;
};

// The synthesis running now. espeak-ng is one per process and Synthesizer makes sure only one
// thread uses it, so one pointer serves.
Synthesis *running = nullptr;

int synthCallback(short *wav, int count, espeak_EVENT *events);

// The text as espeak-ng is given it (wchar_t is UTF-32 on this platform). espeak-ng ends a text at
// its first NUL, so a name pasted with one cut the greeting short, and it reads other control
// characters in ways of its own: each is a blank to the voice, which then says what the balloon
// shows, every word at the position it has there.
std::wstring voicedText(const std::u32string &codePoints)
{
    std::wstring wide(codePoints.begin(), codePoints.end());
    for (wchar_t &c : wide) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            c = L' ';
    }
    return wide;
}

} // namespace

Viseme visemeForPhoneme(QStringView p)
{
    if (p.isEmpty() || p.startsWith(u'_'))
        return Viseme::Closed;
    switch (p.front().unicode()) {
    case u'p':
    case u'b':
    case u'm': return Viseme::Closed;
    case u'f':
    case u'v': return Viseme::LipBite;
    case u'a':
    case u'&':
    case u'6':
    case u'A': return Viseme::Open;
    case u'e':
    case u'E':
    case u'i':
    case u'I':
    case u'j':
    case u'y': return Viseme::Wide;
    case u'o':
    case u'O': return Viseme::Round;
    case u'u':
    case u'U':
    case u'w': return Viseme::Narrow;
    default: return Viseme::Other;
    }
}

Synthesizer::Synthesizer() = default;

// espeak-ng is loaded once per process and stays loaded: espeak_Terminate() followed by another
// espeak_Initialize() hangs in espeak-ng 1.51, and a test process makes several voices in turn.
Synthesizer::~Synthesizer()
{
    if (m_owner)
        s_taken = false;
}

bool Synthesizer::initialize(QString *reason)
{
    if (m_sampleRate > 0)
        return true;
    if (!m_owner) {
        bool expected = false;
        if (!s_taken.compare_exchange_strong(expected, true)) {
            if (reason)
                *reason = u"another voice owns espeak-ng"_s;
            return false;
        }
        m_owner = true;
    }
    if (QString problem; !loadVoiceLibrary(&problem)) {
        if (reason)
            *reason = u"espeak-ng could not be loaded (%1)"_s.arg(problem);
        return false;
    }
    // Synchronous: the PCM comes to our callback, on the calling thread. 100 ms buffers: the first
    // one is made in a fraction of a millisecond, and fewer calls cost less. DONT_EXIT: missing
    // data must not end the program.
    static const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr,
                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        if (reason)
            *reason = u"espeak-ng could not start (its data is missing?)"_s;
        return false;
    }
    espeak_SetSynthCallback(&synthCallback);
    m_sampleRate = rate;
    return true;
}

bool Synthesizer::setLanguage(const QString &language)
{
    if (m_sampleRate <= 0)
        return false;
    if (language == m_language)
        return true;
    const QByteArray lang = language.toLatin1();
    espeak_VOICE wanted{};
    wanted.languages = lang.constData();
    if (espeak_SetVoiceByProperties(&wanted) != EE_OK)
        return false;
    // espeak-ng falls back to another language when it has none; accept only this one.
    const espeak_VOICE *current = espeak_GetCurrentVoice();
    if (!current || !current->languages
        || !QByteArray(current->languages + 1).toLower().startsWith(lang.toLower().left(2)))
        return false;
    m_language = language;
    m_readings.clear();
    return true;
}

void Synthesizer::setStyle(const VoiceSettings &style)
{
    if (m_sampleRate <= 0)
        return;
    espeak_SetParameter(espeakRATE, style.rate > 0 ? style.rate : espeakRATE_NORMAL, 0);
    espeak_SetParameter(espeakPITCH, style.pitch > 0 ? style.pitch : 50, 0);
    espeak_SetParameter(espeakRANGE, style.range > 0 ? style.range : 50, 0);
}

namespace {
int synthCallback(short *wav, int count, espeak_EVENT *events)
{
    Synthesis *s = running;
    QList<VoiceEvent> out;
    for (espeak_EVENT *e = events; s && e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD && e->length > 0) {
            // 1-based code point position in the text we gave.
            const int cp = qBound(0, e->text_position - 1, int(s->utf16Index.size()) - 1);
            const int cpEnd =
                    qBound(0, e->text_position - 1 + e->length, int(s->utf16Index.size()) - 1);
            out.append({ VoiceEvent::Word, e->audio_position, s->utf16Index[cp],
                         s->utf16Index[cpEnd] - s->utf16Index[cp], Viseme::Rest });
        } else if (e->type == espeakEVENT_PHONEME) {
            char name[sizeof e->id.string + 1] = {};
            memcpy(name, e->id.string, sizeof e->id.string);
            out.append({ VoiceEvent::Phoneme, e->audio_position, 0, 0,
                         visemeForPhoneme(QString::fromLatin1(name)) });
        } else if (e->type == espeakEVENT_END) {
            out.append({ VoiceEvent::Phoneme, e->audio_position, 0, 0, Viseme::Closed });
        }
    }
    if (!s)
        return 0;
    if (s->stopped)
        return 1;
    if (count > 0 || !out.isEmpty()) {
        s->samples += qMax(count, 0);
        if (!(*s->chunk)(wav, qMax(count, 0), out)) {
            s->stopped = true;
            return 1;
        }
    }
    return 0;
}
} // namespace

qint64 Synthesizer::synthesize(const QString &text, const Chunk &chunk)
{
    if (m_sampleRate <= 0)
        return -1;
    const std::u32string codePoints = text.toStdU32String();
    Synthesis s{ &chunk, &codePoints, {}, 0, false };
    s.utf16Index.reserve(qsizetype(codePoints.size()) + 1);
    int u16 = 0;
    for (char32_t c : codePoints) {
        s.utf16Index.append(u16);
        u16 += c > 0xFFFF ? 2 : 1;
    }
    s.utf16Index.append(u16);

    const std::wstring wide = voicedText(codePoints);
    running = &s;
    const espeak_ERROR err = espeak_Synth(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t), 0,
                                          POS_CHARACTER, 0, espeakCHARS_WCHAR, nullptr, &s);
    running = nullptr;
    if (err != EE_OK) {
        qCWarning(lcSpeech) << "espeak-ng synthesis failed" << err;
        return -1;
    }
    return s.samples;
}

// espeak-ng reads a language's dictionary when the voice is chosen and says nothing to the program
// when it is not there; that is the one fault of its data seen to leave a voice that makes no sound.
QString Synthesizer::dataFault() const
{
    const char *data = nullptr;
    espeak_Info(&data);
    const QString folder = data ? QString::fromLocal8Bit(data) : QString();
    const QString dictionary = m_language.section(u'-', 0, 0) + u"_dict"_s;
    if (!folder.isEmpty() && !QFileInfo::exists(folder + u'/' + dictionary))
        return u"%1 is missing from %2"_s.arg(dictionary, folder);
    return u"its data in %1 may be damaged"_s.arg(folder);
}

QString Synthesizer::phonemes(const QString &text)
{
    if (m_sampleRate <= 0)
        return {};
    const std::wstring wide = voicedText(text.toStdU32String());
    QStringList clauses;
    // One clause per call; espeak-ng moves the pointer on, and sets it to null after the last.
    const void *next = wide.c_str();
    while (next) {
        if (const char *clause = espeak_TextToPhonemes(&next, espeakCHARS_WCHAR, int('.') << 8))
            clauses << QString::fromUtf8(clause).trimmed();
    }
    clauses.removeAll(QString());
    return clauses.join(u" | "_s);
}

QString Synthesizer::withTaps(const QString &text, QList<qsizetype> *inserted, QList<qsizetype> *removed)
{
    if (m_sampleRate <= 0)
        return text;
    auto reading = [this](const QString &word) {
        auto it = m_readings.constFind(word);
        if (it == m_readings.constEnd()) {
            const WordPhonemes heard = [this](const QString &w) { return phonemes(w); };
            QString said = nameReading(word, heard, nameFromList);
            if (said != word)
                qCDebug(lcSpeech).noquote() << "respelled:" << jsonString(word) << jsonString(said);
            if (mayNeedTaps(said)) {
                const QString tapped = tapReading(said, heard);
                if (tapped != said)
                    qCDebug(lcSpeech).noquote() << "taps:" << jsonString(said) << jsonString(tapped);
                said = tapped;
            }
            it = m_readings.insert(word, said);
        }
        return *it;
    };
    return rereadWords(text, reading, inserted, removed);
}

} // namespace speech
