// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the character file and finding it by its load key (see characterfile.h).
#include "characterfile/characterfile.h"

#include "core/datafile.h"
#include "core/datafolders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <optional>

namespace speech {

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<const char16_t *, visemeCount> visemeNames = { u"rest", u"mbp", u"ah", u"ee",
                                                                    u"oh",   u"oo",  u"fv", u"etc" };

constexpr auto formatName = "bolachim-character"_L1;
constexpr int formatVersion = 1;

// A reference written in a layer, as the message box shows it: on one line, and short.
QString shownReference(QStringView reference)
{
    constexpr qsizetype longest = 60;
    QString shown = reference.left(longest).toString();
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = u' ';
    if (reference.size() > longest)
        shown += u'…';
    return shown;
}

// The first reference in an attribute's value or a style sheet that leads out of the layer:
// anything in url(…) but a "#name" of the same drawing. Read by hand rather than with a regular
// expression: the pattern engine and its compiled code would stay in memory for the whole run.
std::optional<QString> outsideUrl(QStringView text)
{
    const auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
    };
    const auto skipBlanks = [&](qsizetype i) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        return i;
    };
    constexpr QStringView opening = u"url(";
    for (qsizetype at = text.indexOf(opening, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(opening, at, Qt::CaseInsensitive)) {
        qsizetype i = skipBlanks(at + opening.size());
        if (i < text.size() && (text[i] == u'\'' || text[i] == u'"'))
            i = skipBlanks(i + 1);
        const qsizetype start = i;
        while (i < text.size() && text[i] != u')' && text[i] != u'\'' && text[i] != u'"')
            ++i;
        const QStringView reference = text.sliced(start, i - start);
        if (!reference.startsWith(u'#'))
            return reference.toString();
        at = i;
    }
    return std::nullopt;
}

QString notSvg(const QString &where)
{
    return u"a parte “%1” do desenho não é um SVG válido"_s.arg(where);
}

// What stops `svg` from being a layer: not a whole SVG document (well-formed XML whose root is
// <svg>), or a reference to anything outside it. A layer is drawn from its own text alone: links
// ("href", "xlink:href"), url(…) and style-sheet imports may name only a "#name" inside it, and a
// document type (with its entities), an entity reference or a processing instruction is refused,
// since each can bring in another file. Empty when it is a good layer.
QString svgProblem(const QByteArray &svg, const QString &where)
{
    const auto outside = [&where](QStringView reference) {
        return u"a parte “%1” do desenho usa algo de fora do arquivo de personagem (“%2”): "
               u"o desenho deve estar todo nele"_s.arg(where, shownReference(reference));
    };
    QXmlStreamReader xml(svg);
    bool root = true;
    bool inStyle = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD: return outside(xml.text().trimmed());
        case QXmlStreamReader::EntityReference: return outside(u'&' + xml.name().toString() + u';');
        case QXmlStreamReader::ProcessingInstruction:
            return outside(u"<?"_s + xml.processingInstructionTarget().toString());
        case QXmlStreamReader::StartElement: {
            if (root && xml.name() != u"svg")
                return notSvg(where);
            root = false;
            inStyle = xml.name() == u"style";
            // A picture's link names a file to Qt SVG even when it starts with '#'.
            const bool picture = xml.name() == u"image";
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (a.name() == u"href" && (picture || !a.value().startsWith(u'#')))
                    return outside(a.value());
                if (const auto url = outsideUrl(a.value()))
                    return outside(*url);
            }
            break;
        }
        case QXmlStreamReader::EndElement: inStyle = false; break;
        case QXmlStreamReader::Characters:
            if (inStyle) {
                if (const auto url = outsideUrl(xml.text()))
                    return outside(*url);
                if (xml.text().contains(u"@import"_s, Qt::CaseInsensitive))
                    return outside(u"@import"_s);
            }
            break;
        default: break;
        }
    }
    return xml.hasError() || root ? notSvg(where) : QString();
}

// Reading a file's characters, with what decides that a layer can be drawn.
struct Reader
{
    const LayerCheck &drawable;

