// SNMP: a version 2c GetRequest for one OID; the response's header and
// each variable as net-snmp shows it, OID = TYPE: VALUE.
#include <cstdio>
#include <cstring>

#include "../wire/ber.h"
#include "../items/lines.h"
#include "messages.h"
#include "services.h"
#include "../wire/snmp_pdu.h"

namespace {

const char* Community = "public"; // from the argument, up to its "/"
int CommunityLength = 6;
unsigned long Arcs[MaxOidArcs];
int ArcCount = 0;
unsigned long LastRequestId = 0;

const char* Prepare(const char* argument)
{
    const char* slash = std::strchr(argument, '/');
    Community = argument;
    CommunityLength = static_cast<int>(slash != nullptr ? slash - argument : std::strlen(argument));
    const char* oid = slash != nullptr ? slash + 1 : "1.3.6.1.2.1.1.1.0";
    return ReadOidText(oid, Arcs, ArcCount) ? nullptr : MsgBadOid;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request&)
{
    if (!NewSnmpRequestId(LastRequestId))
        return NoRandomBytes;
    unsigned char binding[8 + 10 * MaxOidArcs]; // the OID and a NULL
    int oid = WriteOidValue(nullptr, Arcs, ArcCount);
    unsigned char* at = binding + WriteBerHeader(binding, 0x30, WriteBerHeader(nullptr, 0x06, oid) + oid + 2);
    at += WriteBerHeader(at, 0x06, oid);
    at += WriteOidValue(at, Arcs, ArcCount);
    *at++ = 0x05;
    *at++ = 0x00;
    int length = WriteSnmpV2cMessage(datagram, room, Community, CommunityLength, 0xA0, LastRequestId, binding,
                                     static_cast<int>(at - binding));
    int written = WriteSnmpV2cLine(line, LastRequestId, Community, CommunityLength);
    written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), ", GetRequest ");
    for (int index = 0; index < ArcCount; ++index)
        written += std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written), "%s%lu",
                                 index > 0 ? "." : "", Arcs[index]);
    return length;
}

void Describe(Reader& bytes, const ReplyFacts&, Description& out)
{
    int length = bytes.Left();
    const unsigned char* reply = bytes.Rest();
    DescribeSnmpResponse(reply, length, LastRequestId, out);
}

} // namespace

extern const Service SnmpService = {"snmp", "SNMP", "an", 161, "COMMUNITY[/OID]", "public/1.3.6.1.2.1.1.1.0",
                                    "a version 2c GetRequest (default public/1.3.6.1.2.1.1.1.0)",
                                    Prepare, Build, Describe, SnmpRequestId, nullptr, nullptr};
