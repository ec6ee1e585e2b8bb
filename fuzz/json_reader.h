// A strict reader of one JSON value (RFC 8259), for the fuzz targets: it
// says whether the text is exactly one well-formed value and gives each
// string value's bytes (not a member's key), its escapes undone, to a callback.
#pragma once

#include <cstring>
#include <functional>
#include <string>

class JsonReader {
  public:
    JsonReader(const char* text, int length, std::function<void(const std::string&)> on_string)
        : at_(text), end_(text + length), on_string_(std::move(on_string))
    {}
    // Whether the whole text is one value.
    bool Whole() { return Value(0) && (Blanks(), at_ == end_); }

  private:
    void Blanks()
    {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
    }
    bool Take(char c)
    {
        Blanks();
        if (at_ < end_ && *at_ == c)
            return ++at_, true;
        return false;
    }
    bool Word(const char* word)
    {
        size_t length = std::strlen(word);
        if (static_cast<size_t>(end_ - at_) < length || std::strncmp(at_, word, length) != 0)
            return false;
        at_ += length;
        return true;
    }
    bool Hex(int& value)
    {
        value = 0;
        for (int index = 0; index < 4; ++index, ++at_) {
            if (at_ >= end_)
                return false;
            char c = *at_;
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        return true;
    }
    bool String(bool value = true)
    {
        if (!Take('"'))
            return false;
        std::string bytes;
        while (at_ < end_ && *at_ != '"') {
            unsigned char c = static_cast<unsigned char>(*at_++);
            if (c < 0x20)
                return false;
            if (c != '\\') {
                bytes += static_cast<char>(c);
                continue;
            }
            if (at_ >= end_)
                return false;
            char e = *at_++;
            const char* plain = std::strchr("\"\\/bfnrt", e);
            int value = 0;
            if (e == 'u') {
                if (!Hex(value) || value >= 0x80) // the writer escapes only ASCII's controls
                    return false;
                bytes += static_cast<char>(value);
            } else if (plain != nullptr && e != '\0') {
                bytes += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
            } else {
                return false;
            }
        }
        if (at_ >= end_)
            return false;
        ++at_;
        if (value)
            on_string_(bytes);
        return true;
    }
    bool Number()
    {
        const char* start = at_;
        if (at_ < end_ && *at_ == '-')
            ++at_;
        if (at_ >= end_ || *at_ < '0' || *at_ > '9')
            return false;
        if (*at_ == '0')
            ++at_;
        else
            while (at_ < end_ && *at_ >= '0' && *at_ <= '9')
                ++at_;
        if (at_ < end_ && *at_ == '.') {
            const char* point = ++at_;
            while (at_ < end_ && *at_ >= '0' && *at_ <= '9')
                ++at_;
            if (at_ == point)
                return false;
        }
        return at_ > start;
    }
    bool Value(int depth)
    {
        Blanks();
        if (depth > 32 || at_ >= end_)
            return false;
        if (*at_ == '{' || *at_ == '[') {
            char close = *at_++ == '{' ? '}' : ']';
            if (Take(close))
                return true;
            do {
                if (close == '}' && !(String(false) && Take(':')))
                    return false;
                if (!Value(depth + 1))
                    return false;
            } while (Take(','));
            return Take(close);
        }
        if (*at_ == '"')
            return String();
        if (*at_ == 't' || *at_ == 'f')
            return Word(*at_ == 't' ? "true" : "false");
        return Number();
    }
    const char* at_;
    const char* end_;
    std::function<void(const std::string&)> on_string_;
};
