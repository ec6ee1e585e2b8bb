// The text lines of a datagram (SSDP, SIP, memcached): each up to a line
// feed, without a carriage return before it, read within the datagram.
#pragma once

struct TextLine {
    const unsigned char* text;
    int length;
};

// The line that starts at the place; the place moves past its line feed.
// False at the datagram's end.
bool NextLine(const unsigned char* bytes, int length, int& at, TextLine& line);

// Whether the line begins with the text, letters matched without regard to case.
bool StartsWith(const TextLine& line, const char* text);

// The value of the first header of one of the names (a header's name, a
// colon, blanks and the value; names without regard to case) among the
// lines after the first, up to the empty line; false when there is none.
bool HeaderValue(const unsigned char* bytes, int length, const char* name, const char* short_name, TextLine& value);

// Whether a status line ("HTTP/1.1 200 OK", "SIP/2.0 404 Not Found") has,
// after its protocol's name and version, a blank, a code of three digits,
// and then a blank or the line's end.
bool HasStatusCode(const TextLine& line);
