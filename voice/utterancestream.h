// SPDX-License-Identifier: GPL-3.0-or-later
// One utterance on the sound server: its stream, the PCM handed to it, and the readings of the
// server's clock that say when its sound is heard and how much of it has been played. Runs with
// the libpulse lock held, but playedUs(). Internal to the voice.
#pragma once

#include "voice/audiooutput.h"
#include "voice/playbackposition.h"
#include "voice/soundlibraries.h"

#include <QByteArray>

namespace speech {

class ServerConnection;

class UtteranceStream
{
public:
    // What the rest of the output does when the stream changes. Called with the lock held.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // The stream can play: the server has a device.
        virtual void streamPlaying() = 0;
        // The stream was not made ready in time, or takes nothing of what it holds: the server
        // takes streams and does not start them.
        virtual void streamsNotStarting() = 0;
        // The server refused the stream, or it failed: there is no device.
        virtual void streamRefused(const QString &reason) = 0;
    };

    UtteranceStream(AudioOutput::Listener &listener, ServerConnection &server, Owner &owner)
        : m_listener(listener), m_server(server), m_owner(owner)
    {
    }
    UtteranceStream(const UtteranceStream &) = delete;
    UtteranceStream &operator=(const UtteranceStream &) = delete;

    // Utterance `seq` of 16-bit mono PCM at `rate`, with no stream yet; any other one is dropped.
    void begin(quint64 seq, int rate);
    // The utterance being played; 0 when none.
    quint64 seq() const { return m_cur.seq; }
    int rate() const { return m_cur.rate; }
    bool hasStream() const { return m_cur.stream != nullptr; }
    // Makes the utterance's stream.
    void open();
    // Plays on a stream made ahead of time, connected corked.
    void adopt(pa_stream *spare);
    void write(const qint16 *samples, int count);
    // No more PCM: play what is left, then report audioFinished.
    void end();
    // Drops the utterance, without reports.
    void drop();
    // The utterance cannot be played (further): tells the listener how far it got, and drops it.
    void endWithoutOutput();
    qint64 playedUs(quint64 seq) const { return m_position.playedUs(seq); }

private:
    void waitReady();
    void ready();
    void pump();
    void handOver();
    void readPosition(bool running);
    bool unread(pa_usec_t now);
    pa_usec_t whenHeard();
    void heard();
    void finished();

    static void onState(pa_stream *s, void *userdata);
    static void onWrite(pa_stream *s, size_t, void *userdata);
    static void onReadyTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                               void *userdata);
    static void onDrained(pa_stream *s, int success, void *userdata);
    static void onTimingInfo(pa_stream *s, int success, void *userdata);
    static void onPositionTimer(pa_mainloop_api *, pa_time_event *e, const struct timeval *,
                                void *userdata);

    AudioOutput::Listener &m_listener;
    ServerConnection &m_server;
    Owner &m_owner;
    PlaybackPosition m_position;

    struct Playing
    {
        quint64 seq = 0;
        int rate = 0;
        QByteArray pcm;
        qsizetype written = 0;
        qint64 writtenBytes = 0; // all of the utterance handed over so far
        int positionReadings = 0;
        bool ended = false;
        bool started = false; // some PCM was handed over
        qint64 startedNs = 0;
        pa_usec_t handedAtUs = 0; // the same on libpulse's clock
        bool heard = false; // the server's clock began: audioPlaying was reported
        qint64 firstTakeUs = 0; // PipeWire: what it took in its first cycle
        qint64 aheadUs = 0; // PipeWire: how far its clock runs ahead of the sound
        pa_usec_t heardAtUs = 0; // when the sound will be heard, once a timing reading tells
        qint64 readIndex = 0; // what the server had taken at the last reading, and since when
        pa_usec_t readAtUs = 0;
        bool corked = false; // a stream made ahead, not ready yet: uncorked once it is
        pa_stream *stream = nullptr;
        pa_operation *drain = nullptr;
        pa_time_event *positionTimer = nullptr;
        pa_time_event *readyTimer = nullptr; // until the stream is ready
    } m_cur;
};

} // namespace speech
