// The receiving end: every datagram that arrives at the listener's port,
// with what its arrival carried, answered as asked.
#include <cstdio>
#include <cstring>

#include "../control/control.h"
#include "../services/stamp_reflector.h"
#include "../wire/stamp_packet.h"
#include "../socket/arrival.h"
#include "../socket/clock.h"
#include "../socket/interrupts.h"
#include "../socket/way.h"
#include "../report/report.h"
#include "exchange.h"
#include "messages.h"

namespace {

const unsigned short WinsockVersion = 0x0202;
const int MaxFailures = 100; // receives that fail in a row before the listener gives up
const int SenderRoom = 4096; // the senders told apart, beyond which they are counted no more

char Datagram[SendBufferSize];          // the datagram that arrived
char Reflection[SendBufferSize];        // a STAMP reflection
Description Carried;                    // what a test packet carried
unsigned long long Senders[SenderRoom]; // each sender's address and port, hashed; 0: free
int SenderCount = 0;
int ReplyTos = -1; // the type of service the socket sends with now

unsigned long long SenderHash(const AddressRecord& from)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&from);
    unsigned long long hash = 14695981039346656037ULL;
    for (int index = 0; index < RecordSize(from); ++index)
        if (from.ipv4.sin_family == AF_INET6 ? index < 4 || index >= 8
                                             : index < 8) // IPv6's flow info and IPv4's padding left out
            hash = (hash ^ bytes[index]) * 1099511628211ULL;
    return hash == 0 ? 1 : hash;
}

void CountSender(const AddressRecord& from)
{
    unsigned long long hash = SenderHash(from);
    for (int probe = 0; probe < SenderRoom; ++probe) {
        unsigned long long& slot = Senders[(hash + static_cast<unsigned long long>(probe)) % SenderRoom];
        if (slot == hash)
            return;
        if (slot == 0 && SenderCount < SenderRoom * 3 / 4) {
            slot = hash;
            ++SenderCount;
            return;
        }
    }
}

void Record(AddressRecord& record, bool ipv6, const unsigned char* address, int port)
{
    std::memset(&record, 0, sizeof record);
    if (ipv6) {
        record.ipv6.sin6_family = AF_INET6;
        std::memcpy(record.ipv6.sin6_addr.s6_addr, address, 16);
    } else {
        record.ipv4.sin_family = AF_INET;
        std::memcpy(&record.ipv4.sin_addr, address, 4);
    }
    record.ipv4.sin_port = htons(static_cast<u_short>(port));
}

// ", type of service 0xb8 (ef)", with the ECN bits where they are set.
void TypeOfServiceText(int tos, char* text, int room)
{
    static const char* const Ecn[] = {"", ", ECT(1)", ", ECT(0)", ", CE"};
    char name[8];
    DscpName(tos >> 2, name);
    std::snprintf(text, static_cast<size_t>(room), ", type of service 0x%02x (%s%s)", tos, name, Ecn[tos & 3]);
}

// The arrival's line: its size and sender, then what the platform told of it.
void ShowArrival(int count, const AddressRecord& from, const Arrival& arrival, char* interface_name, int room)
{
    // The name of the interface, looked up once for each that datagrams
    // come in by, and only where a line or an event shows it.
    static unsigned known_index = 0;
    static char known_name[64];
    interface_name[0] = '\0';
    bool speaking = Speaking();
    if (!speaking && !Given.JsonLines)
        return;
    if (arrival.interface_index != 0 && arrival.interface_index != known_index) {
        known_index = arrival.interface_index;
        if (!InterfaceName(known_index, known_name, sizeof known_name))
            std::snprintf(known_name, sizeof known_name, "%u", known_index);
    }
    if (arrival.interface_index != 0)
        std::snprintf(interface_name, static_cast<size_t>(room), "%s", known_name);
    if (!speaking)
        return;
    char tail[200] = "";
    int length = 0;
    if (arrival.to_family != 0) {
        AddressRecord to;
        Record(to, arrival.to_family == AF_INET6, arrival.to, 0);
        length += std::snprintf(tail, sizeof tail, ", sent to %s", AddressText(to));
        if (interface_name[0] != '\0')
            length += std::snprintf(tail + length, sizeof tail - static_cast<size_t>(length), " (%s)", interface_name);
    }
    if (arrival.ttl >= 0)
        length += std::snprintf(tail + length, sizeof tail - static_cast<size_t>(length), ", time to live %d",
                                arrival.ttl);
    if (arrival.tos >= 0)
        TypeOfServiceText(arrival.tos, tail + length, static_cast<int>(sizeof tail) - length);
    Say(MsgArrived, count, AddressText(from), RecordPort(from), tail);
}

