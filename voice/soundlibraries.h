// SPDX-License-Identifier: GPL-3.0-or-later
// libespeak-ng and libpulse, loaded when the voice thread first needs them rather than with the
// program. Linked in, the two and the libraries they bring (ALSA, libsndfile and its codecs,
// libsystemd; eighteen in all) are mapped, relocated and initialised before main() runs: about
// 3 ms of every start, spent before the first window can be built. Loaded here, that happens on
// the voice thread after the first window is on the screen.
//
// The functions the voice and the audio output call are pointers of this namespace with the
// libraries' own names and types, so code inside namespace speech calls them as it would the
// libraries' functions. Each Load function may be called from any thread, any number of times;
// the library is loaded once and never unloaded.
#pragma once

#include <QString>

#include <espeak-ng/speak_lib.h>
#include <pulse/pulseaudio.h>

#define BOLACHIM_ESPEAK_FUNCTIONS(F) \
    F(espeak_GetCurrentVoice)        \
    F(espeak_Info)                   \
    F(espeak_Initialize)             \
    F(espeak_SetParameter)           \
    F(espeak_SetSynthCallback)       \
    F(espeak_SetVoiceByProperties)   \
    F(espeak_Synth)                  \
    F(espeak_TextToPhonemes)

#define BOLACHIM_PULSE_FUNCTIONS(F)  \
    F(pa_context_connect)            \
    F(pa_context_disconnect)         \
    F(pa_context_errno)              \
    F(pa_context_get_server)         \
    F(pa_context_get_server_info)    \
    F(pa_context_get_state)          \
    F(pa_context_new_with_proplist)  \
    F(pa_context_rttime_new)         \
    F(pa_context_rttime_restart)     \
    F(pa_context_set_state_callback) \
    F(pa_context_unref)              \
    F(pa_mainloop_api_once)          \
    F(pa_operation_cancel)           \
    F(pa_operation_unref)            \
    F(pa_proplist_free)              \
    F(pa_proplist_new)               \
    F(pa_proplist_sets)              \
    F(pa_rtclock_now)                \
    F(pa_stream_connect_playback)    \
    F(pa_stream_cork)                \
    F(pa_stream_disconnect)          \
    F(pa_stream_drain)               \
    F(pa_stream_get_state)           \
    F(pa_stream_get_time)            \
    F(pa_stream_get_timing_info)     \
    F(pa_stream_is_suspended)        \
    F(pa_stream_new)                 \
    F(pa_stream_set_state_callback)  \
    F(pa_stream_set_write_callback)  \
    F(pa_stream_unref)               \
    F(pa_stream_update_timing_info)  \
    F(pa_stream_writable_size)       \
    F(pa_stream_write)               \
    F(pa_strerror)                   \
    F(pa_threaded_mainloop_free)     \
    F(pa_threaded_mainloop_get_api)  \
    F(pa_threaded_mainloop_lock)     \
    F(pa_threaded_mainloop_new)      \
    F(pa_threaded_mainloop_set_name) \
    F(pa_threaded_mainloop_start)    \
    F(pa_threaded_mainloop_stop)     \
    F(pa_threaded_mainloop_unlock)   \
    F(pa_usec_to_bytes)

namespace speech {

// The macro's argument is a name being declared, which cannot be parenthesised.
#define BOLACHIM_DECLARE_FUNCTION(name) \
    extern decltype(&::name) name; // NOLINT(bugprone-macro-parentheses)
BOLACHIM_ESPEAK_FUNCTIONS(BOLACHIM_DECLARE_FUNCTION)
BOLACHIM_PULSE_FUNCTIONS(BOLACHIM_DECLARE_FUNCTION)
#undef BOLACHIM_DECLARE_FUNCTION

// Loads libespeak-ng; false, with what went wrong in `problem`, when it cannot be loaded.
bool loadVoiceLibrary(QString *problem = nullptr);
// Loads libpulse; false, with what went wrong in `problem`, when it cannot be loaded.
bool loadSoundServerLibrary(QString *problem = nullptr);

} // namespace speech
