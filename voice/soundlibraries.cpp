// SPDX-License-Identifier: GPL-3.0-or-later
// Loading libespeak-ng and libpulse when the voice first needs them (see soundlibraries.h).
#include "voice/soundlibraries.h"

#include <dlfcn.h>

#include <initializer_list>
#include <utility>

namespace speech {

// The macro's argument is a name being defined, which cannot be parenthesised.
#define BOLACHIM_DEFINE_FUNCTION(name) \
    decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
BOLACHIM_ESPEAK_FUNCTIONS(BOLACHIM_DEFINE_FUNCTION)
BOLACHIM_PULSE_FUNCTIONS(BOLACHIM_DEFINE_FUNCTION)
#undef BOLACHIM_DEFINE_FUNCTION

namespace {

using Symbols = std::initializer_list<std::pair<const char *, void **>>;

// The library by its name with the major version of the interface these headers describe; empty
// when every function was found, else what went wrong. The library stays loaded.
QString load(const char *file, Symbols symbols)
{
    void *library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return QString::fromLocal8Bit(dlerror());
    for (const auto &[name, pointer] : symbols) {
        *pointer = dlsym(library, name);
        if (!*pointer)
            return QStringLiteral("%1 has no %2").arg(QLatin1StringView(file), QLatin1StringView(name));
    }
    return {};
}

bool answer(const QString &failure, QString *problem)
{
    if (!failure.isEmpty() && problem)
        *problem = failure;
    return failure.isEmpty();
}

#define BOLACHIM_SYMBOL(name) { #name, reinterpret_cast<void **>(&speech::name) },

} // namespace

bool loadVoiceLibrary(QString *problem)
{
    static const QString failure =
            load("libespeak-ng.so.1", { BOLACHIM_ESPEAK_FUNCTIONS(BOLACHIM_SYMBOL) });
    return answer(failure, problem);
}

bool loadSoundServerLibrary(QString *problem)
{
    static const QString failure = load("libpulse.so.0", { BOLACHIM_PULSE_FUNCTIONS(BOLACHIM_SYMBOL) });
    return answer(failure, problem);
}

} // namespace speech