// Sends the reply to the datagram's sender, reported as a send is.
void SendReply(const char* bytes, int length, const AddressRecord& to, int seq)
{
    int sent = sendto(ClientSocket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), RecordSize(to));
    if (sent == SOCKET_ERROR) {
        int error = WSAGetLastError();
        SayFailure(MsgSendError, error);
        ReportError("sendto", error, false, seq);
        return;
    }
    ReportSend(seq, bytes, length, nullptr, nullptr, &to);
    if (!Speaking())
        return;
    Say(MsgSent, sent, AddressText(to), RecordPort(to));
    ShowDatagram(bytes, length, MsgMessageSent);
}

// A STAMP test packet's reflection, and the line of what it carried.
int BuildReflection(int count, const AddressRecord& from, const Arrival& arrival, int& dscp)
{
    TestArrival test = {};
    test.ipv6 = from.ipv4.sin_family == AF_INET6;
    std::memcpy(test.source,
                test.ipv6 ? from.ipv6.sin6_addr.s6_addr : reinterpret_cast<const unsigned char*>(&from.ipv4.sin_addr),
                test.ipv6 ? 16 : 4);
    test.source_port = RecordPort(from);
    test.destination_known = arrival.to_family != 0;
    std::memcpy(test.destination, arrival.to, 16);
    test.destination_port = Given.ListenPort;
    test.ttl = arrival.ttl;
    test.tos = arrival.tos;
    test.arrival = ArrivalUnixMicroseconds();
    test.tos_settable = TypeOfServiceSettable;
    Carried.json_asked = Given.JsonLines;
    int length = ReflectTestPacket(reinterpret_cast<const unsigned char*>(Datagram), count, test,
                                   reinterpret_cast<unsigned char*>(Reflection), sizeof Reflection, dscp, Carried);
    SayText(Carried.text, Carried.length);
    return length;
}

// The reflection goes with the DSCP that the test packet asks for, where
// the platform lets a program set it.
void SendReflection(int length, int dscp, const AddressRecord& from, int seq)
{
    int tos = dscp >= 0 ? dscp << 2 : Given.TypeOfService >= 0 ? Given.TypeOfService : 0;
    if (TypeOfServiceSettable && tos != ReplyTos) {
        u_long value = static_cast<u_long>(tos);
        bool six = from.ipv4.sin_family == AF_INET6;
        if (setsockopt(ClientSocket, six ? IPPROTO_IPV6 : IPPROTO_IP, six ? IPV6_TCLASS : IP_TOS,
                       reinterpret_cast<const char*>(&value), sizeof value) == 0)
            ReplyTos = tos;
    }
    StampReflection(reinterpret_cast<unsigned char*>(Reflection));
    SendReply(Reflection, length, from, seq);
}

void OpenListener(AddressRecord& local)
{
    WSADATA StartupInfo;
    if (WSAStartup(WinsockVersion, &StartupInfo) != 0) {
        SayFailure(MsgNoWinsock);
        Fail("WSAStartup", 0);
    }
    Record(local, Given.ListenIpv6, Given.ListenAddress, Given.ListenPort);
    ReportStart(&local);
    ClientSocket = socket(local.ipv4.sin_family, SOCK_DGRAM, 0);
    if (ClientSocket == INVALID_SOCKET) {
        int error = WSAGetLastError();
        SayFailure(MsgSocketError, error);
        Fail("socket", error);
    }
    Say(MsgSocketOpened, static_cast<int>(ClientSocket));
    Say(MsgSetBroadcast);
    EnableOption(SO_BROADCAST, "setsockopt(BROADCAST)", MsgBroadcastError);
    Say(MsgSetDontRoute);
    EnableOption(SO_DONTROUTE, "setsockopt(DONTROUTE)", MsgDontRouteError);
    BindSocket(local);
    // A listener's --interface is the group's: its replies go back the way
    // the routes say.
    SetUpTheWay(local, 0);
    if (Given.GroupText != nullptr) {
        AddressRecord group;
        Record(group, Given.Group.version == 6, Given.Group.bytes, Given.ListenPort);
        if (Given.SendInterface != 0)
            Say(MsgJoinGroupOn, AddressText(group), Given.SendInterfaceName, Given.SendInterface);
        else
            Say(MsgJoinGroup, AddressText(group));
        int error = JoinGroup(ClientSocket, reinterpret_cast<const sockaddr*>(&group), Given.SendInterface,
                              Given.SendInterfaceIpv4);
        if (error != 0) {
            SayFailure(MsgJoinGroupError, error, SocketErrorText(error));
            Fail("setsockopt(JOIN)", error);
        }
    }
    // What only the lines, the events and the reflections show is asked
    // for only where they are written.
    if (!Given.Quiet || Given.JsonLines || Given.Reflecting)
        AskForArrivals(ClientSocket, local.ipv4.sin_family);
    if (Given.JsonLines || Given.Reflecting)
        AskForReceiveStamps(ClientSocket);
    Say(MsgListening, AddressText(local), Given.ListenPort);
    if (Given.WaitMilliseconds > 0)
        Say(MsgListenWaiting, Given.WaitText);
    ReportSocket();
    WriteLine("", 0, true); // the set-up is out before the first wait
}

} // namespace

