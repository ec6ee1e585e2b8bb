#include "xml_scan.h"

#include <cstring>

namespace {

bool Blank(unsigned byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// Whether the text stands in the document at the place.
bool TextAt(const Reader& xml, int at, const char* text)
{
    int size = static_cast<int>(std::strlen(text));
    if (at < 0 || at + size > xml.Size())
        return false;
    for (int index = 0; index < size; ++index)
        if (xml.Peek(at + index) != static_cast<unsigned char>(text[index]))
            return false;
    return true;
}

// The place after the text's end (searched within the document), or -1.
int After(const Reader& xml, int at, const char* end)
{
    int size = static_cast<int>(std::strlen(end));
    for (; at + size <= xml.Size(); ++at)
        if (TextAt(xml, at, end))
            return at + size;
    return -1;
}

// The place after a markup declaration that starts at the place ("<!"):
// a comment, a CDATA section, or a document type whose internal subset
// ends in "]>".
int AfterDeclaration(const Reader& xml, int at)
{
    if (TextAt(xml, at, "<!--"))
        return After(xml, at + 4, "-->");
    if (TextAt(xml, at, "<![CDATA["))
        return After(xml, at + 9, "]]>");
    bool subset = false;
    for (int place = at + 2; place < xml.Size(); ++place) {
        unsigned byte = xml.Peek(place);
        if (byte == '[')
            subset = true;
        else if (byte == ']')
            subset = false;
        else if (byte == '>' && !subset)
            return place + 1;
    }
    return -1;
}

// Whether two parts hold the same bytes.
bool SameBytes(const Reader& one, const Reader& other)
{
    if (one.Size() != other.Size())
        return false;
    for (int index = 0; index < one.Size(); ++index)
        if (one.Peek(index) != other.Peek(index))
            return false;
    return true;
}

} // namespace

bool XmlNameIs(const XmlElement& element, const char* name)
{
    return element.name.Size() == static_cast<int>(std::strlen(name)) && TextAt(element.name, 0, name);
}

const char* ScanXml(const Reader& document, void (*visit)(const XmlElement& element, void* context), void* context)
{
    Reader xml = document.At(0);
    int length = xml.Size();
    int depth = 0;
    bool rooted = false;
    struct Open {
        int start, length; // the whole name, its prefix too
    } open[XmlDepthLimit + 1];
    for (int at = 0; at < length;) {
        if (xml.Peek(at) != '<') {
            ++at;
            continue;
        }
        if (at + 1 < length && (xml.Peek(at + 1) == '?' || xml.Peek(at + 1) == '!')) {
            at = xml.Peek(at + 1) == '?' ? After(xml, at + 2, "?>") : AfterDeclaration(xml, at);
            if (at < 0)
                return "a declaration runs past the end";
            continue;
        }
        // A tag: its name, then up to its '>' outside any quoted value.
        int place = at + 1;
        bool closing = place < length && xml.Peek(place) == '/';
        if (closing)
            ++place;
        int name_start = place, local = place;
        for (; place < length; ++place) {
            unsigned byte = xml.Peek(place);
            if (Blank(byte) || byte == '>' || byte == '/')
                break;
            if (byte == ':')
                local = place + 1;
        }
        int name_end = place;
        unsigned quote = 0;
        for (; place < length; ++place) {
            unsigned byte = xml.Peek(place);
            if (quote == 0 && byte == '>')
                break;
            if (quote == 0 && (byte == '"' || byte == '\''))
                quote = byte;
            else if (quote != 0 && byte == quote)
                quote = 0;
        }
        if (place >= length)
            return "a tag runs past the end";
        if (name_end == name_start)
            return "a tag has no name";
        bool empty = !closing && xml.Peek(place - 1) == '/';
        XmlElement element = {xml.At(local, name_end - local), xml.At(place + 1, 0), 0, closing};
        at = place + 1;
        if (closing) {
            if (depth == 0)
                return "an end tag matches no start";
            if (!SameBytes(xml.At(open[depth].start, open[depth].length), xml.At(name_start, name_end - name_start)))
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
        open[depth] = {name_start, name_end - name_start};
        element.depth = depth;
        int text = at, end = at;
        while (end < length && xml.Peek(end) != '<')
            ++end;
        while (text < end && Blank(xml.Peek(text)))
            ++text;
        int last = end;
        while (last > text && Blank(xml.Peek(last - 1)))
            --last;
        if (!empty)
            element.text = xml.At(text, last - text);
        visit(element, context);
        if (empty) {
            element.closing = true;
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