    QByteArray svgLayer(const QJsonObject &object, const QString &key, const QString &where,
                        bool required, QString &error) const;
    bool readLooks(const QJsonObject &eyes, const QString &prefix, CharacterArt &art,
                   QString &error) const;
    bool readPoses(const QJsonObject &poses, const QString &prefix, CharacterArt &art,
                   QString &error) const;
    bool readGestureArt(const QJsonObject &c, const QString &prefix, CharacterArt &art,
                        QString &error) const;
    bool readCharacter(const QJsonObject &c, CharacterArt &art, QString &error) const;
};

// An SVG layer: a string holding a whole SVG document that the renderer takes.
QByteArray Reader::svgLayer(const QJsonObject &object, const QString &key, const QString &where,
                            bool required, QString &error) const
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && !required)
        return {};
    if (!value.isString() || value.toString().isEmpty()) {
        error = u"falta a parte “%1” do desenho"_s.arg(where);
        return {};
    }
    QByteArray svg = value.toString().toUtf8();
    error = svgProblem(svg, where);
    if (error.isEmpty() && drawable && !drawable(svg))
        error = notSvg(where);
    if (!error.isEmpty())
        return {};
    return svg;
}

// A voice setting, `min` to `max`: what the voice really does. (Its rate is 80 to 450 words a
// minute: espeak-ng speaks any slower rate at 80.)
int voiceSetting(const QJsonObject &voice, const QString &key, int min, int max, const QString &id,
                 QString &error)
{
    const QJsonValue v = voice.value(key);
    if (v.isUndefined())
        return 0;
    const int n = v.toInt(-1);
    if (!v.isDouble() || n < min || n > max)
        error = u"o valor “voice.%1” do personagem “%2” não é um número entre %3 e %4"_s
                        .arg(key, id)
                        .arg(min)
                        .arg(max);
    return n;
}

// The eyes' layers beside "open", "half" and "closed": looks that gestures name.
bool Reader::readLooks(const QJsonObject &eyes, const QString &prefix, CharacterArt &art,
                       QString &error) const
{
    for (auto it = eyes.constBegin(); it != eyes.constEnd(); ++it) {
        if (it.key() == "open"_L1 || it.key() == "half"_L1 || it.key() == "closed"_L1)
            continue;
        art.looks.insert(it.key(),
                         svgLayer(eyes, it.key(), prefix + u"eyes."_s + it.key(), true, error));
        if (!error.isEmpty())
            return false;
    }
    return true;
}

bool Reader::readPoses(const QJsonObject &poses, const QString &prefix, CharacterArt &art,
                       QString &error) const
{
    for (auto it = poses.constBegin(); it != poses.constEnd(); ++it) {
        art.poses.insert(it.key(),
                         svgLayer(poses, it.key(), prefix + u"poses."_s + it.key(), true, error));
        if (!error.isEmpty())
            return false;
    }
    return true;
}

// One frame of a gesture; `where` names it in the message ("Snapper.gestures.wave, quadro 2").
bool readFrame(const QJsonValue &value, const CharacterArt &art, const QString &where,
               GestureFrame &frame, QString &error)
{
    const QJsonObject f = value.toObject();
    frame.pose = f.value("pose"_L1).toString();
    frame.eyes = f.value("eyes"_L1).toString();
    frame.ms = f.value("ms"_L1).toInt(0);
    const QJsonArray offset = f.value("offset"_L1).toArray();
    frame.offset = QPoint(offset.at(0).toInt(0), offset.at(1).toInt(0));
    if (!value.isObject() || frame.ms < 20 || frame.ms > 10000)
        error = u"o quadro “%1” não tem uma duração (“ms”) entre 20 e 10000"_s.arg(where);
    else if (!frame.pose.isEmpty() && !art.poses.contains(frame.pose))
        error = u"o quadro “%1” usa a pose “%2”, que não existe"_s.arg(where, frame.pose);
    else if (!frame.eyes.isEmpty() && !art.looks.contains(frame.eyes))
        error = u"o quadro “%1” usa os olhos “%2”, que não existem"_s.arg(where, frame.eyes);
    else if (qAbs(frame.offset.x()) > gestureOffsetLimit || qAbs(frame.offset.y()) > gestureOffsetLimit)
        error = u"o quadro “%1” desloca o desenho mais de %2 pixels"_s.arg(where).arg(gestureOffsetLimit);
    return error.isEmpty();
}

