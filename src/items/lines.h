// The lines of a description, which every describer writes with: each item
// stated once, by its JSON key and its value, into the line, into the
// description's JSON object and, where a sweep asks, into its one-line
// summary; the escaping of every text that comes from a datagram; and the JSON
// writer itself. It knows no protocol. It may include socket/ only, never
// wire/.
#pragma once

#include <cstddef>

#include "json.h"


// Whether a reply answers the last request sent, as its identifier says.
enum Match { MatchNone, MatchThis, MatchOther };

// Room for the description of one datagram. Every line is bounded (at most
// 50 items, each of a bounded length), so the room is never exceeded.
const int DescriptionSize = 262144;
const int FollowUpSize = 640;                 // a datagram that a reply calls for (DTLS's ClientHello with its cookie)
const int MaxListedItems = 50;                // records, variables, lines: the rest counted
const int JsonRoomSize = 2 * DescriptionSize; // the items as JSON: keys, and each backslash twice
const int MaxSummaryKeys = 4;                 // the items that a service's one-line summary names
const int SummaryPieceSize = 72;              // an item's text in the summary, longer ones cut at a word with "..."
const int SummarySize = 384;                  // the summary: the title, the verdict (63) and the items, each cut

// The keys of the items that make a service's one-line summary, in no
// particular order (the summary keeps the order they are written in); a
// key may name a list or an object, whose first line of text is then the
// item. Unused places are nullptr.
struct SummaryKeys {
    const char* key[MaxSummaryKeys];
};

// An item copied into the summary: where its text stands in the summary, and
// whether it was cut short ("..." after it).
struct SummaryPiece {
    int at, length;
    bool cut;
};

// The lines that describe a datagram, each beginning with "Korrapin: " and
// ending with "\n"; the same items as the members of a JSON object, where
// asked for; the service's verdict; and a datagram to send back to the
// reply's sender, if the protocol calls for one.
struct Description {
    char text[DescriptionSize];
    int length;
    int items;       // items started so far, listed or not
    bool overflow;   // the room ran out (never, but the fuzz target checks)
    bool json_asked; // the items are written as JSON too
    JsonText json;   // ... here: one object, the description's items
    char json_room[JsonRoomSize];
    int value_start;       // where in text the value of an item being written began
    bool not_reply;        // the datagram is no reply of the service's (the reason is in the line)
    const char* reason;    // ... that line's reason, in text
    int match;             // whether it answers the last request: MatchThis, MatchOther or MatchNone (can't tell)
    const char* fault;     // the service's own failure, by name ("NXDOMAIN"), or nullptr
    const char* verdict;   // the reply's status in the service's words ("NOERROR", "NXDOMAIN"), or nullptr
    char verdict_text[64]; // ... kept here
    bool offset_known;     // the reply gives the clock's offset (NTP) ...
    long long offset;      // ... in microseconds
    const char* title;     // the service's name in the lines ("DNS")
    const char* article;   // "a" or "an", as the name is read aloud
    unsigned char follow_up[FollowUpSize];
    int follow_up_length;       // 0: nothing to send back
    const char* follow_up_line; // what the follow-up is, for the line that says it was sent
    int follow_up_port;         // where it goes: a port of the reply's sender, or 0: the port it came from
    bool follow_up_answered;    // it is a request of its own, whose answer the wait goes on for
    bool awaits_more;           // the reply is a part of an answer whose other parts the wait goes on for
                                // (NTP's fragments)
    // The one-line summary, where asked for (it costs nothing otherwise): the
    // title, the verdict and the items that the keys name, each the first
    // time its key comes, as its line shows it; for a datagram that is no
    // reply, the line that says why. Whole after EndDescription.
    bool summary_asked;
    const SummaryKeys* summary_keys; // ... the service's, set before the description starts
    char summary[SummarySize];
    int summary_length;
    SummaryPiece pieces[MaxSummaryKeys + 1]; // ... the verdict and the items as they stand in summary
    int piece_count;
    // ... while the items are written: the texts taken, their keys' places
    // seen, and the list or object of a key whose text is being taken
    char taken[MaxSummaryKeys * (SummaryPieceSize + 4)];
    int taken_length;
    SummaryPiece taken_pieces[MaxSummaryKeys];
    int taken_count;
    unsigned keys_seen;
    int depth, capture_depth, capture_start, capture_key; // capture_key -1: none
    int not_reply_line; // where the line of a datagram that is no reply begins in text
};

