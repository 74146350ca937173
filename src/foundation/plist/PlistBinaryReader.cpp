// Binary property lists ("bplist00"): an object table, an offset table and a
// 32-byte trailer, all numbers big-endian.
//
// Every byte range is checked against the table it comes from before it is
// read, and every reference against the offset table, so malformed input ends
// in Plist::Error, never in a read outside the buffer. An object that refers
// back to one of the objects that contain it is a cycle and is rejected, and
// nesting is limited, so no input recurses without bound. Objects shared by
// several containers (a DAG, common in real files) are fine.
#include "foundation/plist/PlistReaders.h"
#include "foundation/QVCString.h"

#include <cmath>
#include <cstring>

namespace qv::Plist::detail {
namespace {

constexpr size_t kTrailerSize = 32;
// Seconds from 1970-01-01 to 2001-01-01, the binary format's date origin.
constexpr double kAppleEpochOffset = 978307200.0;

// A view of one table of the data.
struct Table {
    // Borrowed from the caller's buffer and not freed here, so that buffer must outlive the table.
    const unsigned char* bytes = nullptr;
    size_t size = 0;

    // The `length` bytes at `offset`; throws when they run past the end.
    const unsigned char* getRange(uint64_t offset, uint64_t length) const
    {
        // Comparing against what is left after `offset` avoids adding two untrusted numbers, whose
        // sum could wrap past zero and look small. With size 100, offset 90 and length 20, 20 is
        // more than the 10 left and it throws. An offset equal to the size passes with length 0,
        // as an empty item at the very end needs.
        if (offset > size || length > size - offset)
            throw Error("Out of bounds getRange");
        return bytes + offset;
    }
};

// Works on the values of the bytes, so the host's own byte order plays no part: 0x01 0x02 gives 1
// * 256 + 2 = 258. The caller must have checked the range first.
uint64_t readBigEndian(const unsigned char* bytes, uint64_t length)
{
    uint64_t value = 0;
    for (uint64_t i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}


// `count` big-endian UTF-16 code units to UTF-8; an unpaired surrogate
// becomes U+FFFD so the string stays valid UTF-8.
std::string utf16BEToUTF8(const unsigned char* units, uint64_t count)
{
    std::string out;
    // A lower bound only: a unit gives at least one byte, and many give two or three.
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t unit = (uint32_t(units[2 * i]) << 8) | units[2 * i + 1];
        // The test of i + 1 keeps a high surrogate in the last place from reading beyond the
        // units. A pair such as D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            const uint32_t next = (uint32_t(units[2 * i + 2]) << 8) | units[2 * i + 3];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                qv_appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without its partner also arrives here. The unit after it has not been
        // consumed, so it is decoded by itself on the next turn.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = 0xFFFD;
        qv_appendUTF8(out, unit);
    }
    return out;
}

// The constructor cuts the buffer into an object table and an offset table, then readRoot descends
// from object 0. readObject turns a reference into a position and guards the recursion;
// readObjectAt decodes the bytes there and calls readObject again for the members of containers.
class BinaryReader {
public:
    BinaryReader(const unsigned char* data, size_t size)
    {
        // Must come before `size - kTrailerSize`, which is unsigned and would wrap for shorter
        // input.
        if (size < kTrailerSize)
            throw Error("Plist: binary data shorter than its trailer");
        const Table whole{data, size};
        const unsigned char* trailer = whole.getRange(size - kTrailerSize, kTrailerSize);
        m_offsetSize = trailer[6];
        m_referenceSize = trailer[7];
        // A zero offset size would divide by zero below. A zero reference size would let any item
        // count through the range check, leaving the container loops without a bound.
        if (m_offsetSize == 0 || m_referenceSize == 0)
            throw Error("Plist: binary trailer has a zero offset or reference size");
        const uint64_t tablePosition = readBigEndian(trailer + 24, 8);
        const size_t trailerStart = size - kTrailerSize;
        // Keeps the subtraction that sizes the offset table from wrapping.
        if (tablePosition > trailerStart)
            throw Error("Plist: binary offset table starts beyond the data");
        // Starts at byte 0, signature included, because stored offsets count from the start of the
        // data.
        m_objects = Table{data, static_cast<size_t>(tablePosition)};
        m_offsets = Table{data + tablePosition, trailerStart - static_cast<size_t>(tablePosition)};
        // Derived from the bytes present, so every reference below it has a complete entry.
        // Division drops a partial entry at the end: 10 bytes of 4-byte entries hold 2 objects.
        m_objectCount = m_offsets.size / m_offsetSize;
        m_inProgress.assign(m_objectCount, false);
    }