bool readGestures(const QJsonObject &gestures, const QString &prefix, CharacterArt &art, QString &error)
{
    constexpr qsizetype mostFrames = 64;
    for (auto it = gestures.constBegin(); it != gestures.constEnd(); ++it) {
        const QString where = prefix + u"gestures."_s + it.key();
        const QJsonObject g = it.value().toObject();
        const QJsonArray frames = g.value("frames"_L1).toArray();
        if (frames.isEmpty() || frames.size() > mostFrames) {
            error = u"o gesto “%1” não tem de 1 a %2 quadros"_s.arg(where).arg(mostFrames);
            return false;
        }
        GestureArt gesture;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            GestureFrame frame;
            if (!readFrame(frames[i], art, u"%1, quadro %2"_s.arg(where).arg(i + 1), frame, error))
                return false;
            gesture.frames.append(frame);
        }
        gesture.repeatFrom = g.value("repeat"_L1).toInt(-1);
        if (g.contains("repeat"_L1) && (gesture.repeatFrom < 0 || gesture.repeatFrom >= frames.size())) {
            error = u"o gesto “%1” repete a partir de um quadro que não existe"_s.arg(where);
            return false;
        }
        art.gestures.insert(it.key(), gesture);
    }
    return true;
}

// The optional parts for the gestures: poses, looks and the gestures themselves.
bool Reader::readGestureArt(const QJsonObject &c, const QString &prefix, CharacterArt &art,
                            QString &error) const
{
    return readLooks(c.value("eyes"_L1).toObject(), prefix, art, error)
            && readPoses(c.value("poses"_L1).toObject(), prefix, art, error)
            && readGestures(c.value("gestures"_L1).toObject(), prefix, art, error);
}

bool Reader::readCharacter(const QJsonObject &c, CharacterArt &art, QString &error) const
{
    art.id = c.value("id"_L1).toString();
    if (art.id.isEmpty()) {
        error = u"um personagem não tem “id”"_s;
        return false;
    }
    art.name = c.value("name"_L1).toString(art.id);
    const int w = c.value("width"_L1).toInt(0), h = c.value("height"_L1).toInt(0);
    if (w < 16 || h < 16 || w > 2000 || h > 2000) {
        error = u"o tamanho (“width”, “height”) do personagem “%1” falta ou não serve"_s.arg(art.id);
        return false;
    }
    art.size = QSize(w, h);

    const QJsonObject voice = c.value("voice"_L1).toObject();
    art.voice.rate = voiceSetting(voice, u"rate"_s, 80, 450, art.id, error);
    art.voice.pitch = voiceSetting(voice, u"pitch"_s, 1, 100, art.id, error);
    art.voice.range = voiceSetting(voice, u"range"_s, 1, 100, art.id, error);
    if (!error.isEmpty())
        return false;

    const QString prefix = art.id + u'.';
    art.body = svgLayer(c, u"body"_s, prefix + u"body"_s, true, error);
    if (!error.isEmpty())
        return false;
    const QJsonObject eyes = c.value("eyes"_L1).toObject();
    art.eyesOpen = svgLayer(eyes, u"open"_s, prefix + u"eyes.open"_s, true, error);
    if (error.isEmpty())
        art.eyesClosed = svgLayer(eyes, u"closed"_s, prefix + u"eyes.closed"_s, true, error);
    if (error.isEmpty())
        art.eyesHalf = svgLayer(eyes, u"half"_s, prefix + u"eyes.half"_s, false, error);
    if (!error.isEmpty())
        return false;
    const QJsonObject mouths = c.value("mouths"_L1).toObject();
    for (int i = 0; i < visemeCount; ++i) {
        const QString name = QString::fromUtf16(visemeNames[i]);
        art.mouths[i] = svgLayer(mouths, name, prefix + u"mouths."_s + name, true, error);
        if (!error.isEmpty())
            return false;
    }
    return readGestureArt(c, prefix, art, error);
}

} // namespace

