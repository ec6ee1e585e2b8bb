// A trap receiver asked with a version 2c InformRequest, which it answers
// (a trap it never answers): sysUpTime.0 and snmpTrapOID.0, a test
// notification under the documentation's enterprise number, never a
// coldStart that a receiver would record as an agent's reboot.
#include <cstdio>
#include <cstring>

#include "../wire/snmp_pdu.h"
#include "services.h"

namespace {

const char* Community = "public";
int CommunityLength = 6;

// What a reply is compared with: the request's ID.
struct SnmptrapState {
    unsigned long request_id;
};

const char* Prepare(const char* argument)
{
    Community = argument;
    CommunityLength = static_cast<int>(std::strlen(argument));
    return nullptr;
}

int Build(unsigned char* datagram, int room, char* line, const ProbeTarget&, Request& request)
{
    unsigned long& request_id = RequestState<SnmptrapState>(request).request_id;
    if (!NewSnmpRequestId(request_id))
        return NoRandomBytes;
    // sysUpTime.0 = Timeticks 0, snmpTrapOID.0 = 1.3.6.1.4.1.32473.0.1
    static const unsigned char Bindings[] = {0x30, 0x0D, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03,
                                             0x00, 0x43, 0x01, 0x00, 0x30, 0x18, 0x06, 0x0A, 0x2B, 0x06, 0x01,
                                             0x06, 0x03, 0x01, 0x01, 0x04, 0x01, 0x00, 0x06, 0x0A, 0x2B, 0x06,
                                             0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x00, 0x01};
    int length = WriteSnmpV2cMessage(datagram, room, Community, CommunityLength, 0xA6, request_id, Bindings,
                                     static_cast<int>(sizeof Bindings));
    int written = WriteSnmpV2cLine(line, request_id, Community, CommunityLength);
    std::snprintf(line + written, static_cast<size_t>(RequestLineSize - written),
                  ", InformRequest sysUpTime.0 = 0, snmpTrapOID.0 = 1.3.6.1.4.1.32473.0.1");
    return length;
}

void Describe(Reader& bytes, const ReplyFacts& facts, Description& out)
{
    DescribeSnmpResponse(bytes, RequestState<SnmptrapState>(facts.request).request_id, out);
}

} // namespace

extern const Service SnmptrapService = {
    "snmptrap",
    "SNMP",
    "an",
    162,
    "COMMUNITY",
    "public",
    "a version 2c InformRequest of a test notification (default community public), which a trap receiver answers",
    Prepare,
    Build,
    Describe,
    SnmpRequestId,
    nullptr,
    nullptr,
    {{"value"}}};
