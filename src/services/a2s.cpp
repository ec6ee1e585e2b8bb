// The Source engine's server query A2S_INFO: after four bytes of all ones,
// 'T' and "Source Engine Query". A server may first answer with a
// challenge (0x41), and the request goes again with it, to the reply's
// sender; the info (0x49) gives the server's name, map, game, players and
// settings, and the extra data that its flags announce. Little-endian.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../wire/text_lines.h"
#include "services.h"

namespace {

const char Query[] = "\xff\xff\xff\xffTSource Engine Query"; // with its terminating zero, 25 bytes
const int QuerySize = sizeof Query;
const unsigned Challenge = 0x41, Info = 0x49, GoldSourceInfo = 0x6d;

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (room < QuerySize)
        return -1;
    std::memcpy(datagram, Query, QuerySize);
    std::snprintf(line, RequestLineSize, "A2S_INFO");
    return QuerySize;
}

// A string ended by a zero, as a part without it; where the zero is missing,
// the part runs to the end and the reply is refused by the caller.
bool NextString(Reader& reply, Reader& text)
{
    int length = 0;
    while (length < reply.Left() && reply.Peek(reply.Offset() + length) != 0)
        ++length;
    bool ended = length < reply.Left();
    text = reply.Part(length);
    if (ended)
        reply.Skip(1);
    return ended;
}

void PutString(Description& out, const char* key, const Reader& text, const char* before)
{
    Append(out, before);
    TextBytes bytes = BytesOf(text);
    ItemEscaped(out, key, bytes.text, bytes.length);
    Append(out, "\"");
}

// A number of 64 bits as a text item: JSON's numbers hold no more than 63.
void Item64(Description& out, const char* key, unsigned long long value, const char* format)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llu", value);
    ItemText(out, key, text, format);
}

// A challenge's line, and the query again with the challenge after it as the follow-up.
void AskAgain(Reader& reply, Description& out)
{
    unsigned char challenge[4];
    reply.Copy(challenge, 4);
    if (!reply.AtEnd() || reply.Cut())
        return;
    StartReplyLine(out, MatchNone);
    unsigned long number = static_cast<unsigned long>(challenge[0]) << 24 | challenge[1] << 16 | challenge[2] << 8 |
                           challenge[3];
    Item(out, "challenge", static_cast<long long>(number), "challenge 0x%08llx: the query goes again with it\n");
    Verdict(out, "challenge", false);
    std::memcpy(out.follow_up, Query, QuerySize);
    std::memcpy(out.follow_up + QuerySize, challenge, 4);
    out.follow_up_length = QuerySize + 4;
    out.follow_up_line = "A2S_INFO with the challenge";
}

