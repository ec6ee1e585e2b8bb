// JSON text (RFC 8259) written into a room: the one writer of the JSON
// lines and of a description's items. Commas come by themselves: a member or
// an element after another gets one.
#pragma once

struct JsonText {
    char* text; // the room, zero-terminated
    int room;   // its size
    int length;
    bool overflow; // the room ran out: what did not fit is left out
};

// Starts the text anew in the room.
void JsonBegin(JsonText& json, char* room, int size);

// An object's or an array's bracket; a key before a member's value.
void JsonOpen(JsonText& json, char bracket);  // '{' or '['
void JsonClose(JsonText& json, char bracket); // '}' or ']'
void JsonKey(JsonText& json, const char* key);

// Values. A string's bytes are taken as UTF-8 that the caller has checked
// (or as ASCII); the quote, the backslash and every control character are
// escaped. A decimal is the whole part and the digits after the point.
void JsonString(JsonText& json, const char* bytes, int count);
void JsonText0(JsonText& json, const char* text); // a zero-terminated string
void JsonNumber(JsonText& json, long long value);
void JsonDecimal(JsonText& json, long long scaled, int decimals); // 1234, 3: 1.234
void JsonBool(JsonText& json, bool value);
void JsonRaw(JsonText& json, const char* text); // a value already written as JSON (a number, an object)
void JsonHex(JsonText& json, const unsigned char* bytes, int count); // lower-case hex, in quotes

// The length of the well-formed UTF-8 sequence that starts the bytes (left
// of them may be read) and its code point, or 0: overlong forms,
// surrogates, values past U+10FFFF and cut-off sequences are none.
int Utf8Sequence(const unsigned char* bytes, int left, unsigned long& point);

// Whether the bytes are well-formed UTF-8 throughout.
bool ValidUtf8(const unsigned char* bytes, int count);
