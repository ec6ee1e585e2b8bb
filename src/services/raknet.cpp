// RakNet's Unconnected Ping, which Minecraft Bedrock servers answer: the
// time, the offline message's magic and a client GUID; the Unconnected
// Pong echoes the time and gives the server's GUID and its ID string,
// which a Bedrock server fills with its fields separated by semicolons.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/clock.h"
#include "../socket/random.h"
#include "../wire/text_lines.h"
#include "services.h"

namespace {

const unsigned char Magic[16] = {0x00, 0xff, 0xff, 0x00, 0xfe, 0xfe, 0xfe, 0xfe,
                                 0xfd, 0xfd, 0xfd, 0xfd, 0x12, 0x34, 0x56, 0x78};
const int PingSize = 1 + 8 + 16 + 8;
const unsigned UnconnectedPing = 0x01, UnconnectedPong = 0x1c;

// What a pong is compared with: the ping's time.
struct State {
    bool sent;
    unsigned long long time;
};

void Write64(unsigned char* at, unsigned long long value)
{
    Write32(at, static_cast<unsigned long>(value >> 32));
    Write32(at + 4, static_cast<unsigned long>(value & 0xFFFFFFFFu));
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    if (room < PingSize)
        return -1;
    unsigned char guid[8];
    if (!RandomBytes(guid, 8))
        return NoRandomBytes;
    State& state = RequestState<State>(request);
    state.sent = true;
    state.time = static_cast<unsigned long long>(UnixMicrosecondsNow() / 1000);
    datagram[0] = UnconnectedPing;
    Write64(datagram + 1, state.time);
    std::memcpy(datagram + 9, Magic, 16);
    std::memcpy(datagram + 25, guid, 8);
    WireBytes bytes = WireBytesOf(guid, 8);
    std::snprintf(line, RequestLineSize, "Unconnected Ping, time %llu ms, client GUID 0x%016llx", state.time,
                  Reader(bytes).U64());
    return PingSize;
}

// A number of 64 bits as a text item: JSON's numbers hold no more than 63.
void Item64(Description& out, const char* key, unsigned long long value, const char* format, const char* format_of)
{
    char text[24];
    std::snprintf(text, sizeof text, format_of, value);
    ItemText(out, key, text, format);
}

// A Bedrock server's ID string, its fields by name: "MCPE;MOTD;protocol;version;players;max;...".
void PutBedrockFields(const Reader& text, Description& out)
{
    static const struct {
        const char* key;
        const char* format; // what comes before the field's value
    } Fields[] = {{"edition", "Korrapin: Edition "},
                  {"motd", ", MOTD \""},
                  {"protocol", "\", protocol "},
                  {"game_version", ", version "},
                  {"players", "\nKorrapin: Players "},
                  {"max_players", " of "},
                  {"server_id", ", server ID "},
                  {"level_name", "\nKorrapin: Level \""},
                  {"game_mode", "\", game mode "},
                  {"game_mode_number", " ("},
                  {"port_v4", "), port "},
                  {"port_v6", ", IPv6 port "}};
    Reader rest = text.At(0);
    int field = 0;
    for (; field < 12 && !rest.AtEnd(); ++field) {
        int length = 0;
        while (length < rest.Left() && rest.Peek(rest.Offset() + length) != ';')
            ++length;
        Reader value = rest.Part(length);
        if (!rest.AtEnd())
            rest.Skip(1);
        Append(out, Fields[field].format);
        TextBytes bytes = BytesOf(value);
        ItemEscaped(out, Fields[field].key, bytes.text, bytes.length);
    }
    static const char* const Closing[] = {"", "",   "\"", "",  "", "", "",
                                          "", "\"", "",   ")", "", ""}; // what the last field opened
    Append(out, Closing[field]);
    EndLine(out);
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    if (!reply.Holds(1 + 8 + 8 + 16 + 2) || reply.Peek(0) != UnconnectedPong) {
        NotAReply(out, "%s",
                  !reply.Holds(1)                    ? "it is empty"
                  : reply.Peek(0) == UnconnectedPing ? "it is an Unconnected Ping"
                  : reply.Peek(0) != UnconnectedPong ? "it is no Unconnected Pong"
                                                     : "the Unconnected Pong needs 35 bytes");
        return;
    }
    reply.Skip(1);
    unsigned long long time = reply.U64(), guid = reply.U64();
    const unsigned char* magic = reply.Take(16);
    if (std::memcmp(magic, Magic, 16) != 0) {
        NotAReply(out, "it lacks the offline message's magic");
        return;
    }
    Reader text = reply.Part(static_cast<int>(reply.U16())); // cut where its length runs past the datagram
    if (!reply.AtEnd()) {
        NotAReply(out, "%d bytes follow its server ID string", reply.Left());
        return;
    }
    const State& state = RequestState<State>(facts.request);
    StartReplyLine(out, state.sent && time == state.time ? MatchThis : MatchOther);
    Item64(out, "time", time, "Unconnected Pong, time %s ms", "%llu");
    Item64(out, "server_guid", guid, ", server GUID %s\n", "0x%016llx");
    TextBytes bytes = BytesOf(text);
    Append(out, "Korrapin: Server ID \"");
    ItemEscaped(out, "server_id_string", bytes.text, bytes.length);
    Append(out, "\"\n");
    if (bytes.length > 5 && (std::memcmp(bytes.text, "MCPE;", 5) == 0 || std::memcmp(bytes.text, "MCEE;", 5) == 0))
        PutBedrockFields(text, out);
}

// The time, in the same place in the ping and its pong.
int Identify(const unsigned char* datagram, int length, bool, unsigned char* id)
{
    return IdentifierAt(datagram, length, 1, 8, id);
}

} // namespace

extern const Service RaknetService = {
    "raknet",
    "RakNet",
    "a",
    19132,
    nullptr,
    nullptr,
    "an Unconnected Ping: the server's GUID and ID string (Minecraft Bedrock's fields)",
    NoArgument,
    Build,
    Describe,
    Identify,
    nullptr,
    nullptr,
    {{"motd", "players", "game_version"}}};