void Describe(Reader& reply, const ReplyFacts&, Description& out)
{
    // A whole reply begins with -1 as a little-endian long, a part of one with -2.
    if (!reply.Holds(5) || reply.Peek(0) < 0xfe || reply.Peek(1) != 0xff || reply.Peek(2) != 0xff ||
        reply.Peek(3) != 0xff) {
        NotAReply(out, "it does not begin with the header of a whole reply or a part of one");
        return;
    }
    if (reply.Peek(0) == 0xfe) {
        NotAReply(out, "it is one part of a reply split into several");
        return;
    }
    reply.Skip(4);
    unsigned type = reply.U8();
    if (type == Challenge) {
        if (reply.Left() != 4) {
            NotAReply(out, "its challenge is %d bytes, not 4", reply.Left());
            return;
        }
        AskAgain(reply, out);
        return;
    }
    if (type != Info) {
        NotAReply(out, type == GoldSourceInfo ? "it is the obsolete GoldSource answer"
                       : type == 'T'          ? "it is an A2S_INFO query"
                                              : "it is no A2S_INFO answer");
        return;
    }
    unsigned protocol = reply.U8();
    static const char* const Names[] = {"name", "map", "folder", "game"};
    Reader strings[4] = {reply, reply, reply, reply};
    for (int index = 0; index < 4; ++index)
        if (!NextString(reply, strings[index]) && !reply.Cut()) {
            NotAReply(out, "its %s has no terminating zero", Names[index]);
            return;
        }
    unsigned app = reply.Le16(), players = reply.U8(), most = reply.U8(), bots = reply.U8();
    unsigned kind = reply.U8(), environment = reply.U8(), visibility = reply.U8(), vac = reply.U8();
    if (app == 2400)
        reply.Skip(3); // The Ship's mode, witnesses and duration
    Reader version = reply;
    if (!NextString(reply, version) && !reply.Cut()) {
        NotAReply(out, "its version has no terminating zero");
        return;
    }
    // The extra data that the flags announce, read whole before a line is written.
    unsigned flags = reply.AtEnd() ? 0 : reply.U8();
    unsigned port = flags & 0x80 ? reply.Le16() : 0;
    unsigned long long steam = flags & 0x10 ? reply.Le64() : 0;
    unsigned tv_port = flags & 0x40 ? reply.Le16() : 0;
    Reader tv_name = reply, keywords = reply;
    if ((flags & 0x40) != 0 && !NextString(reply, tv_name) && !reply.Cut()) {
        NotAReply(out, "its SourceTV name has no terminating zero");
        return;
    }
    if ((flags & 0x20) != 0 && !NextString(reply, keywords) && !reply.Cut()) {
        NotAReply(out, "its keywords have no terminating zero");
        return;
    }
    unsigned long long game = flags & 0x01 ? reply.Le64() : 0;
    if (reply.Cut())
        return;
    StartReplyLine(out, MatchNone);
    Item(out, "protocol", protocol, "A2S_INFO, protocol %lld");
    PutString(out, "name", strings[0], ", name \"");
    EndLine(out);
    PutString(out, "map", strings[1], "Korrapin: Map \"");
    PutString(out, "folder", strings[2], ", folder \"");
    PutString(out, "game", strings[3], ", game \"");
    Item(out, "app_id", app, ", app ID %lld\n");
    Item(out, "players", players, "Korrapin: Players %lld");
    Item(out, "max_players", most, " of %lld");
    Item(out, "bots", bots, ", bots %lld");
    const char* kinds = kind == 'd' ? "dedicated" : kind == 'l' ? "non-dedicated" : kind == 'p' ? "SourceTV" : nullptr;
    const char* systems = environment == 'l'                         ? "Linux"
                          : environment == 'w'                       ? "Windows"
                          : environment == 'm' || environment == 'o' ? "macOS"
                                                                     : nullptr;
    if (kinds != nullptr)
        ItemText(out, "server_type", kinds, ", %s server");
    else
        Item(out, "server_type_code", kind, ", server type 0x%02llx");
    if (systems != nullptr)
        ItemText(out, "environment", systems, " on %s");
    else
        Item(out, "environment_code", environment, ", environment 0x%02llx");
    ItemText(out, "visibility", visibility == 0 ? "public" : "private", ", %s");
    ItemText(out, "vac", vac == 0 ? "unsecured" : "secured", ", VAC %s");
    PutString(out, "version", version, "\nKorrapin: Version \"");
    EndLine(out);
    if (flags & 0x80)
        Item(out, "port", port, "Korrapin: Port %lld\n");
    if (flags & 0x10)
        Item64(out, "steam_id", steam, "Korrapin: Steam ID %s\n");
    if (flags & 0x40) {
        Item(out, "tv_port", tv_port, "Korrapin: SourceTV port %lld");
        PutString(out, "tv_name", tv_name, ", name \"");
        EndLine(out);
    }
    if (flags & 0x20) {
        PutString(out, "keywords", keywords, "Korrapin: Keywords \"");
        EndLine(out);
    }
    if (flags & 0x01)
        Item64(out, "game_id", game, "Korrapin: Game ID %s\n");
}

} // namespace

extern const Service A2sService = {
    "a2s",
    "A2S",
    "an",
    27015,
    nullptr,
    nullptr,
    "A2S_INFO, again with a challenge where one comes: the server's name, map and players",
    NoArgument,
    Build,
    Describe,
    nullptr,
    nullptr,
    nullptr,
    {{"name", "map", "players"}}};
