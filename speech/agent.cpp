/*
 * Character calls pass through their control to one shared stage, tagged with the control's id,
 * and the stage plays one utterance at a time. A text spoken while the stage is idle starts at
 * once; otherwise it waits in a queue that the timer's timeout works off in order. The id is what
 * lets a control that goes away withdraw its own waiting texts and leave those of the others.
 */
#include "agent.h"

#include "logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSpeech, "bolachim.speech", QtWarningMsg)

namespace speech {

namespace {
QString jsonString(const QString &text)
{
    // A JSON document holds an array or an object, not a bare string, so the text is wrapped in an
    // array and the two brackets are cut off: hi becomes ["hi"], then "hi".
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}
} // namespace

// Placeholder stage: keeps the queue and its order, and lets each utterance last as long as it
// would take to say it. The character window, the voice and the audio come behind this.
class StagePrivate
{
public:
    StageOptions options;
    QList<QueuedUtterance> queue;
    bool speaking = false;
    QString current;
    QTimer timer;
};

Stage::Stage(StageOptions options, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<StagePrivate>())
{
    d->options = options;
    d->timer.setSingleShot(true);
    connect(&d->timer, &QTimer::timeout, this, [this] {
        d->speaking = false;
        Q_EMIT utteranceFinished(d->current);
        if (!d->queue.isEmpty()) {
            QueuedUtterance next = d->queue.takeFirst();
            d->current = next.text;
            d->speaking = true;
            Q_EMIT utteranceStarted(next.text);
            // 60 ms per UTF-16 unit, counting at most 200: 5 units last 300 ms, 200 or more last
            // 12 s.
            d->timer.start(60 * int(qMin<qsizetype>(next.text.size(), 200)));
        }
    });
}

Stage::~Stage() = default;

QList<QueuedUtterance> Stage::pending() const
{
    return d->queue;
}

bool Stage::speaking() const
{
    return d->speaking;
}

void Stage::show(quint64) {}
void Stage::moveTo(quint64, int, int) {}

void Stage::speak(quint64 owner, const QString &text, int)
{
    qCDebug(lcSpeech).noquote() << "speak:" << jsonString(text);
    Q_EMIT speakRequested(text);
    if (!d->speaking) {
        d->current = text;
        d->speaking = true;
        Q_EMIT utteranceStarted(text);
        d->timer.start(60 * int(qMin<qsizetype>(text.size(), 200)));
    } else {
        d->queue.append({owner, text});
    }
}

void Stage::release(quint64 owner)
{
    // Only waiting texts go; the one being spoken has already left the queue and runs until its
    // timer fires.
    d->queue.removeIf([owner](const QueuedUtterance &u) { return u.owner == owner; });
}

AgentCharacter::AgentCharacter(AgentControl &control, const QString &id)
    : QObject(&control)
    , m_control(control)
{
    setObjectName(id);
}

void AgentCharacter::Show()
{
    if (Stage *s = m_control.stage())
        s->show(m_control.id());
}

void AgentCharacter::MoveTo(int x, int y)
{
    if (Stage *s = m_control.stage())
        s->moveTo(m_control.id(), x, y);
}

void AgentCharacter::Speak(const QString &text)
{
    if (Stage *s = m_control.stage())
        s->speak(m_control.id(), text, LanguageID);
}

void AgentCharacters::Load(const QString &characterId, const QString &)
{
    // Loading the same id again keeps the existing character, so pointers already handed out stay
    // valid.
    if (!m_loaded.contains(characterId))
        m_loaded.insert(characterId, new AgentCharacter(m_control, characterId));
}

AgentCharacter *AgentCharacters::Item(const QString &characterId) const
{
    return m_loaded.value(characterId);
}

namespace {
quint64 nextControlId = 1;
}

AgentControl::AgentControl(Stage &stage, QObject *window)
    : QObject(window)
    , Characters(*this)
    , m_stage(&stage)
    , m_id(nextControlId++)
{
    setObjectName(QStringLiteral("Agent1"));
}

AgentControl::~AgentControl()
{
    release();
}

void AgentControl::release()
{
    // The destructor calls this too, so a second run after an explicit release must do nothing.
    if (m_released)
        return;
    m_released = true;
    if (m_stage)
        m_stage->release(m_id);
    // The characters are also QObject children of the control; deleting one here takes it off the
    // child list, so it is not deleted twice.
    qDeleteAll(Characters.m_loaded);
    Characters.m_loaded.clear();
}

AgentCharacter *SetUpCharacter(AgentControl &agent, std::optional<QPoint> position)
{
    const QString id = QStringLiteral("Snapper");
    agent.Characters.Load(id, QStringLiteral("Snapper.acs"));
    AgentCharacter *character = agent.Characters(id);
    character->LanguageID = 1046;
    character->Show();
    if (position)
        character->MoveTo(position->x(), position->y());
    return character;
}

} // namespace speech
