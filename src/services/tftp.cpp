// TFTP: a read request in octet mode; the first reply, and after DATA an
// ERROR back to the port it came from, so that the server stops resending.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "services.h"

namespace {

const int BlockSize = 512;
const char EndOfProbe[] = "\0\5\0\0probe ended"; // ERROR, code 0, the message and its zero

const char* File = "korrapin-probe";

const char* Prepare(const char* argument)
{
    File = argument;
    return nullptr;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    int name = static_cast<int>(std::strlen(File));
    int length = 2 + name + 1 + 6;
    if (length > room)
        return -1;
    Write16(datagram, 1); // RRQ
    std::memcpy(datagram + 2, File, static_cast<size_t>(name) + 1);
    std::memcpy(datagram + 3 + name, "octet", 6);
    int written = std::snprintf(line, RequestLineSize, "read \"");
    written += WriteEscapedText(line + written, RequestLineSize - written, File, name);
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "\", octet mode");
    return length;
}

void EndTransfer(Description& out)
{
    std::memcpy(out.follow_up, EndOfProbe, sizeof EndOfProbe);
    out.follow_up_length = static_cast<int>(sizeof EndOfProbe);
    out.follow_up_line = "ERROR 0 \"probe ended\"";
}

// The length of the zero-terminated text at the place, or -1 when no zero
// comes before the end.
int TextLength(const unsigned char* bytes, int at, int end)
{
    for (int index = at; index < end; ++index)
        if (bytes[index] == 0)
            return index - at;
    return -1;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    static const char* const Errors[] = {"Not defined",         "File not found",         "Access violation",
                                         "Disk full",           "Illegal TFTP operation", "Unknown transfer ID",
                                         "File already exists", "No such user",           "Option negotiation refused"};
    if (length < 4) {
        NotAReply(out, "the header needs 4 bytes, %d came", length);
        return;
    }
    unsigned opcode = Read16(reply), number = Read16(reply + 2);
    if (opcode == 3) {
        StartReplyLine(out, MatchNone);
        ItemText(out, "opcode", "DATA");
        Item(out, "block", number, " block %lld");
        Item(out, "data_bytes", length - 4, ", %lld bytes");
        ItemFlag(out, "last_block", length - 4 < BlockSize, ", last block");
        EndLine(out);
        EndTransfer(out);
    } else if (opcode == 5) {
        int message = TextLength(reply, 4, length);
        StartReplyLine(out, MatchNone);
        ItemText(out, "opcode", "ERROR");
        Item(out, "error_code", number, " %lld");
        const char* name = number < sizeof Errors / sizeof Errors[0] ? Errors[number] : "unknown";
        ItemText(out, "error_name", name, " (%s): \"");
        Verdict(out, name, true);
        ItemEscaped(out, "message", reply + 4, message < 0 ? length - 4 : message);
        Put(out, "\"\n");
    } else if (opcode == 6) {
        StartReplyLine(out, MatchNone);
        ItemText(out, "opcode", "OACK");
        EndLine(out);
        OpenList(out, "options");
        for (int at = 2; at < length;) {
            int name = TextLength(reply, at, length);
            int value = name < 0 ? -1 : TextLength(reply, at + name + 1, length);
            if (value < 0) {
                out.items = 0;
                out.length = 0;
                NotAReply(out, "an option is not two zero-terminated texts");
                return;
            }
            if (StartItem(out)) {
                OpenEntry(out);
                Put(out, "option ");
                ItemEscaped(out, "name", reply + at, name);
                Put(out, " = ");
                ItemEscaped(out, "value", reply + at + name + 1, value);
                CloseEntry(out);
                EndLine(out);
            }
            at += name + value + 2;
        }
        CloseList(out);
        EndItems(out, "options");
        EndTransfer(out);
    } else {
        NotAReply(out, "opcode %u is none of DATA, ERROR or OACK", opcode);
    }
}

} // namespace

extern const Service TftpService = {"tftp", "TFTP", "a", 69, "FILE", "korrapin-probe",
                                    "a read request for FILE (default korrapin-probe), octet mode", Prepare, Build,
                                    Describe, nullptr, nullptr, nullptr};