int RunListener()
{
    AddressRecord local;
    OpenListener(local);
    int datagrams = 0, reason = EndInterrupt, failures = 0;
    long long bytes = 0, first = -1, last = 0;
    OutputMuted = Given.Quiet;
    for (;;) {
        if (Given.SendsToMake > 0 && datagrams >= Given.SendsToMake) {
            reason = EndCount;
            break;
        }
        // Each datagram's lines are out before the next wait, wherever they go.
        if (Speaking() || Given.JsonLines)
            WriteLine("", 0, true);
        // Without a wait the receive itself waits: an interrupt cuts it short.
        int waited = Given.WaitMilliseconds > 0 ? WaitForDatagram(ClientSocket, Given.WaitMilliseconds) : WaitReady;
        if (waited == WaitInterrupted || Interrupted())
            break;
        if (waited == WaitTimedOut) {
            Say(MsgListenIdle, Given.WaitText);
            reason = EndWait;
            break;
        }
        AddressRecord from = {};
        int from_length = RecordSize(local);
        Arrival arrival;
        int count = ReceiveArriving(ClientSocket, Datagram, sizeof Datagram, reinterpret_cast<sockaddr*>(&from),
                                    &from_length, arrival);
        if (count == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (Interrupted())
                break;
            // A sender's port closed since its last datagram (its ICMP
            // report), or a datagram too large: the listener goes on; but a
            // receive that fails again and again ends it.
            if (++failures >= MaxFailures) {
                SayFailure(MsgRecvError, error);
                Fail("recvfrom", error);
            }
            SayFailure(MsgRecvErrorCounted, error);
            ReportError("recvfrom", error, false, 0);
            continue;
        }
        failures = 0;
        ++datagrams;
        bytes += count;
        last = MonotonicMicroseconds();
        first = first < 0 ? last : first;
        CountSender(from);
        char interface_name[64];
        ShowArrival(count, from, arrival, interface_name, sizeof interface_name);
        if (Speaking())
            ShowDatagram(Datagram, count, MsgMessageReceived);
        int dscp = -1;
        int reflection = Given.Reflecting ? BuildReflection(count, from, arrival, dscp) : 0;
        ReportDatagram(datagrams, from, arrival, interface_name, Datagram, count,
                       Given.Reflecting ? &Carried : nullptr);
        if (reflection > 0)
            SendReflection(reflection, dscp, from, datagrams);
        else if (Given.Reflecting)
            continue;
        else if (Given.EchoBack)
            SendReply(Datagram, count, from, datagrams);
        else if (Given.DatagramLength >= 0)
            SendReply(SendBuffer, Given.NumberedData != nullptr ? NumberData(datagrams) : Given.DatagramLength, from,
                      datagrams);
    }
    OutputMuted = false;
    long long spent = first < 0 ? 0 : last - first;
    Say(MsgListenSummary, datagrams, datagrams == 1 ? "" : "s", bytes, SenderCount, SenderCount == 1 ? "" : "s",
        spent / 1000000, static_cast<int>(spent / 1000 % 1000));
    ReportListenEnd(reason, datagrams, bytes, SenderCount, spent);
    return datagrams > 0 ? 0 : 1;
}
