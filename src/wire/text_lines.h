// The text lines of a datagram (SSDP, SIP, memcached): each up to a line
// feed, without a carriage return before it, read through the reader as
// parts of the text. Text carries no length of its own: a text cut short is
// a shorter whole one.
#pragma once

#include "reader.h"

// A part's bytes in place, for showing them.
struct TextBytes {
    const unsigned char* text;
    int length;
};

// The bytes of the part from its start to its end, in place; the part is not moved.
TextBytes BytesOf(const Reader& part);

// The next line of the text as a part of its own; the text moves past the
// line's feed. False at the text's end.
bool NextLine(Reader& text, Reader& line);

// Whether the part begins with the text, letters matched without regard to case.
bool StartsWith(const Reader& line, const char* text);

// Whether the part is the text, byte for byte.
bool SameText(const Reader& part, const char* text);

// The value of the first header of one of the names (a header's name, a
// colon, blanks and the value; names without regard to case) among the
// lines of the message after the first, up to the empty line; false when
// there is none. The message is read from its start and not moved.
bool HeaderValue(const Reader& message, const char* name, const char* short_name, Reader& value);

// Whether a status line ("HTTP/1.1 200 OK", "SIP/2.0 404 Not Found") has,
// after its protocol's name and version, a blank, a code of three digits,
// and then a blank or the line's end.
bool HasStatusCode(const Reader& line);