QString visemeName(Viseme viseme)
{
    return QString::fromUtf16(visemeNames[int(viseme)]);
}

const CharacterArt *CharacterFile::find(const QString &id) const
{
    for (const CharacterArt &c : characters)
        if (c.id == id)
            return &c;
    return nullptr;
}

CharacterFileResult parseCharacterFile(const QByteArray &data, const LayerCheck &drawable)
{
    CharacterFileResult result;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error =
                u"o conteúdo não é JSON válido (%1, na posição %2)"_s.arg(parseError.errorString())
                        .arg(parseError.offset);
        return result;
    }
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value("format"_L1).toString() != formatName) {
        result.error = u"não é um arquivo de personagem (falta “\"format\": \"%1\"”)"_s.arg(formatName);
        return result;
    }
    if (root.value("version"_L1).toInt(0) != formatVersion) {
        result.error = u"a versão do formato não é %1"_s.arg(formatVersion);
        return result;
    }
    const QJsonArray characters = root.value("characters"_L1).toArray();
    if (characters.isEmpty()) {
        result.error = u"não contém nenhum personagem"_s;
        return result;
    }
    for (const auto &v : characters) {
        CharacterArt art;
        if (!Reader{ drawable }.readCharacter(v.toObject(), art, result.error)) {
            result.file.characters.clear();
            return result;
        }
        if (result.file.find(art.id)) {
            result.error = u"o personagem “%1” aparece duas vezes"_s.arg(art.id);
            result.file.characters.clear();
            return result;
        }
        result.file.characters.append(std::move(art));
    }
    return result;
}

CharacterFileResult readCharacterFile(const QString &path, const LayerCheck &drawable)
{
    // A character file is a few kilobytes (ours: 8 kB); anything far bigger is not one.
    constexpr qint64 maxSize = 16 * 1024 * 1024;
    DataFile file = readDataFile(path, maxSize);
    if (file.ok())
        return parseCharacterFile(file.data, drawable);
    CharacterFileResult result;
    switch (file.fault) {
    case DataFile::None: break;
    case DataFile::Missing: result.error = u"o arquivo não foi encontrado"_s; break;
    case DataFile::DanglingLink:
        result.error = u"o arquivo é um link simbólico para algo que não existe"_s;
        break;
    case DataFile::NotAFile:
        switch (file.kind) {
        case DataFile::Folder: result.error = u"não é um arquivo, é uma pasta"_s; break;
        case DataFile::Fifo: result.error = u"não é um arquivo comum (é um FIFO)"_s; break;
        case DataFile::Device: result.error = u"não é um arquivo comum (é um dispositivo)"_s; break;
        case DataFile::Socket: result.error = u"não é um arquivo comum (é um socket)"_s; break;
        }
        break;
    case DataFile::TooBig:
        result.error =
                u"o arquivo é grande demais para ser um arquivo de personagem (mais de %1 MiB)"_s.arg(
                        maxSize / (1024 * 1024));
        break;
    case DataFile::Unreadable:
        result.error = u"o arquivo não pode ser lido (%1)"_s.arg(file.detail);
        break;
    }
    return result;
}

QString builtInCharacterFolder()
{
    return u":/bolachim/character"_s;
}

QStringList defaultCharacterFolders()
{
    return programDataFolders();
}

LoadKeyResolution resolveLoadKey(const QString &key, const QStringList &folders)
{
    LoadKeyResolution r;
    QStringList places = folders;
    places.append(builtInCharacterFolder());
    for (const QString &folder : std::as_const(places)) {
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).filePath(key);
        r.searched.append(candidate);
        // Whatever is there under that name is the character file: a folder, a FIFO or a dangling
        // link there is reported as broken rather than passed over for the next place.
        const QFileInfo entry(candidate);
        if (entry.exists() || entry.isSymLink()) {
            r.path = candidate;
            break;
        }
    }
    return r;
}

} // namespace speech
