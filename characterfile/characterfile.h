// SPDX-License-Identifier: GPL-3.0-or-later
// The character file (".acs"): what a character looks like and how it sounds, and where a load key
// is found. The format is ours and is described in assets/character/FORMAT.md: one JSON document
// holding, for each character, its id and name, its size on screen, its voice settings and its art
// as SVG layers (body, eyes open/half/closed, one mouth per viseme), and, when it has them, its
// gestures: short sequences of poses drawn as more SVG layers.
//
// Reading a file is pure: the result is the characters or a description of what is wrong, in the
// words the child's parents read in the message box. Nothing here shows anything or ends anything.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace speech {

// Mouth shapes, one per group of sounds that look alike on the lips.
enum class Viseme {
    Rest, // "rest": not speaking, a smile
    Closed, // "mbp": lips together (p, b, m) and short pauses
    Open, // "ah": a, ã
    Wide, // "ee": e, é, i
    Round, // "oh": o, ó
    Narrow, // "oo": u, w
    LipBite, // "fv": f, v
    Other, // "etc": the other consonants
};
inline constexpr int visemeCount = 8;
// The name of a mouth shape in the character file.
QString visemeName(Viseme viseme);

// How a character's voice sounds; 0 leaves espeak-ng's own value.
struct VoiceSettings
{
    int rate = 0; // words per minute
    int pitch = 0; // 0 to 100
    int range = 0; // 0 to 100
};

// One picture of a gesture, shown for `ms` milliseconds.
struct GestureFrame
{
    QString pose; // a key of CharacterArt::poses; empty: the body at rest
    QString eyes; // a key of CharacterArt::looks, shown with no blink; empty: the eyes as usual
    int ms = 0;
    QPoint offset; // the whole drawing moved by this much (pixels on screen at 96 dpi)
};

// A gesture: its frames in order, then the frames from `repeatFrom` on again and again while the
// sentence it goes with is being said (-1: the last frame stays).
struct GestureArt
{
    QList<GestureFrame> frames;
    int repeatFrom = -1;
};

// How far a gesture's frame may move the drawing (pixels at 96 dpi): less than the room the
// character's window keeps around the art.
inline constexpr int gestureOffsetLimit = 12;

struct CharacterArt
{
    QString id;
    QString name;
    QSize size; // on screen, pixels at 96 dots per inch
    VoiceSettings voice;
    // SVG documents, all with the same view box, drawn in this order: body, mouth, eyes.
    QByteArray body;
    QByteArray eyesOpen, eyesHalf, eyesClosed; // eyesHalf may be empty
    std::array<QByteArray, visemeCount> mouths;
    // Optional, for the gestures: bodies in other poses, eyes that look other ways, and the
    // gestures by name ("joyful", "encouraging", "wave", "thinking", "breathe", ...).
    QHash<QString, QByteArray> poses;
    QHash<QString, QByteArray> looks;
    QHash<QString, GestureArt> gestures;
};

struct CharacterFile
{
    QList<CharacterArt> characters;
    const CharacterArt *find(const QString &id) const;
};

// A file read, or what is wrong with it.
struct CharacterFileResult
{
    CharacterFile file;
    QString error; // empty when the file is good
    bool ok() const { return error.isEmpty(); }
};

// Whether the renderer that draws the art takes a layer: the one judge of what it can draw (Qt
// SVG, which this library does not link, gives up on some documents it reads, such as groups
// nested thousands deep). A layer it does not take is refused like one that is no SVG at all;
// without a check, only what this library sees itself is refused.
using LayerCheck = std::function<bool(const QByteArray &svg)>;

CharacterFileResult parseCharacterFile(const QByteArray &data, const LayerCheck &drawable = {});
CharacterFileResult readCharacterFile(const QString &path, const LayerCheck &drawable = {});

// Where a load key was found, and everywhere it was looked for.
struct LoadKeyResolution
{
    QString path; // empty when not found
    QStringList searched;
};

// The copy of the character files built into the program.
QString builtInCharacterFolder();
// The program's own folder, then the installed data folder.
QStringList defaultCharacterFolders();
// Looks for `key` in each of `folders`, then in the built-in copy.
LoadKeyResolution resolveLoadKey(const QString &key, const QStringList &folders);

} // namespace speech
