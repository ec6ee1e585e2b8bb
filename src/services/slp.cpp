// SLP (version 2): without an argument, a Service Type Request for every
// type of every naming authority in the scope DEFAULT; with SERVICE-TYPE, a
// Service Request for it in the same scope (`service:directory-agent` asks a
// directory agent for its DAAdvert). The XID is the match; the reply's error
// code is the verdict; each service type, each URL entry with its lifetime,
// or the advertisement's URL, scopes and attributes.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "services.h"

namespace {

const int MaxType = 255;
char ServiceType[MaxType + 1]; // the argument, or empty: the types

const unsigned ServiceRequest = 1, ServiceReply = 2, AttributeReply = 7, DirectoryAgentAdvert = 8,
               ServiceTypeRequest = 9, ServiceTypeReply = 10, ServiceAgentAdvert = 11;
const char Scope[] = "DEFAULT";
const char Language[] = "en";

// What a reply is compared with: the request's XID.
struct SlpState {
    bool built;
    unsigned xid;
};

const char* Prepare(const char* argument)
{
    return TakeArgument(argument, ServiceType, sizeof ServiceType, "has an SLP service type longer than 255 bytes");
}

// A string of SLP: its 16-bit length and its bytes; its size.
int WriteText(unsigned char* at, const char* text)
{
    int length = static_cast<int>(std::strlen(text));
    Write16(at, static_cast<unsigned>(length));
    std::memcpy(at + 2, text, static_cast<size_t>(length));
    return 2 + length;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget& target, Request& request)
{
    if (room < 512)
        return -1;
    unsigned xid;
    if (!NewIdentifier(xid))
        return NoRandomBytes;
    RequestState<SlpState>(request) = SlpState{true, xid};
    bool types = ServiceType[0] == '\0';
    std::memset(datagram, 0, 16);
    datagram[0] = 2; // version 2
    datagram[1] = static_cast<unsigned char>(types ? ServiceTypeRequest : ServiceRequest);
    Write16(datagram + 5, target.multicast ? 0x2000 : 0); // REQUEST MCAST to a group
    Write16(datagram + 10, xid);
    int at = 12 + WriteText(datagram + 12, Language);
    at += WriteText(datagram + at, ""); // the previous responders' list
    if (types) {
        Write16(datagram + at, 0xFFFF); // every naming authority
        at += 2;
        at += WriteText(datagram + at, Scope);
    } else {
        at += WriteText(datagram + at, ServiceType);
        at += WriteText(datagram + at, Scope);
        at += WriteText(datagram + at, ""); // no predicate
        at += WriteText(datagram + at, ""); // no SLP SPI
    }
    datagram[2] = static_cast<unsigned char>(at >> 16);
    Write16(datagram + 3, static_cast<unsigned>(at & 0xFFFF));
    if (types) {
        std::snprintf(line, RequestLineSize, "SrvTypeRqst, XID %u, every naming authority, scope %s", xid, Scope);
    } else {
        int length = std::snprintf(line, RequestLineSize, "SrvRqst, XID %u, service type ", xid);
        length += WriteEscapedText(line + length, RequestLineSize - length, ServiceType,
                                   static_cast<int>(std::strlen(ServiceType)));
        std::snprintf(line + length, static_cast<size_t>(RequestLineSize - length), ", scope %s", Scope);
    }
    return at;
}

const char* FunctionName(unsigned function)
{
    static const NumberName Names[] = {{ServiceRequest, "SrvRqst"},
                                       {ServiceReply, "SrvRply"},
                                       {3, "SrvReg"},
                                       {4, "SrvDeReg"},
                                       {5, "SrvAck"},
                                       {6, "AttrRqst"},
                                       {AttributeReply, "AttrRply"},
                                       {DirectoryAgentAdvert, "DAAdvert"},
                                       {ServiceTypeRequest, "SrvTypeRqst"},
                                       {ServiceTypeReply, "SrvTypeRply"},
                                       {ServiceAgentAdvert, "SAAdvert"}};
    return NameOf(Names, function);
}

const char* ErrorName(unsigned code)
{
    static const NumberName Names[] = {{0, "no error"},
                                       {1, "LANGUAGE_NOT_SUPPORTED"},
                                       {2, "PARSE_ERROR"},
                                       {3, "INVALID_REGISTRATION"},
                                       {4, "SCOPE_NOT_SUPPORTED"},
                                       {5, "AUTHENTICATION_UNKNOWN"},
                                       {6, "AUTHENTICATION_ABSENT"},
                                       {7, "AUTHENTICATION_FAILED"},
                                       {9, "VER_NOT_SUPPORTED"},
                                       {10, "INTERNAL_ERROR"},
                                       {11, "DA_BUSY_NOW"},
                                       {12, "OPTION_NOT_UNDERSTOOD"},
                                       {13, "INVALID_UPDATE"},
                                       {14, "MSG_NOT_SUPPORTED"},
                                       {15, "REFRESH_REJECTED"}};
    return NameOf(Names, code);
}

// A string of SLP from the message: its length and its bytes, in place (a
// length past the message marks the datagram cut).
Reader TakeText(Reader& message)
{
    return message.Part(static_cast<int>(message.U16()));
}

// "Korrapin: TITLE TEXT" with the text's item.
void PutText(Description& out, const char* title, const char* key, Reader text)
{
    int count = text.Size();
    const unsigned char* bytes = text.Rest();
    if (bytes == nullptr)
        return;
    Put(out, "Korrapin: %s ", title);
    ItemEscaped(out, key, bytes, count);
    EndLine(out);
}

// The error code, named; any but 0 the service's failure.
void PutError(unsigned code, Description& out)
{
    const char* name = ErrorName(code);
    ItemText(out, "error", name != nullptr ? name : "an error of no known code", ", %s");
    Item(out, "error_code", code, " (%lld)");
    Verdict(out, name != nullptr ? name : "error", code != 0);
}

// The authentication blocks that end an entry or an advertisement: their
// count, each stepped over by its own length (a block's length counts its
// descriptor and itself, 10 bytes and more).
bool SkipAuthentications(Reader& message, int& blocks)
{
    blocks = static_cast<int>(message.U8());
    for (int block = 0; block < blocks && !message.Cut(); ++block) {
        message.Skip(2); // the Block Structure Descriptor
        unsigned length = message.U16();
        if (length < 10 && !message.Cut())
            return false;
        message.Skip(static_cast<int>(length) - 4);
    }
    return true;
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    if (!reply.Holds(14)) {
        NotAReply(out, "the header needs at least 14 bytes, %d came", reply.Size());
        return;
    }
    unsigned version = reply.U8(), function = reply.U8();
    long length = static_cast<long>(reply.U24());
    if (version != 2) {
        NotAReply(out, "its version is %u, not 2", version);
        return;
    }
    if (length < 14) {
        NotAReply(out, "its length of %ld bytes is shorter than its header", length);
        return;
    }
    // What follows the length, bounded by it: the rest of the datagram is not the message's.
    Reader message = reply.Part(static_cast<int>(length) - 5);
    unsigned flags = message.U16();
    message.Skip(3); // the next extension's offset
    unsigned xid = message.U16();
    Reader language = TakeText(message);
    if (reply.Cut())
        return;
    if (function == ServiceRequest || function == ServiceTypeRequest || function == 6) {
        NotAReply(out, "it is a %s", FunctionName(function));
        return;
    }
    const SlpState& sent = RequestState<SlpState>(facts.request);
    StartReplyLine(out, sent.built && xid == sent.xid ? MatchThis : MatchOther);
    const char* name = FunctionName(function);
    if (name != nullptr)
        ItemText(out, "function", name);
    else
        Item(out, "function_id", function, "function %lld");
    Item(out, "xid", xid, ", XID %lld");
    Append(out, ", language ");
    ItemEscaped(out, "language", language.Rest(), language.Size());
    ItemFlag(out, "overflow", (flags & 0x8000) != 0, ", overflow");
    unsigned error = message.U16();
    int blocks = 0;
    if (function == ServiceReply) {
        PutError(error, out);
        EndLine(out);
        unsigned count = message.U16();
        OpenList(out, "urls");
        ItemsMark start = MarkItems(out);
        for (unsigned entry = 0; entry < count && !reply.Cut(); ++entry) {
            message.Skip(1); // reserved
            unsigned lifetime = message.U16();
            Reader url = TakeText(message);
            if (!SkipAuthentications(message, blocks)) {
                ForgetItems(out, start);
                CloseList(out);
                StartDescription(out, out.title, out.article);
                NotAReply(out, "an authentication block is shorter than its header");
                return;
            }
            if (reply.Cut())
                return;
            if (!StartItem(out))
                continue;
            OpenEntry(out);
            Append(out, "URL ");
            ItemEscaped(out, "url", url.Rest(), url.Size());
            Item(out, "lifetime_s", lifetime, ", lifetime %lld s");
            if (blocks > 0)
                Item(out, "authentication_blocks", blocks, ", %lld authentication blocks");
            CloseEntry(out);
            EndLine(out);
        }
        CloseList(out);
        EndItems(out, "URL entries");
    } else if (function == ServiceTypeReply) {
        PutError(error, out);
        EndLine(out);
        Reader list = TakeText(message);
        if (reply.Cut())
            return;
        const unsigned char* text = list.Rest();
        int size = list.Size();
        OpenList(out, "service_types");
        for (int at = 0; at < size;) {
            int end = at;
            while (end < size && text[end] != ',')
                ++end;
            if (StartItem(out)) {
                Append(out, "Service type ");
                ItemEscaped(out, nullptr, text + at, end - at);
                EndLine(out);
            }
            at = end + 1;
        }
        CloseList(out);
        EndItems(out, "service types");
    } else if (function == DirectoryAgentAdvert || function == ServiceAgentAdvert) {
        unsigned long boot = 0;
        if (function == DirectoryAgentAdvert) {
            PutError(error, out);
            boot = message.U32();
        } else {
            message.Seek(message.Offset() - 2); // an SAAdvert has no error code: that was its URL's length
        }
        Reader url = TakeText(message), scopes = TakeText(message), attributes = TakeText(message);
        Reader spis = function == DirectoryAgentAdvert ? TakeText(message) : message.At(0, 0);
        bool blocks_whole = SkipAuthentications(message, blocks);
        if (reply.Cut())
            return;
        if (!blocks_whole) {
            StartDescription(out, out.title, out.article);
            NotAReply(out, "an authentication block is shorter than its header");
            return;
        }
        EndLine(out);
        const char* kind = function == DirectoryAgentAdvert ? "DA" : "SA";
        Put(out, "Korrapin: %s URL ", kind);
        ItemEscaped(out, "advert_url", url.Rest(), url.Size());
        EndLine(out);
        if (function == DirectoryAgentAdvert)
            Item(out, "boot_timestamp", static_cast<long long>(boot), "Korrapin: Stateless boot timestamp %lld\n");
        PutText(out, "Scopes", "scopes", scopes);
        if (attributes.Size() > 0)
            PutText(out, "Attributes", "attributes", attributes);
        if (spis.Size() > 0)
            PutText(out, "SLP SPIs", "spis", spis);
        if (blocks > 0)
            Item(out, "authentication_blocks", blocks, "Korrapin: %lld authentication blocks\n");
    } else if (function == AttributeReply) {
        PutError(error, out);
        EndLine(out);
        PutText(out, "Attributes", "attributes", TakeText(message));
    } else {
        EndLine(out);
    }
}

// The XID, in the header after the length, flags and next extension's offset.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    if (length < 14 || datagram[0] != 2)
        return 0;
    return IdentifierAt(datagram, length, 10, 2, id);
}

} // namespace

extern const Service SlpService = {"slp",
                                   "SLP",
                                   "an",
                                   427,
                                   "SERVICE-TYPE",
                                   nullptr,
                                   "a Service Request for SERVICE-TYPE: each URL and its lifetime; without, a Service "
                                   "Type Request: every type in scope DEFAULT",
                                   Prepare,
                                   Build,
                                   Describe,
                                   Identify,
                                   nullptr,
                                   nullptr,
                                   {{"service_types", "urls", "advert_url"}}};
