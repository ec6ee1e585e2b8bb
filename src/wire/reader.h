// The wire's formats that more than one service reads or builds (BER, the DNS
// message, the STUN message, the SNMP PDU, the STAMP packet, the RMCP header,
// port control, certificates, XML, text lines, time stamps, MD5), and the one
// bounded reader of a datagram's bytes, whose fetches past the end give zeros
// and mark the datagram cut. A wire reader returns values (structs, enums,
// reason texts) and writes no line: the describer in services/ puts them into
// items. It may include socket/ only, never items/ or services/.
#pragma once

#include <cstdint>

// What all the parts of one datagram share: its bytes and where it was first
// read past (-1: never).
struct WireBytes {
    const unsigned char* bytes;
    int length;
    int cut_at;
};

inline WireBytes WireBytesOf(const unsigned char* bytes, int length)
{
    return WireBytes{bytes, length < 0 ? 0 : length, -1};
}

// A part of a datagram (the whole of it, or a part inside another part),
// read from its start with checked fetches. A fetch or a part that runs
// past the end of the part it is taken from gives zeros (an empty part) and
// marks the whole datagram as cut at the first byte that was missing, once;
// the mark is sticky, so a describer reads on without checking a length by
// hand, and whoever made the datagram's reader turns a cut datagram into a
// malformed one. No read ever leaves the part: a part cannot reach past its
// parent.
class Reader {
  public:
    // The whole datagram. It must outlive every part taken from it.
    explicit Reader(WireBytes& datagram) : whole_(&datagram), start_(0), end_(datagram.length), at_(0) {}

    int Size() const { return end_ - start_; }  // the part's bytes
    int Offset() const { return at_ - start_; } // how far the part has been read
    int Left() const { return end_ - at_; }     // what is left of it
    bool AtEnd() const { return at_ >= end_; }
    int Place() const { return at_; } // the place in the whole datagram
    bool Cut() const { return whole_->cut_at >= 0; }
    int CutAt() const { return whole_->cut_at; } // the first byte past the datagram's end that was asked for

    // Marks the datagram as cut at the place, where nothing marked it before.
    void MarkCut(int place) const;

    // Big-endian (network order) fetches; 0 past the end.
    unsigned U8() { return static_cast<unsigned>(Fetch(1, false)); }
    unsigned U16() { return static_cast<unsigned>(Fetch(2, false)); }
    unsigned long U24() { return static_cast<unsigned long>(Fetch(3, false)); }
    unsigned long U32() { return static_cast<unsigned long>(Fetch(4, false)); }
    unsigned long long U48() { return Fetch(6, false); }
    unsigned long long U64() { return Fetch(8, false); }
    // Little-endian fetches.
    unsigned Le16() { return static_cast<unsigned>(Fetch(2, true)); }
    unsigned long Le24() { return static_cast<unsigned long>(Fetch(3, true)); }
    unsigned long Le32() { return static_cast<unsigned long>(Fetch(4, true)); }
    unsigned long long Le48() { return Fetch(6, true); }
    unsigned long long Le64() { return Fetch(8, true); }

    // The byte at the offset from the part's start, without moving (0 past the end, marked cut).
    unsigned Peek(int offset) const;
    // Whether the part holds count more bytes: asks, never marks.
    bool Holds(int count) const { return count >= 0 && count <= Left(); }

    // Steps over count bytes (to the end, marked cut, where fewer are left).
    void Skip(int count) { Take(count); }
    // The next count bytes, in place: a pointer to them, or where fewer are
    // left, nullptr (the datagram marked cut and the part read to its end).
    const unsigned char* Take(int count);
    // Copies the next count bytes (zeros where they are not all there).
    void Copy(unsigned char* to, int count);
    // The rest of the part, in place (its length in Left() before the call).
    const unsigned char* Rest() { return Take(Left()); }

    // The next count bytes as a part of their own, stepped over; where fewer
    // are left, the part holds what there is and the datagram is marked cut.
    Reader Part(int count);
    // The part's bytes from the offset to its end, or the given count of
    // them, as a part of their own, without moving: bounded by this part.
    Reader At(int offset, int count = -1) const;
    // Moves to the offset from the part's start (to its end, marked cut, past it).
    void Seek(int offset);
    // The whole datagram again, as a part read from its start (for a pointer
    // that counts from the message's first byte, such as DNS compression).
    Reader Whole() const
    {
        Reader whole = *this;
        whole.start_ = whole.at_ = 0;
        whole.end_ = whole_->length;
        return whole;
    }

  private:
    unsigned long long Fetch(int count, bool little);

    WireBytes* whole_;
    int start_, end_, at_; // places in the whole datagram
};

// A request's numbers, written into its room (the builders' side, which
// writes no outside bytes).
inline void Write16(unsigned char* bytes, unsigned value)
{
    bytes[0] = static_cast<unsigned char>(value >> 8);
    bytes[1] = static_cast<unsigned char>(value);
}
inline void Write32(unsigned char* bytes, unsigned long value)
{
    Write16(bytes, static_cast<unsigned>(value >> 16 & 0xFFFF));
    Write16(bytes + 2, static_cast<unsigned>(value & 0xFFFF));
}