    Object readRoot()
    {
        // With an empty offset table even reference 0 is out of range, so this throws.
        return readObject(0, 0);
    }

private:
    uint32_t offsetOf(uint64_t reference) const
    {
        if (reference >= m_objectCount)
            throw Error("Plist: binary object reference out of range");
        // The check above also keeps the product from overflowing, since it stays within the
        // table's size. Reference 5 with 2-byte entries reads bytes 10 and 11.
        const unsigned char* entry =
            m_offsets.getRange(reference * m_offsetSize, m_offsetSize);
        return static_cast<uint32_t>(readBigEndian(entry, m_offsetSize));
    }

    uint64_t referenceAt(uint64_t position) const
    {
        return static_cast<uint32_t>(
            readBigEndian(m_objects.getRange(position, m_referenceSize), m_referenceSize));
    }

    Object readObject(uint64_t reference, int depth)
    {
        if (depth > kMaxNestingDepth)
            throw Error("Plist: binary objects nested too deeply");
        // Validates `reference` as well, so it has to run before m_inProgress is indexed with it.
        const uint32_t position = offsetOf(reference);
        if (position >= m_objects.size)
            throw Error("Plist: binary object offset out of range");
        if (m_inProgress[reference])
            throw Error("Plist: binary object reference cycle");
        // The flag is set only while the object is being read, so it marks the path from the root
        // to here. Clearing it afterwards lets another container refer to the same object, which
        // is then decoded again. When readObjectAt throws the flag stays set, which does no harm
        // because readBinary drops the reader.
        m_inProgress[reference] = true;
        Object value = readObjectAt(position, depth);
        m_inProgress[reference] = false;
        return value;
    }

    // Count and header length of a data, string, array or dictionary object.
    void readCount(uint64_t position, unsigned char marker, uint64_t& count, uint64_t& header) const
    {
        // A low nibble below 15 is the count itself. 15 means that an integer object with the
        // count follows: 0x5F 0x10 0x14 is a string with a one-byte count, so count is 20 and
        // header is 2 + 1 = 3.
        const unsigned nibble = marker & 0x0F;
        if (nibble < 15) {
            count = nibble;
            header = 1;
            return;
        }
        const unsigned char countMarker = *m_objects.getRange(position + 1, 1);
        if ((countMarker & 0xF0) != 0x10)
            throw Error("Plist: binary object count is not an integer");
        const uint64_t length = uint64_t(1) << (countMarker & 0x0F);
        const unsigned char* bytes = m_objects.getRange(position + 2, length);
        count = readBigEndian(bytes + (length > 8 ? length - 8 : 0), length > 8 ? 8 : length);
        header = 2 + length;
    }

    // Bytes of `count` items of `itemSize` bytes after the header, checked.
    const unsigned char* itemRange(uint64_t start, uint64_t count, uint64_t itemSize) const
    {
        // Without this a huge count could wrap to a small product and pass the range check: 2^63
        // items of 2 bytes would come out as 0 bytes.
        if (itemSize != 0 && count > UINT64_MAX / itemSize)
            throw Error("Out of bounds getRange");
        return m_objects.getRange(start, count * itemSize);
    }

