// SPDX-License-Identifier: GPL-3.0-or-later
// Reading GTK's animation setting from XSETTINGS (see xsettings.h). The property is outside data:
// every length in it is checked against what is there.
#include "character/xsettings.h"

#include "character/windowsystem.h"

#include <QGuiApplication>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace speech {

namespace {

// The property's values, in the byte order its first byte gives.
class Reader
{
public:
    // Only a first byte of 1 selects big-endian; other values, and empty data, are read as
    // little-endian.
    explicit Reader(const QByteArray &data) : m_data(data), m_big(!data.isEmpty() && data[0] == 1)
    {
    }

    // The reads and skips below check nothing themselves, so call this first with the full number
    // of bytes about to be consumed, padding included.
    bool has(qsizetype bytes) const { return bytes >= 0 && m_at + bytes <= m_data.size(); }
    void skip(qsizetype bytes) { m_at += bytes; }
    quint32 card32() { return read<quint32>(); }
    quint16 card16() { return read<quint16>(); }
    quint8 card8() { return quint8(m_data[m_at++]); }
    QByteArray bytes(qsizetype n)
    {
        QByteArray b = m_data.mid(m_at, n);
        // Values are padded to a multiple of four: for n = 5 the caller gets 5 bytes, but the
        // position moves by 8.
        m_at += (n + 3) & ~qsizetype(3);
        return b;
    }

private:
    template<typename T>
    T read()
    {
        T v;
        // Copied rather than cast, since the bytes need not be aligned for T.
        memcpy(&v, m_data.constData() + m_at, sizeof v);
        m_at += sizeof v;
        return m_big ? qFromBigEndian(v) : qFromLittleEndian(v);
    }
    // A reference, so the byte array must outlive the reader.
    const QByteArray &m_data;
    const bool m_big;
    qsizetype m_at = 0;
};

// xcb allocates replies with malloc, so they are released with free.
template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the server's answer. The 1 asks only for an atom that already exists, so a name nobody
// has used gives XCB_ATOM_NONE and is not created.
xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, name.size(), name.constData()), nullptr),
            &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

std::optional<bool> reducedMotionInXSettings(const QByteArray &property)
{
    Reader r(property);
    if (!r.has(12))
        return std::nullopt;
    r.skip(8); // byte order, padding, serial
    const quint32 count = r.card32();
    // A setting takes at least 8 bytes (type, pad, name length, serial), so a count larger than
    // the data ends the loop instead of reading past it.
    for (quint32 i = 0; i < count && r.has(8); ++i) {
        const quint8 type = r.card8();
        r.skip(1);
        const quint16 nameLength = r.card16();
        if (!r.has(((nameLength + 3) & ~3) + 4))
            return std::nullopt;
        const QByteArray name = r.bytes(nameLength);
        r.skip(4); // serial of its last change
        switch (type) {
        case 0: // an integer
            if (!r.has(4))
                return std::nullopt;
            // The answer is the inverse of the setting: 0 (animations off) gives true, 1 gives
            // false.
            if (name == "Gtk/EnableAnimations")
                return r.card32() == 0;
            r.skip(4);
            break;
        case 1: { // a string
            if (!r.has(4))
                return std::nullopt;
            const quint32 length = r.card32();
            // The first test refuses a huge length before it becomes a signed qsizetype, so the
            // rounding cannot overflow.
            if (length > quint32(property.size()) || !r.has((qsizetype(length) + 3) & ~qsizetype(3)))
                return std::nullopt;
            r.bytes(length);
            break;
        }
        case 2: // a colour
            if (!r.has(8))
                return std::nullopt;
            r.skip(8);
            break;
        // The size of an unknown type's value is unknown, so the next setting cannot be located.
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<bool> reducedMotionByXSettings()
{
    if (!windowSystemIsX11())
        return std::nullopt;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return std::nullopt;
    const xcb_atom_t selection = atom(c, "_XSETTINGS_S0");
    const xcb_atom_t settings = atom(c, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || settings == XCB_ATOM_NONE)
        return std::nullopt; // no daemon has ever published settings on this display
    // The settings property sits on the window that owns the selection.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
            &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    // Settings are a few kilobytes; the cap is in 32-bit units.
    constexpr quint32 mostWords = 64 * 1024 / 4;
    XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                    c, xcb_get_property(c, 0, owner->owner, settings, settings, 0, mostWords), nullptr),
            &std::free);
    // A missing property comes back with format 0, and a window that has gone since the last
    // request gives no reply.
    if (!reply || reply->format != 8)
        return std::nullopt;
    const QByteArray data(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    // A property cut at the cap still parses up to the cut.
    return reducedMotionInXSettings(data);
}

} // namespace speech
