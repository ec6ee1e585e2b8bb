// A bounded scan of an XML datagram for its elements (WS-Discovery): each
// start tag's local name (its prefix dropped) and the text right after it,
// as it stands, read through the reader as parts of the document. Nothing is
// expanded and no reference followed: a declaration, comment, processing
// instruction or document type is skipped over, and the text of an entity
// reference is shown as written.
#pragma once

#include "reader.h"

const int XmlDepthLimit = 64; // deeper nesting is refused

struct XmlElement {
    Reader name;  // the local name
    Reader text;  // the characters up to the next tag, blanks at their ends left out
    int depth;    // 1 for the root
    bool closing; // the end of an element (the text is empty)
};

// Calls visit for each start and end of an element in the document (the
// part, from its start), in order, with the context; returns nullptr, or the
// reason the document is not well formed enough to read (a tag past the
// end, an element left open, nesting past the limit, an end that matches no
// start).
const char* ScanXml(const Reader& xml, void (*visit)(const XmlElement& element, void* context), void* context);

// Whether the element's local name is the name.
bool XmlNameIs(const XmlElement& element, const char* name);