    // The marker's high nibble selects the type, and the low nibble holds a size exponent, a count
    // or, for type 0, the value. `depth` is that of this object; members are read at depth + 1.
    Object readObjectAt(uint64_t position, int depth)
    {
        const unsigned char marker = *m_objects.getRange(position, 1);
        const unsigned nibble = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08)
                return Object(false);
            if (marker == 0x09)
                return Object(true);
            if (marker == 0x00)
                throw Error("Plist: null byte encountered, unsure how to parse");
            if (marker == 0x0F)
                throw Error("Plist: fill byte encountered, unsure how to parse");
            throw Error(std::string("Plist: unknown header ") + static_cast<char>(marker));
        case 0x1: {
            // The nibble is a power of two: 0x11 is followed by 2 bytes, 0x13 by 8. Shorter
            // integers are not sign-extended, so 0x10 0xFF reads as 255.
            const uint64_t length = uint64_t(1) << nibble;
            const unsigned char* bytes = m_objects.getRange(position + 1, length);
            // The low 64 bits are the value.
            const uint64_t kept = length > 8 ? 8 : length;
            return Object(static_cast<Integer>(readBigEndian(bytes + (length - kept), kept)));
        }
        case 0x2: {
            const uint64_t length = uint64_t(1) << nibble;
            const unsigned char* bytes = m_objects.getRange(position + 1, length);
            if (length == 8) {
                const uint64_t bits = readBigEndian(bytes, 8);
                double value;
                // Copies the bit pattern; a cast of `bits` would convert its numeric value
                // instead.
                std::memcpy(&value, &bits, sizeof value);
                return Object(value);
            }
            if (length == 4) {
                const uint32_t bits = static_cast<uint32_t>(readBigEndian(bytes, 4));
                float value;
                std::memcpy(&value, &bits, sizeof value);
                return Object(static_cast<double>(value));
            }
            throw Error("Plist: binary real of unsupported size");
        }
        case 0x3: {
            const uint64_t bits = readBigEndian(m_objects.getRange(position + 1, 8), 8);
            double since2001;
            std::memcpy(&since2001, &bits, sizeof since2001);
            // The epoch shift comes before truncation, so the fraction is cut toward zero as
            // counted from 1970: a stored 0.5 becomes 978307200.
            const double seconds = std::trunc(since2001 + kAppleEpochOffset);
            // Anything outside int64 (or NaN) can't be a date.
            if (!(seconds >= -9.2233720368547748e18 && seconds < 9.2233720368547748e18))
                throw Error("Plist: binary date out of range");
            // The range test makes this cast defined. NaN fails both comparisons and is therefore
            // caught by the negation, and the upper bound is exclusive because 2^63 itself does
            // not fit.
            return Object(Date(static_cast<int64_t>(seconds)));
        }
        case 0x4: {
            uint64_t count, header;
            readCount(position, marker, count, header);
            const unsigned char* bytes = itemRange(position + header, count, 1);
            return Object(Data(bytes, bytes + count));
        }
        case 0x5: {
            uint64_t count, header;
            readCount(position, marker, count, header);
            const unsigned char* bytes = itemRange(position + header, count, 1);
            return Object(String(reinterpret_cast<const char*>(bytes), count));
        }
        case 0x6: {
            uint64_t count, header;
            readCount(position, marker, count, header);
            // The count is in UTF-16 units, not bytes: marker 0x63 takes 3 units, 6 bytes.
            const unsigned char* units = itemRange(position + header, count, 2);
            return Object(utf16BEToUTF8(units, count));
        }
        case 0xA: {
            uint64_t count, header;
            readCount(position, marker, count, header);
            // Called for its check alone. Each reference takes at least one byte, so a count that
            // passes is no larger than the object table, which bounds the reserve below.
            itemRange(position + header, count, m_referenceSize);
            Array array;
            array.reserve(count);
            for (uint64_t i = 0; i < count; ++i) {
                const uint64_t reference = referenceAt(position + header + i * m_referenceSize);
                array.push_back(readObject(reference, depth + 1));
            }
            return Object(std::move(array));
        }
        case 0xD: {
            uint64_t count, header;
            readCount(position, marker, count, header);
            // Guards the doubling in the next call; itemRange could not notice a product that had
            // already wrapped.
            if (count > UINT64_MAX / 2)
                throw Error("Out of bounds getRange");
            itemRange(position + header, 2 * count, m_referenceSize);
            // All key references come first, then all values in the same order. With position 100,
            // header 1, three entries and 1-byte references, keys are at 101 to 103 and values at
            // 104 to 106.
            const uint64_t valuesStart = position + header + count * m_referenceSize;
            Dictionary dictionary;
            for (uint64_t i = 0; i < count; ++i) {
                Object key = readObject(referenceAt(position + header + i * m_referenceSize),
                                        depth + 1);
                // Types 0x5 and 0x6 both produce a String, so either encoding can serve as a key.
                String* keyText = obj_cast<String>(&key);
                if (!keyText)
                    throw Error("Error parsing dictionary.  Key can't be parsed as a string");
                Object value = readObject(referenceAt(valuesStart + i * m_referenceSize), depth + 1);
                // When a key occurs twice, the later value replaces the earlier one.
                dictionary[std::move(*keyText)] = std::move(value);
            }
            return Object(std::move(dictionary));
        }
        default:
            throw Error("This type is not supported");
        }
    }

    Table m_objects;
    Table m_offsets;
    uint64_t m_offsetSize = 0;
    uint64_t m_referenceSize = 0;
    uint64_t m_objectCount = 0;
    // One flag per object, indexed by reference; see readObject.
    std::vector<bool> m_inProgress;
};

} // namespace

Object readBinary(const char* data, size_t size)
{
    // Unsigned bytes matter here: with a signed char, bytes from 0x80 up would be sign-extended
    // and spoil the numbers and markers.
    BinaryReader reader(reinterpret_cast<const unsigned char*>(data), size);
    return reader.readRoot();
}

} // namespace qv::Plist::detail
