/*
 * Turns a bank described in plain structs into the bytes of a SoundFont file, and makes a looped
 * sine bank that tests can alter. Writer appends little-endian values to a byte vector.
 * Bank::build fills one Writer per table, wraps the tables in chunks, nests those in lists and
 * puts the RIFF header on last, because a size can be written only once its body is complete.
 * Field values go out as given, so a test describes a damaged file by setting bad numbers.
 */
#include "Sf2Builder.h"

#include <cmath>
#include <cstring>

namespace sf2test
{
namespace
{
struct Writer
{
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    // Low half first, and each half low byte first: 0x11223344 goes out as 44 33 22 11.
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void id(const char* s) { out.insert(out.end(), s, s + 4); }
    // A fixed field of 20 bytes: shorter names are padded with zeros, longer ones are cut, and 20
    // characters leave no room for a terminator.
    void name(const std::string& s)
    {
        char buf[20] = {};
        std::memcpy(buf, s.data(), std::min<size_t>(20, s.size()));
        out.insert(out.end(), buf, buf + 20);
    }
    // Adds no pad byte, though RIFF aligns chunks to two bytes, so callers must pass a body of
    // even length.
    void chunk(const char* cid, const std::vector<uint8_t>& body)
    {
        id(cid);
        u32(static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    void list(const char* type, const std::vector<uint8_t>& body)
    {
        id("LIST");
        // The four bytes of the list type count as part of the list's body.
        u32(static_cast<uint32_t>(body.size() + 4));
        id(type);
        out.insert(out.end(), body.begin(), body.end());
    }
};
} // namespace

std::vector<uint8_t> Bank::build() const
{
    Writer info;
    {
        Writer ifil;
        ifil.u16(ifilMajor);
        ifil.u16(1);
        info.chunk("ifil", ifil.out);
        Writer inam;
        const char name[] = "Teste\0";
        // Five letters and one zero make six bytes, an even length.
        inam.out.assign(name, name + 6);
        info.chunk("INAM", inam.out);
    }

    Writer sdta;
    {
        Writer smpl;
        for (auto v : data)
            smpl.u16(static_cast<uint16_t>(v));
        sdta.chunk("smpl", smpl.out);
        if (withSm24)
        {
            Writer sm24;
            for (size_t i = 0; i < data.size(); ++i)
                sm24.u8(0x7F);
            // An odd number of samples gives an odd body here, so one zero evens it out.
            if (sm24.out.size() % 2)
                sm24.u8(0);
            sdta.chunk("sm24", sm24.out);
        }
    }

    Writer phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // Running totals over all presets. A record stores the totals reached before its own entries,
    // so its entries end where the next record's begin: presets with one and two zones store bags
    // 0 and 1, and the terminal record stores 3.
    uint16_t bagCount = 0, genCount = 0;
    for (const auto& p : presets)
    {
        phdr.name(p.name);
        phdr.u16(p.number);
        phdr.u16(p.bank);
        phdr.u16(bagCount);
        phdr.u32(0);
        phdr.u32(0);
        phdr.u32(0);
        for (const auto& z : p.zones)
        {
            pbag.u16(genCount);
            pbag.u16(0);
            ++bagCount;
            for (const auto& g : z.gens)
            {
                pgen.u16(g.op);
                pgen.u16(g.amount);
                ++genCount;
            }
        }
    }
    phdr.name("EOP");
    phdr.u16(0);
    phdr.u16(0);
    phdr.u16(bagCount);
    phdr.u32(0);
    phdr.u32(0);
    phdr.u32(0);
    pbag.u16(genCount);
    pbag.u16(0);
    pgen.u16(0);
    pgen.u16(0);
    for (int i = 0; i < 5; ++i)
        pmod.u16(0);

    // The instrument tables have their own indices, so both totals start again.
    bagCount = genCount = 0;
    for (const auto& in : instruments)
    {
        inst.name(in.name);
        inst.u16(bagCount);
        for (const auto& z : in.zones)
        {
            ibag.u16(genCount);
            ibag.u16(0);
            ++bagCount;
            for (const auto& g : z.gens)
            {
                igen.u16(g.op);
                igen.u16(g.amount);
                ++genCount;
            }
        }
    }
    inst.name("EOI");
    inst.u16(bagCount);
    ibag.u16(genCount);
    ibag.u16(0);
    igen.u16(0);
    igen.u16(0);
    for (int i = 0; i < 5; ++i)
        imod.u16(0);

    for (const auto& s : samples)
    {
        shdr.name(s.name);
        shdr.u32(s.start);
        shdr.u32(s.end);
        shdr.u32(s.loopStart);
        shdr.u32(s.loopEnd);
        shdr.u32(s.rate);
        shdr.u8(s.pitch);
        shdr.u8(static_cast<uint8_t>(s.correction));
        shdr.u16(0);
        shdr.u16(s.type);
    }
    shdr.name("EOS");
    // Zeros fill the terminal record to the 46 bytes of a real one; a shorter record would break
    // the table's fixed stride.
    for (int i = 0; i < 4; ++i)
        shdr.u32(0);
    shdr.u32(0);
    shdr.u8(0);
    shdr.u8(0);
    shdr.u16(0);
    shdr.u16(0);

    Writer pdta;
    pdta.chunk("phdr", phdr.out);
    pdta.chunk("pbag", pbag.out);
    if (withPmod)
        pdta.chunk("pmod", pmod.out);
    pdta.chunk("pgen", pgen.out);
    if (extraPdtaChunk)
        pdta.chunk("xtra", std::vector<uint8_t>(6, 0x55));
    pdta.chunk("inst", inst.out);
    pdta.chunk("ibag", ibag.out);
    if (withImod)
        pdta.chunk("imod", imod.out);
    pdta.chunk("igen", igen.out);
    pdta.chunk("shdr", shdr.out);

    Writer form;
    form.id("sfbk");
    if (withInfo)
        form.list("INFO", info.out);
    if (extraTopChunk)
        form.chunk("junk", std::vector<uint8_t>(10, 0x11));
    form.list("sdta", sdta.out);
    form.list("pdta", pdta.out);

    Writer riff;
    riff.id("RIFF");
    // Covers the form id and all that follows, but not the eight bytes of "RIFF" and the size
    // itself.
    riff.u32(static_cast<uint32_t>(form.out.size()));
    riff.out.insert(riff.out.end(), form.out.begin(), form.out.end());
    return riff.out;
}

Bank sineBank(double hz, uint32_t rate, int root, std::vector<Gen> extra, int loopMode)
{
    Bank b;
    // Whole periods: the loop holds `periods` cycles of exactly rate/hz samples.
    const double period = rate / hz;
    const uint32_t loopStart = 1000;
    const int periods = static_cast<int>(std::round(2000.0 / period));
    // Rounded to whole samples: 440 Hz at 44100 has a period of 100.23, so 20 cycles need 2004.5
    // samples and the loop gets 2005.
    const uint32_t loopLength = static_cast<uint32_t>(std::lround(periods * period));
    const uint32_t loopEnd = loopStart + loopLength; // first sample after the loop
    const uint32_t end = loopEnd + 2000;
    b.data.resize(end + 46);
    // The phase comes from the loop length, not from hz, so samples i and i + loopLength match and
    // the loop joins smoothly even after rounding.
    for (uint32_t i = 0; i < end; ++i)
        b.data[i] = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * i * periods / loopLength)));
    b.samples.push_back({ "sine", 0, end, loopStart, loopEnd, rate, static_cast<uint8_t>(root), 0, 1 });
    Zone z;
    z.gens = extra;
    z.gens.push_back(amount(54, loopMode));
    // The sample generator closes an instrument zone, so it has to be pushed last.
    z.gens.push_back(amount(53, 0));
    b.instruments.push_back({ "SineInst", { z } });
    b.presets.push_back({ "Sine", 0, 0, { Zone { { amount(41, 0) } } } });
    return b;
}
} // namespace sf2test
