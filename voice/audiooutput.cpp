// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output on libpulse: its thread, and the parts it is made of told about each other.
// The connection and its back-off are ServerConnection's; one utterance's stream and its clock
// UtteranceStream's; the spare stream kept on PipeWire SpareStream's; the streams tried while the
// server never starts one StreamProbe's.
#include "voice/audiooutput.h"

#include "voice/pulsestreams.h"
#include "voice/serverconnection.h"
#include "voice/soundlibraries.h"
#include "voice/sparestream.h"
#include "voice/streamprobe.h"
#include "voice/utterancestream.h"

namespace speech {

// Everything below runs with the libpulse lock held: either inside one of its callbacks, or from a
// public method that took the lock.
struct AudioOutput::Private final : ServerConnection::Owner, UtteranceStream::Owner, StreamProbe::Owner
{
    explicit Private(Listener &l) : listener(l) { }

    Listener &listener;
    pa_threaded_mainloop *loop = nullptr; // null when libpulse could not be loaded
    QString missing; // then why
    ServerConnection server{ listener, *this };
    UtteranceStream cur{ listener, server, *this };
    SpareStream spare{ server, [this] { return cur.seq() != 0; } };
    StreamProbe probe{ server, *this };

    // The utterance waiting for the server makes its stream: the spare if it is at its rate.
    void createStream()
    {
        if (pa_stream *s = spare.take(cur.rate()))
            cur.adopt(s);
        else
            cur.open();
    }

    void connectionReady() override
    {
        if (cur.seq() && !cur.hasStream())
            createStream();
    }
    void connectionGone() override { cur.endWithoutOutput(); }
    void dropStreams() override
    {
        spare.drop();
        probe.drop();
    }
    void retryStreams() override { probe.tryNow(); }

    void streamPlaying() override
    {
        // A device may have come since the last utterance found none.
        server.setConnected();
        // The next utterance's stream, made while this one plays.
        if (!spare.has() && server.pipeWire())
            spare.make(cur.rate());
        spare.keep();
    }
    // Until one of the background attempts starts, utterances are silent at once; this one goes
    // on silently from where it is.
    void streamsNotStarting() override
    {
        const int rate = cur.rate();
        cur.endWithoutOutput();
        spare.drop();
        probe.notStarting(rate);
    }
    void streamRefused(const QString &reason) override
    {
        cur.endWithoutOutput();
        server.setState(State::NoDevice, reason);
    }

    // On PipeWire the stream that started is kept as the next utterance's.
    void streamsStarted(StreamProbe &started) override
    {
        if (server.pipeWire() && !spare.has()) {
            const int rate = started.rate();
            spare.adopt(started.release(), rate);
            spare.keep();
        }
    }
};

AudioOutput::AudioOutput(Listener &listener) : d(std::make_unique<Private>(listener))
{
    // Without libpulse there is no server to play on: every utterance is silent.
    if (!loadSoundServerLibrary(&d->missing))
        return;
    d->loop = pa_threaded_mainloop_new();
    d->server.setApi(pa_threaded_mainloop_get_api(d->loop));
    pa_threaded_mainloop_set_name(d->loop, "bolachim-audio");
    pa_threaded_mainloop_start(d->loop);
}

AudioOutput::~AudioOutput()
{
    if (!d->loop)
        return;
    {
        Locked lock(d->loop);
        d->cur.drop();
        d->server.close();
    }
    pa_threaded_mainloop_stop(d->loop);
    pa_threaded_mainloop_free(d->loop);
}

void AudioOutput::connectEarly()
{
    if (!d->loop) {
        d->server.setState(State::NoServer, d->missing);
        return;
    }
    Locked lock(d->loop);
    d->server.ensure();
}

void AudioOutput::begin(quint64 seq, int sampleRate)
{
    if (!d->loop) {
        d->server.setState(State::NoServer, d->missing);
        d->listener.audioSilent(seq);
        return;
    }
    Locked lock(d->loop);
    d->cur.begin(seq, sampleRate);
    // A server that did not answer is left to the background attempts: this utterance goes on
    // without it at once.
    if (d->server.holding()) {
        d->cur.drop();
        d->listener.audioSilent(seq);
        return;
    }
    d->server.ensure();
    if (d->cur.seq() == seq && d->server.ready())
        d->createStream();
}

void AudioOutput::write(quint64 seq, const qint16 *samples, int count)
{
    if (!d->loop)
        return;
    Locked lock(d->loop);
    if (seq != d->cur.seq() || count <= 0)
        return;
    d->cur.write(samples, count);
}

void AudioOutput::end(quint64 seq)
{
    if (!d->loop)
        return;
    Locked lock(d->loop);
    if (seq != d->cur.seq())
        return;
    d->cur.end();
}

void AudioOutput::cancel(quint64 seq)
{
    if (!d->loop)
        return;
    Locked lock(d->loop);
    if (seq == d->cur.seq())
        d->cur.drop();
}

qint64 AudioOutput::playedUs(quint64 seq) const
{
    return d->cur.playedUs(seq);
}

} // namespace speech
