#pragma once

#include "nord/engine/formats/Stage4Bits.h"

#include <cstdint>
#include <type_traits>

// One row per bit field of a block drives both directions: the decoder reads
// every row, the store writer writes the rows whose value was edited, so the two
// cannot disagree on a position, a width or an encoding.
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord::detail
{
enum class Coding : std::uint8_t
{
    Raw,      // stored as it is
    Max,      // read as min(raw, a)
    Signed,   // two's complement of the width, read clamped to a..b
    Plus,     // stored as value - a, read as min(raw + a, b)
    Inverted, // stored as a - value, read as a - min(raw, a)
};

template <typename R>
struct Field
{
    std::int64_t (*get)(const R&);
    void (*set)(R&, std::int64_t);
    int bit, width;
    Coding coding = Coding::Raw;
    int a = 0, b = 0;
    bool written = true; // false: decoded and kept, never written back
};

template <typename R>
struct Triple
{
    NordMorphAmounts R::*member;
    int bit;
    int width = 8;
    int offset = -127;
    bool plain = false; // read without the block's offset-encoding flag (r - 127 when r != 0)
};

template <typename R, auto M>
std::int64_t getField(const R& r)
{
    return (std::int64_t) (r.*M);
}

template <typename R, auto M>
void setField(R& r, std::int64_t v)
{
    r.*M = static_cast<std::remove_reference_t<decltype(r.*M)>>(v);
}

#define TAVREL_NORD_FIELD(R, member, ...) \
    ::tavreldaw::nord::detail::Field<R> { &::tavreldaw::nord::detail::getField<R, &R::member>, &::tavreldaw::nord::detail::setField<R, &R::member>, __VA_ARGS__ }

template <typename R>
std::int64_t decodeField(const Field<R>& f, const Stage4BlockSpan& span)
{
    const std::int64_t raw = readProgramBits(span, f.bit, f.width);
    switch (f.coding)
    {
        case Coding::Raw: return raw;
        case Coding::Max: return raw < f.a ? raw : f.a;
        case Coding::Signed: return readSignedBits(span, f.bit, f.width, f.a, f.b);
        case Coding::Plus: return raw + f.a < f.b ? raw + f.a : f.b;
        case Coding::Inverted: return f.a - (raw < f.a ? raw : f.a);
    }
    return raw;
}

template <typename R>
std::uint32_t encodeField(const Field<R>& f, std::int64_t value)
{
    std::int64_t stored = value;
    if (f.coding == Coding::Plus)
        stored = value - f.a;
    else if (f.coding == Coding::Inverted)
        stored = f.a - value;
    const std::uint64_t mask = f.width >= 32 ? 0xFFFFFFFFull : ((1ull << f.width) - 1);
    return (std::uint32_t) ((std::uint64_t) stored & mask);
}

template <typename R, std::size_t N>
void decodeFields(const Field<R> (&rows)[N], const Stage4BlockSpan& span, R& record)
{
    for (const auto& f : rows)
        f.set(record, decodeField(f, span));
}

template <typename R, std::size_t N>
void decodeTriples(const Triple<R> (&rows)[N], const Stage4BlockSpan& span, bool offsetEncoded, R& record)
{
    for (const auto& t : rows)
        record.*(t.member) = t.plain ? readMorphTriple8(span, t.bit)
                                     : readMorphTriple(span, t.bit, t.width, t.offset, offsetEncoded);
}

template <typename R, std::size_t N>
void writeFields(const Field<R> (&rows)[N], Stage4BlockWriter& w, int block, const R& edited, const R& reference)
{
    for (const auto& f : rows)
    {
        const auto value = f.get(edited);
        if (f.written && value != f.get(reference))
            writeProgramBits(w, block, f.bit, f.width, encodeField(f, value));
    }
}

template <typename R, std::size_t N>
void writeTriples(const Triple<R> (&rows)[N], Stage4BlockWriter& w, int block, const R& edited, const R& reference)
{
    for (const auto& t : rows)
        writeMorphTriple(w, block, t.bit, t.width, t.offset, edited.*(t.member), reference.*(t.member));
}
} // namespace tavreldaw::nord::detail
