// SPDX-License-Identifier: GPL-3.0-or-later
// The controls the screens hold (AgentControl, AgentCharacters, AgentCharacter): each call handed
// on to the stage under the control's id.
#include "character/stage.h"

namespace speech {

using namespace Qt::StringLiterals;

// The control is the QObject parent, so a character never outlives the control it refers to.
AgentCharacter::AgentCharacter(AgentControl &control, const QString &id)
    : QObject(&control), m_control(control)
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

RequestId AgentCharacter::Speak(const QString &text)
{
    // LanguageID is read at each call, so changing it affects only texts spoken afterwards.
    if (Stage *s = m_control.stage())
        return s->speak(m_control.id(), text, LanguageID);
    // Without a stage nothing is spoken, and the caller gets 0 in place of a request's id.
    return 0;
}

void AgentCharacter::Play(const QString &gesture)
{
    if (Stage *s = m_control.stage())
        s->play(m_control.id(), gesture);
}

void AgentCharacter::Stop()
{
    if (Stage *s = m_control.stage())
        s->stop(m_control.id());
}

void AgentCharacter::Stop(RequestId request)
{
    if (Stage *s = m_control.stage())
        s->stop(m_control.id(), request);
}

void AgentCharacter::Cut()
{
    if (Stage *s = m_control.stage())
        s->cut(m_control.id());
}

void AgentCharacter::Cut(RequestId request)
{
    if (Stage *s = m_control.stage())
        s->cut(m_control.id(), request);
}

// Loading an id again asks the stage again but keeps the existing AgentCharacter, so pointers from
// Item stay valid.
void AgentCharacters::Load(const QString &characterId, const QString &loadKey)
{
    if (Stage *s = m_control.stage())
        s->load(m_control.id(), characterId, loadKey);
    // Also after a failure: the program is ending, and the load sequence that asked goes on with
    // a character that shows nothing rather than with none.
    if (!m_loaded.contains(characterId))
        m_loaded.insert(characterId, new AgentCharacter(m_control, characterId));
}

AgentCharacter *AgentCharacters::Item(const QString &characterId) const
{
    // Null for an id that was never loaded, or once release() has emptied the map.
    return m_loaded.value(characterId);
}

AgentControl::AgentControl(Stage &stage, QObject *window)
    : QObject(window), Characters(*this), m_stage(&stage), m_id(stage.newOwner(window))
{
    setObjectName(u"Agent1"_s);
}

AgentControl::~AgentControl()
{
    release();
}

// Runs once, whether called early or by the destructor; pointers obtained from Item dangle
// afterwards.
void AgentControl::release()
{
    if (m_released)
        return;
    // Set before the stage is called, so a nested call returns at once.
    m_released = true;
    if (m_stage)
        m_stage->release(m_id);
    // Deleting a character also detaches it from its QObject parent, so the control's destruction
    // does not delete it twice.
    qDeleteAll(Characters.m_loaded);
    Characters.m_loaded.clear();
}

AgentCharacter *setUpCharacter(AgentControl &agent, std::optional<QPoint> position)
{
    const QString id = u"Snapper"_s;
    // Must precede the lookup: Load adds the entry even when loading fails, so the pointer below
    // is not null.
    agent.Characters.Load(id, u"Snapper.acs"_s);
    AgentCharacter *character = agent.Characters(id);
    character->LanguageID = BrazilianPortuguese;
    character->Show();
    if (position)
        character->MoveTo(position->x(), position->y());
    return character;
}

} // namespace speech
