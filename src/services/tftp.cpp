// TFTP: a read request in octet mode; the first reply, and after DATA an
// ERROR back to the port it came from, so that the server stops resending.
#include <cstdio>
#include <cstring>

#include "../items/lines.h"
#include "services.h"

namespace {

const int BlockSize = 512;
// The literal's own closing zero ends the message on the wire, so the packet's size is sizeof, not
// sizeof less one.
const char EndOfProbe[] = "\0\5\0\0probe ended"; // ERROR, code 0, the message and its zero

const char* File = "korrapin-probe";

// Keeps the pointer and not a copy, so the argument must still be there when Build runs.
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

// Only fills in the follow-up for the caller to send. Describe calls it after DATA and OACK, where
// the server has a transfer open, and not after ERROR, which has already ended it.
void EndTransfer(Description& out)
{
    std::memcpy(out.follow_up, EndOfProbe, sizeof EndOfProbe);
    out.follow_up_length = static_cast<int>(sizeof EndOfProbe);
    out.follow_up_line = "ERROR 0 \"probe ended\"";
}

// The zero-terminated text at the reader's place, stepped over with its
// zero; where no zero comes before the end, the text runs to the end and
// the datagram is cut there, as its zero is missing.
Reader ZeroEnded(Reader& bytes)
{
    int size = 0;
    while (bytes.Holds(size + 1) && bytes.Peek(bytes.Offset() + size) != 0)
        ++size;
    Reader text = bytes.Part(size);
    bytes.Skip(1);
    return text;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    static const char* const Errors[] = {"Not defined",         "File not found",         "Access violation",
                                         "Disk full",           "Illegal TFTP operation", "Unknown transfer ID",
                                         "File already exists", "No such user",           "Option negotiation refused"};
    if (bytes.Size() < 4) {
        NotAReply(out, "the header needs 4 bytes, %d came", bytes.Size());
        return;
    }
    unsigned opcode = bytes.U16();
    if (opcode == 3) {
        unsigned number = bytes.U16();
        int data = bytes.Left();
        StartReplyLine(out, MatchNone);
        ItemText(out, "opcode", "DATA");
        Item(out, "block", number, " block %lld");
        Item(out, "data_bytes", data, ", %lld bytes");
        ItemFlag(out, "last_block", data < BlockSize, ", last block");
        EndLine(out);
        EndTransfer(out);
    } else if (opcode == 5) {
        unsigned number = bytes.U16();
        Reader message = ZeroEnded(bytes);
        StartReplyLine(out, MatchNone);
        ItemText(out, "opcode", "ERROR");
        Item(out, "error_code", number, " %lld");
        const char* name = number < sizeof Errors / sizeof Errors[0] ? Errors[number] : "unknown";
        ItemText(out, "error_name", name, " (%s): \"");
        Verdict(out, name, true);
        int size = message.Size();
        ItemEscaped(out, "message", message.Rest(), size);
        Put(out, "\"\n");
    } else if (opcode == 6) {
        StartReplyLine(out, MatchNone);
        ItemText(out, "opcode", "OACK");
        EndLine(out);
        OpenList(out, "options");
        while (!bytes.AtEnd()) {
            Reader name = ZeroEnded(bytes);
            Reader value = ZeroEnded(bytes);
            if (StartItem(out)) {
                OpenEntry(out);
                Put(out, "option ");
                int size = name.Size();
                ItemEscaped(out, "name", name.Rest(), size);
                Put(out, " = ");
                size = value.Size();
                ItemEscaped(out, "value", value.Rest(), size);
                CloseEntry(out);
                EndLine(out);
            }
        }
        CloseList(out);
        EndItems(out, "options");
        EndTransfer(out);
    } else {
        NotAReply(out, "opcode %u is none of DATA, ERROR or OACK", opcode);
    }
}

} // namespace

extern const Service TftpService = {"tftp",
                                    "TFTP",
                                    "a",
                                    69,
                                    "FILE",
                                    "korrapin-probe",
                                    "a read request for FILE (default korrapin-probe), octet mode",
                                    Prepare,
                                    Build,
                                    Describe,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    {{"opcode", "message", "data_bytes"}}};
