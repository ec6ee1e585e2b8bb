// Quake III Arena's connectionless queries, which its heirs (ioquake3,
// OpenArena) answer alike: getstatus (or getinfo) after four bytes of all
// ones, with a challenge of ours that the server echoes among its
// variables; the status adds a line for each player: score, ping and name.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "../socket/random.h"
#include "../wire/text_lines.h"
#include "services.h"

namespace {

const int ChallengeSize = 8;
bool AskInfo = false;

// What a response is compared with: the challenge sent.
struct State {
    bool sent;
    char challenge[ChallengeSize + 1];
};

const char* Prepare(const char* argument)
{
    if (argument != nullptr && std::strcmp(argument, "status") != 0 && std::strcmp(argument, "info") != 0)
        return "has a Quake III query that is neither status nor info";
    AskInfo = argument != nullptr && std::strcmp(argument, "info") == 0;
    return nullptr;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    const char* command = AskInfo ? "getinfo" : "getstatus";
    // Ended by a zero, which the server reads as the end of the line, as tshark's dissector wants it.
    int length = 4 + static_cast<int>(std::strlen(command)) + 1 + ChallengeSize + 1;
    if (room < length)
        return -1;
    unsigned char random[ChallengeSize / 2];
    if (!RandomBytes(random, sizeof random))
        return NoRandomBytes;
    State& state = RequestState<State>(request);
    state.sent = true;
    for (int index = 0; index < ChallengeSize / 2; ++index)
        std::snprintf(state.challenge + 2 * index, 3, "%02x", random[index]);
    std::snprintf(reinterpret_cast<char*>(datagram), static_cast<size_t>(room), "\xff\xff\xff\xff%s %s", command,
                  state.challenge);
    std::snprintf(line, RequestLineSize, "%s, challenge %s", command, state.challenge);
    return length;
}

// The next key and value of an info string, each after its backslash; the rest moves past them.
void NextPair(Reader& rest, Reader (&pair)[2])
{
    for (Reader& part : pair) {
        if (!rest.AtEnd() && rest.Peek(rest.Offset()) == '\\')
            rest.Skip(1);
        int length = 0;
        while (length < rest.Left() && rest.Peek(rest.Offset() + length) != '\\')
            ++length;
        part = rest.Part(length);
    }
}

// The value of the variable of the name in an info string ("\key\value\key\value"), as a part; false when it has none.
bool InfoValue(const Reader& info, const char* name, Reader& value)
{
    Reader rest = info.At(0);
    while (!rest.AtEnd()) {
        Reader pair[2] = {rest, rest};
        NextPair(rest, pair);
        if (SameText(pair[0], name)) {
            value = pair[1];
            return true;
        }
    }
    return false;
}

// The second line's variables, each "key=value" on a line of its own.
void PutVariables(const Reader& info, Description& out)
{
    OpenList(out, "variables");
    Reader rest = info.At(0);
    while (!rest.AtEnd()) {
        Reader pair[2] = {rest, rest};
        NextPair(rest, pair);
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        TextBytes key = BytesOf(pair[0]), value = BytesOf(pair[1]);
        ItemEscaped(out, "name", key.text, key.length);
        Append(out, "=");
        ItemEscaped(out, "value", value.text, value.length);
        CloseEntry(out);
        EndLine(out);
    }
    CloseList(out);
    EndItems(out, "variables");
}

// A player's line, "SCORE PING "NAME"": false where it is not of that form.
bool ReadPlayer(const Reader& line, long long& score, long long& ping, Reader& name)
{
    int at = 0;
    long long* numbers[2] = {&score, &ping};
    for (long long* number : numbers) {
        bool negative = at < line.Size() && line.Peek(at) == '-';
        at += negative ? 1 : 0;
        int start = at;
        for (*number = 0; at < line.Size() && line.Peek(at) >= '0' && line.Peek(at) <= '9' && at - start < 9; ++at)
            *number = *number * 10 + (line.Peek(at) - '0');
        if (at == start || at >= line.Size() || line.Peek(at) != ' ')
            return false;
        *number = negative ? -*number : *number;
        ++at;
    }
    if (line.Size() < at + 2 || line.Peek(at) != '"' || line.Peek(line.Size() - 1) != '"')
        return false;
    name = line.At(at + 1, line.Size() - at - 2);
    return true;
}

void Describe(Reader& reply, const ReplyFacts& facts, Description& out)
{
    Reader text = reply.At(0), first = text, info = text;
    if (!reply.Holds(5) || reply.U32() != 0xFFFFFFFFu) {
        NotAReply(out, "it does not begin with four bytes of all ones");
        return;
    }
    text.Skip(4);
    NextLine(text, first);
    bool status = SameText(first, "statusResponse"), information = SameText(first, "infoResponse");
    if (!status && !information) {
        NotAReply(out, "its first line is neither statusResponse nor infoResponse");
        return;
    }
    if (text.Offset() == reply.Size() && reply.Peek(reply.Size() - 1) != '\n') {
        NotAReply(out, "its first line has no line end");
        return;
    }
    if (!NextLine(text, info) || info.Size() == 0 || info.Peek(0) != '\\') {
        NotAReply(out, "it has no info string of \\key\\value");
        return;
    }
    // Every player's line is read before the first line is written: a malformed one refuses the reply.
    Reader players = text, line = text, name = text;
    long long score = 0, ping = 0;
    int count = 0;
    for (; NextLine(players, line); ++count)
        if (!ReadPlayer(line, score, ping, name)) {
            NotAReply(out, "player %d's line is not a score, a ping and a name in quotes", count + 1);
            return;
        }
    Reader challenge = info;
    const State& state = RequestState<State>(facts.request);
    Match match = !InfoValue(info, "challenge", challenge)             ? MatchNone
                  : state.sent && SameText(challenge, state.challenge) ? MatchThis
                                                                       : MatchOther;
    StartReplyLine(out, match);
    ItemText(out, "response", status ? "statusResponse" : "infoResponse");
    if (status)
        Item(out, "player_count", count, count == 1 ? ", %lld player" : ", %lld players");
    EndLine(out);
    PutVariables(info, out);
    OpenList(out, "players");
    while (NextLine(text, line)) {
        ReadPlayer(line, score, ping, name);
        if (!StartItem(out))
            continue;
        OpenEntry(out);
        Append(out, "Player \"");
        TextBytes shown = BytesOf(name);
        ItemEscaped(out, "name", shown.text, shown.length);
        Item(out, "score", score, "\": score %lld");
        Item(out, "ping", ping, ", ping %lld");
        CloseEntry(out);
        EndLine(out);
    }
    CloseList(out);
    EndItems(out, "players");
}

// The challenge: in a request after its command and a blank, in a response among its variables.
int Identify(const unsigned char* datagram, int length, bool reply, unsigned char* id)
{
    WireBytes bytes = WireBytesOf(datagram, length);
    Reader message(bytes), line = message, value = message;
    if (!message.Holds(5) || message.U32() != 0xFFFFFFFFu)
        return 0;
    if (!reply) {
        while (!message.AtEnd() && message.U8() != ' ') {
        }
        value = message.Part(message.Left() > 0 ? message.Left() - 1 : 0); // without its ending zero
    } else if (!NextLine(message, line) || !NextLine(message, line) || !InfoValue(line, "challenge", value)) {
        return 0;
    }
    TextBytes text = BytesOf(value);
    if (text.length == 0 || text.length > IdentifierSize)
        return 0;
    std::memcpy(id, text.text, static_cast<size_t>(text.length));
    return text.length;
}

} // namespace

extern const Service Quake3Service = {"quake3",
                                      "Quake III",
                                      "a",
                                      27960,
                                      "status|info",
                                      "status",
                                      "getstatus (status) or getinfo (info): the server's variables and its players",
                                      Prepare,
                                      Build,
                                      Describe,
                                      Identify,
                                      nullptr,
                                      nullptr,
                                      {{"sv_hostname", "mapname", "player_count"}}};