// A description begun (cleared, its JSON object opened where asked) for
// the title, and ended.
void StartDescription(Description& out, const char* title, const char* article);
void EndDescription(Description& out);


// Copies the item's text (text[start] to the end) into the summary when its
// key is one of the summary's and has not come yet: for the item printers,
// which call it only where the summary is asked for.
void SummaryItem(Description& out, const char* key, int start);

// Appends text, as printf formats it.
void Put(Description& out, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Appends the fixed text before a value (before_count bytes), the value
// (count bytes) and the fixed text after it, whole or, out of room, not at
// all. Written where it is called: for a literal format the two fixed
// texts' copies are a few moves.
inline void PutPieces(Description& out, const char* before, int before_count, const char* value, int count,
                      const char* after, int after_count)
{
    if (before_count + count + after_count > DescriptionSize - 1 - out.length) {
        out.overflow = true;
        return;
    }
    char* text = out.text + out.length;
    __builtin_memcpy(text, before, static_cast<size_t>(before_count));
    __builtin_memcpy(text + before_count, value, static_cast<size_t>(count));
    __builtin_memcpy(text + before_count + count, after, static_cast<size_t>(after_count));
    out.length += before_count + count + after_count;
    out.text[out.length] = '\0';
}

// Appends the text as it is, as Put(out, "%s", text) does, without a format.
inline void Append(Description& out, const char* text)
{
    PutPieces(out, text, static_cast<int>(__builtin_strlen(text)), "", 0, "", 0);
}

// The decimal digits of the number ('-' first where it is negative),
// ending before digits_end (24 bytes are room enough); their count.
int WriteDecimal(long long number, char* digits_end);

// An item's JSON member (with no key, an element of the list that is open).
void ItemJson(Description& out, const char* key, long long value);
void ItemJson(Description& out, const char* key, const char* value);

// The shape of an item's format: the place of its first and last '%' (the
// length where there is none) and its length, found where the item is
// written, so that for a literal format the compiler finds them and
// writing an item reads no byte of the format but its conversion's.
struct Shape {
    const char* format;
    int conversion, last, length;
};
inline Shape ShapeOf(const char* format)
{
    const char* first = __builtin_strchr(format, '%');
    const char* last = __builtin_strrchr(format, '%');
    int length = static_cast<int>(__builtin_strlen(format));
    return {format, first != nullptr ? static_cast<int>(first - format) : length,
            last != nullptr ? static_cast<int>(last - format) : length, length};
}

// Appends the bytes with every byte outside printable ASCII as \xHH and a
// backslash as "\\", so that no datagram can end a line, drive a terminal or
// fake an escape.
void PutEscaped(Description& out, const unsigned char* bytes, int count);

// Writes the text escaped as PutEscaped does, at most 200 bytes of it and
// "..." after when it is longer, into line (room bytes, zero-terminated);
// returns the length written. For request lines, which show the user's text.
int WriteEscapedText(char* line, int room, const char* bytes, int count);

// Ends the line.
void EndLine(Description& out);

// Starts the reply's first line: "Korrapin: DNS reply to this request: ",
// "... to another request: " or "DNS reply: ".
void StartReplyLine(Description& out, Match match);

// The whole line that says the datagram is not the service's reply, and why.
void NotAReply(Description& out, const char* reason, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Starts an item's line ("Korrapin: "), or counts the item without a line
// once MaxListedItems are listed; whether to write it.
bool StartItem(Description& out);

// After the items: the line that says how many more there were, if any.
void EndItems(Description& out, const char* what);

// A line of its own ("Korrapin: " and the text, as printf formats it).
void PutLine(Description& out, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Items: each is stated once, by a name (its JSON key) and its value, and
// written both into the line (as the format shows it) and, where JSON is
// asked for, as a member of the description's object (with no name, an
// element of the list that is open).
// A number; the format has one conversion of a long long ("stratum %lld", "ID 0x%04llx").
void ItemShaped(Description& out, const char* key, long long value, const Shape& format);
inline void Item(Description& out, const char* key, long long value, const char* format)
{
    Shape shape = ShapeOf(format);
    const char* at = format + shape.conversion;
    if (shape.conversion == shape.last && shape.conversion < shape.length && at[1] == 'l' && at[2] == 'l' &&
        at[3] == 'd') {
        char digits[24];
        int count = WriteDecimal(value, digits + sizeof digits);
        int start = out.length;
        PutPieces(out, format, shape.conversion, digits + sizeof digits - count, count, at + 4,
                  shape.length - shape.conversion - 4);
        if (out.json_asked)
            ItemJson(out, key, value);
        if (out.summary_asked)
            SummaryItem(out, key, start);
    } else {
        ItemShaped(out, key, value, shape);
    }
}
// A decimal number of the scaled value (1234 with 3 decimals: 1.234); the format has one "%s".
void ItemDecimalShaped(Description& out, const char* key, long long scaled, int decimals, const Shape& format);
inline void ItemDecimal(Description& out, const char* key, long long scaled, int decimals, const char* format)
{
    ItemDecimalShaped(out, key, scaled, decimals, ShapeOf(format));
}
// A text; the format has one "%s" (the value is ASCII, escaped where it came from a datagram).
void ItemTextShaped(Description& out, const char* key, const char* value, const Shape& format);
// Writes a format of one "%s" with the text as Put would, the fixed texts
// copied as they are; false, having written nothing, for a format of any
// other form.
inline bool PutText(Description& out, const char* format, const char* value)
{
    Shape shape = ShapeOf(format);
    const char* at = format + shape.conversion;
    if (shape.conversion != shape.last || shape.conversion == shape.length || at[1] != 's')
        return false;
    PutPieces(out, format, shape.conversion, value, static_cast<int>(__builtin_strlen(value)), at + 2,
              shape.length - shape.conversion - 2);
    return true;
}
inline void ItemText(Description& out, const char* key, const char* value, const char* format = "%s")
{
    int start = out.length;
    if (!PutText(out, format, value)) {
        ItemTextShaped(out, key, value, ShapeOf(format));
        return;
    }
    if (out.json_asked)
        ItemJson(out, key, value);
    if (out.summary_asked)
        SummaryItem(out, key, start);
}

// Bytes from a datagram, escaped as PutEscaped does, in the line and the JSON alike.
void ItemEscaped(Description& out, const char* key, const unsigned char* bytes, int count);
// Bytes from a datagram in quotes after the text ("Host Name" gets
// ' "korrapin"'), escaped as ItemEscaped does.
void ItemQuoted(Description& out, const char* key, const unsigned char* bytes, int count, const char* before = " ");
// A truth; the text goes into the line only when it is true.
void ItemFlag(Description& out, const char* key, bool value, const char* text);
// A text written by Put calls between the two: StartValue marks its start,
// EndValue makes what was written since the value of the key.
void StartValue(Description& out);
void EndValue(Description& out, const char* key);
// ... or, for a value written as "TYPE: VALUE", the two parts as two items
// (the value left out where the text has no ": ").
void EndTypedValue(Description& out, const char* type_key, const char* value_key);
// A JSON array of the key, and an object in it: the structure of the JSON,
// which the lines do not show.
void OpenList(Description& out, const char* key);
void CloseList(Description& out);
void OpenEntry(Description& out);
void OpenObject(Description& out, const char* key); // an object as the key's value
void CloseEntry(Description& out);
// The place that the items have reached, and the way back to it: the items
// written since are taken back from the lines and the JSON alike.
struct ItemsMark {
    int text, json;
    int taken_length, taken_count, capture_key; // the summary's
    unsigned keys_seen;
};
ItemsMark MarkItems(const Description& out);
void ForgetItems(Description& out, const ItemsMark& mark);

// Appends the bytes in upper-case hex, a space between each two ("0A FF").
void PutHexBytes(const unsigned char* bytes, int count, Description& out);

// A count of seconds in words after it: " (1 days, 2:03:04)".
void PutDuration(Description& out, unsigned long long seconds);

// The reply's status in the service's words (copied, at most 63 bytes), and
// whether it is the service's failure.
void Verdict(Description& out, const char* name, bool fault);

// A table of numbers' names (a protocol's codes), and a number's name in
// it, or nullptr.
struct NumberName {
    unsigned long number;
    const char* name;
};
const char* NameOf(const NumberName* names, int count, unsigned long number);
template <int Count>
const char* NameOf(const NumberName (&names)[Count], unsigned long number)
{
    return NameOf(names, Count, number);
}
