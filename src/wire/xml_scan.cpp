#include "xml_scan.h"

#include <cstring>

namespace {

bool Blank(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// The place after the text's end (searched within the document), or -1.
int After(const unsigned char* xml, int length, int at, const char* end)
{
    int size = static_cast<int>(std::strlen(end));
    for (; at + size <= length; ++at)
        if (std::memcmp(xml + at, end, static_cast<size_t>(size)) == 0)
            return at + size;
    return -1;
}

// The place after a markup declaration that starts at the place ("<!"):
// a comment, a CDATA section, or a document type whose internal subset
// ends in "]>".
int AfterDeclaration(const unsigned char* xml, int length, int at)
{
    if (at + 4 <= length && std::memcmp(xml + at, "<!--", 4) == 0)
        return After(xml, length, at + 4, "-->");
    if (at + 9 <= length && std::memcmp(xml + at, "<![CDATA[", 9) == 0)
        return After(xml, length, at + 9, "]]>");
    bool subset = false;
    for (int place = at + 2; place < length; ++place) {
        if (xml[place] == '[')
            subset = true;
        else if (xml[place] == ']')
            subset = false;
        else if (xml[place] == '>' && !subset)
            return place + 1;
    }
    return -1;
}

} // namespace

bool XmlNameIs(const XmlElement& element, const char* name)
{
    int size = static_cast<int>(std::strlen(name));
    return element.name_length == size && std::memcmp(element.name, name, static_cast<size_t>(size)) == 0;
}

const char* ScanXml(const unsigned char* xml, int length, void (*visit)(const XmlElement& element, void* context),
                    void* context)
{
    int depth = 0;
    bool rooted = false;
    struct Open {
        const unsigned char* name; // the whole name, its prefix too
        int length;
    } open[XmlDepthLimit + 1];
    for (int at = 0; at < length;) {
        if (xml[at] != '<') {
            ++at;
            continue;
        }
        if (at + 1 < length && (xml[at + 1] == '?' || xml[at + 1] == '!')) {
            at = xml[at + 1] == '?' ? After(xml, length, at + 2, "?>") : AfterDeclaration(xml, length, at);
            if (at < 0)
                return "a declaration runs past the end";
            continue;
        }
        // A tag: its name, then up to its '>' outside any quoted value.
        int place = at + 1;
        bool closing = place < length && xml[place] == '/';
        if (closing)
            ++place;
        int name_start = place, local = place;
        while (place < length && !Blank(xml[place]) && xml[place] != '>' && xml[place] != '/') {
            if (xml[place] == ':')
                local = place + 1;
            ++place;
        }
        int name_end = place;
        unsigned char quote = 0;
        while (place < length && (quote != 0 || xml[place] != '>')) {
            if (quote == 0 && (xml[place] == '"' || xml[place] == '\''))
                quote = xml[place];
            else if (quote != 0 && xml[place] == quote)
                quote = 0;
            ++place;
        }
        if (place >= length)
            return "a tag runs past the end";
        if (name_end == name_start)
            return "a tag has no name";
        bool empty = !closing && xml[place - 1] == '/';
        XmlElement element = {xml + local, name_end - local, nullptr, 0, 0, closing};
        at = place + 1;
        if (closing) {
            if (depth == 0)
                return "an end tag matches no start";
            if (open[depth].length != name_end - name_start ||
                std::memcmp(open[depth].name, xml + name_start, static_cast<size_t>(open[depth].length)) != 0)
                return "an end tag closes another element";
            element.depth = depth--;
            visit(element, context);
            continue;
        }
        if (depth == 0 && rooted)
            return "it has more than one root element";
        rooted = true;
        if (++depth > XmlDepthLimit)
            return "its elements nest more than 64 deep";
        open[depth] = {xml + name_start, name_end - name_start};
        element.depth = depth;
        int text = at, end = at;
        while (end < length && xml[end] != '<')
            ++end;
        while (text < end && Blank(xml[text]))
            ++text;
        int last = end;
        while (last > text && Blank(xml[last - 1]))
            --last;
        if (!empty) {
            element.text = xml + text;
            element.text_length = last - text;
        }
        visit(element, context);
        if (empty) {
            element.closing = true;
            element.text = nullptr;
            element.text_length = 0;
            visit(element, context);
            --depth;
        }
    }
    if (!rooted)
        return "it holds no element";
    if (depth != 0)
        return "an element is left open at the end";
    return nullptr;
}
