#include "nord/memory/NordProgramLocation.h"

#include <boost/crc.hpp>

#include <cstring>

bool stampProgramLocation(std::uint8_t* image, std::size_t length, int bank, int position)
{
    if (image == nullptr || length < 24 || std::memcmp(image, "CBIN", 4) != 0)
        return false;
    if (bank < 0 || bank >= 8 || position < 0 || position >= 64)
        return false;
    const bool crcTrailer = image[4] == 0;
    if (crcTrailer && length <= 27)
        return false;
    image[12] = (std::uint8_t) bank;
    image[13] = 0;
    image[14] = (std::uint8_t) position;
    image[15] = 0;
    if (crcTrailer)
    {
        // CRC-16 with polynomial 0x1021, initial value 0xFFFF, neither input nor
        // output reflected and no final XOR, over all but the last two bytes.
        boost::crc_optimal<16, 0x1021, 0xFFFF, 0, false, false> crc;
        crc.process_bytes(image, length - 2);
        const auto value = (std::uint16_t) crc.checksum();
        image[length - 2] = (std::uint8_t) value;
        image[length - 1] = (std::uint8_t)(value >> 8);
    }
    return true;
}
