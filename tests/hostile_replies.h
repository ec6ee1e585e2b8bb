// The hostile replies: for each, the service asked, the reply that comes
// and the line that must describe it (without "Korrapin: " and the line
// end). Both the built program and the describers in-process are held to
// them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"

// The bytes of the values, each 0 to 255.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

struct Hostile {
    const char* name;
    const char* probe;
    std::string reply;
    const char* line; // the description's line, without "Korrapin: " and the line end
};

inline std::string DnsHeader(int questions, int answers)
{
    return Bytes({0x11, 0x11, 0x81, 0x80, 0, questions, 0, answers, 0, 0, 0, 0});
}

inline std::string ARecord(const std::string& name)
{
    return name + Bytes({0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 192, 0, 2, 4});
}

inline std::string ManyAnswers(int count)
{
    std::string reply = Bytes({0x11, 0x11, 0x81, 0x80, 0, 0, 0, count, 0, 0, 0, 0});
    for (int index = 0; index < count; ++index)
        reply += ARecord(Bytes({1, 'a' + index % 26, 0}));
    return reply;
}

// A DHCP reply of xid 0x11111111 with the options given after the magic
// cookie, its op as given, and its file field (for an overload) as given.
inline std::string DhcpReply(const std::string& options, int op = 2, const std::string& file = "")
{
    std::string header = Bytes({op, 1, 6, 0, 0x11, 0x11, 0x11, 0x11}) + std::string(100, '\0') + file +
                         std::string(128 - file.size(), '\0');
    return header + Bytes({99, 130, 83, 99}) + options;
}

// A KNXnet/IP message of the service type with the body after its header,
// its total length the body's and the header's unless given.
inline std::string KnxMessage(int type, const std::string& body, int total = -1)
{
    int length = total >= 0 ? total : static_cast<int>(body.size()) + 6;
    return Bytes({6, 0x10, type >> 8, type & 0xFF, length >> 8, length & 0xFF}) + body;
}

// A device DIB of the friendly name (at most 30 bytes), individual address 1.1.5.
inline std::string KnxDevice(const std::string& name)
{
    return Bytes({54,   1,    0x20, 0x01, 0x11, 0x05, 0, 0, 0, 0xfa, 0x12, 0x34,
                  0x56, 0x78, 224,  0,    23,   12,   2, 0, 0, 0,    2,    2}) +
           name + std::string(30 - name.size(), '\0');
}

// A BACnet/IP I-Am of the device, its BVLC length the datagram's unless given.
inline std::string BacnetIAm(int instance, int length = 20, const std::string& after = "")
{
    return Bytes({0x81,
                  0x0A,
                  length >> 8,
                  length & 0xFF,
                  1,
                  0,
                  0x10,
                  0,
                  0xC4,
                  0x02,
                  instance >> 16 & 0x3F,
                  instance >> 8 & 0xFF,
                  instance & 0xFF,
                  0x22,
                  0x05,
                  0xC4,
                  0x91,
                  3,
                  0x21,
                  8}) +
           after;
}

// An EtherNet/IP ListIdentity reply of the data, sender context 1 to 8, its
// length the data's unless given.
inline std::string EnipReply(const std::string& data, int length = -1, int status = 0)
{
    int size = length >= 0 ? length : static_cast<int>(data.size());
    return Bytes({0x63, 0, size & 0xFF, size >> 8, 0, 0, 0, 0, status, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}) +
           data;
}

// An identity item of the product name, its length the fields' unless given.
inline std::string EnipIdentity(const std::string& name, int length = -1)
{
    int size = length >= 0 ? length : 34 + static_cast<int>(name.size());
    return Bytes({0x0C,
                  0,
                  size & 0xFF,
                  size >> 8,
                  1,
                  0,
                  0,
                  2,
                  0xAF,
                  0x12,
                  192,
                  0,
                  2,
                  7,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  1,
                  0,
                  0x0E,
                  0,
                  55,
                  0,
                  20,
                  11,
                  0x60,
                  0,
                  1,
                  0,
                  0,
                  0,
                  static_cast<int>(name.size())}) +
           name + Bytes({3});
}

// A SQL Server Browser's SVR_RESP of the text, its size the text's unless given.
inline std::string SqlResponse(const std::string& text, int size = -1)
{
    int length = size >= 0 ? size : static_cast<int>(text.size());
    return Bytes({5, length & 0xFF, length >> 8}) + text;
}

// An XDMCP message of the opcode and the ARRAY8s, its length theirs unless given.
inline std::string XdmcpMessage(int opcode, std::initializer_list<std::string> arrays, int length = -1)
{
    std::string body;
    for (const std::string& array : arrays)
        body += Bytes({static_cast<int>(array.size()) >> 8, static_cast<int>(array.size()) & 0xFF}) + array;
    int size = length >= 0 ? length : static_cast<int>(body.size());
    return Bytes({0, 1, 0, opcode, size >> 8, size & 0xFF}) + body;
}

// A CLDAP searchResDone of message ID 1 with the result code and diagnostic message.
inline std::string CldapDone(int code, const std::string& diagnostic)
{
    std::string done = Bytes({0x0a, 1, code, 0x04, 0, 0x04, static_cast<int>(diagnostic.size())}) + diagnostic;
    std::string body = Bytes({0x02, 1, 1, 0x65, static_cast<int>(done.size())}) + done;
    return Bytes({0x30, static_cast<int>(body.size())}) + body;
}

// A CLDAP searchResEntry of message ID 1 holding a Netlogon value of the
// opcode, flags 0x0000001d, a GUID of bytes 1 to 16, and the names given
// (the rest of the value) after it.
inline std::string CldapEntry(const std::string& names, int opcode = 23)
{
    std::string value = Bytes({opcode, 0, 0, 0, 0x1d, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) +
                        names;
    std::string values = Bytes({0x31, static_cast<int>(value.size()) + 2, 0x04, static_cast<int>(value.size())}) +
                         value;
    std::string attribute = Bytes({0x04, 8}) + "Netlogon" + values;
    std::string attributes = Bytes({0x30, static_cast<int>(attribute.size()) + 2, 0x30,
                                    static_cast<int>(attribute.size())}) +
                             attribute;
    std::string entry = Bytes({0x04, 0}) + attributes;
    std::string body = Bytes({0x02, 1, 1, 0x64, static_cast<int>(entry.size())}) + entry;
    return Bytes({0x30, static_cast<int>(body.size())}) + body;
}

// ... and its searchResDone of success after it.
inline std::string CldapNetlogon(const std::string& names, int opcode = 23)
{
    return CldapEntry(names, opcode) + CldapDone(0, "");
}

// An SLP version 2 message of the function, XID 0x1234, language en, with
// the body, its length the message's own or the one given.
inline std::string SlpReply(int function, const std::string& body, int length = -1)
{
    int size = length >= 0 ? length : 16 + static_cast<int>(body.size());
    return Bytes({2, function, 0, size >> 8, size & 0xFF, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 2}) + "en" + body;
}

inline std::string Repeated(const std::string& text, int count)
{
    std::string all;
    for (int index = 0; index < count; ++index)
        all += text;
    return all;
}

// A WS-Discovery answer of the action given, relating to another request,
// with the body's matches given.
inline std::string WsdReply(const std::string& matches, const std::string& action = "ProbeMatches")
{
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Header>"
           "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/" +
           action +
           "</wsa:Action>"
           "<wsa:MessageID>urn:uuid:00000000-0000-4000-8000-000000000001</wsa:MessageID>"
           "<wsa:RelatesTo>urn:uuid:00000000-0000-4000-8000-000000000002</wsa:RelatesTo>"
           "</soap:Header><soap:Body><wsd:ProbeMatches>" +
           matches + "</wsd:ProbeMatches></soap:Body></soap:Envelope>";
}

// An IKEv2 IKE_SA_INIT response to another initiator, of the payloads
// given (the first's type given) and the length they make, or the one given.
inline std::string IkeReply(int first, const std::string& payloads, int length = -1)
{
    int size = length >= 0 ? length : 28 + static_cast<int>(payloads.size());
    return std::string(8, '\x01') + std::string(8, '\x02') +
           Bytes({first, 0x20, 34, 0x20, 0, 0, 0, 0, 0, 0, size >> 8, size & 0xff}) + payloads;
}

// An IKEv1 reply of one SA, its one proposal of the length given (8: its
// header alone, so that its transform stands outside it; 20: the
// transform's too) and the transform of the attributes given.
inline std::string IkeV1Sa(int proposal, const std::string& attributes)
{
    int transform = 8 + static_cast<int>(attributes.size()), sa = 4 + 8 + 8 + transform;
    std::string doi = Bytes({0, 0, 0, 1, 0, 0, 0, 1}); // IPsec, identity only
    return IkeReply(1, Bytes({0, 0, 0, sa}) + doi + Bytes({0, 0, 0, proposal, 1, 1, 0, 1}) +
                           Bytes({0, 0, 0, transform, 1, 1, 0, 0}) + attributes)
        .replace(17, 1, Bytes({0x10}));
}

// A DTLS record of the type holding the bytes, epoch 0.
inline std::string DtlsRecord(int type, const std::string& bytes)
{
    int size = static_cast<int>(bytes.size());
    return Bytes({type, 0xfe, 0xfd, 0, 0, 0, 0, 0, 0, 0, 1, size >> 8, size & 0xff}) + bytes;
}

// A whole handshake message of the type.
inline std::string DtlsHandshake(int type, const std::string& body)
{
    int size = static_cast<int>(body.size());
    return Bytes({type, 0, size >> 8, size & 0xff, 0, 1, 0, 0, 0, 0, size >> 8, size & 0xff}) + body;
}

inline std::string Ber(int tag, const std::string& value)
{
    return Bytes({tag, static_cast<int>(value.size())}) + value;
}

// The bytes after their length in three bytes (and extra more), as a
// Certificate message writes its list and each certificate in it.
inline std::string Length24(const std::string& bytes, int extra = 0)
{
    int size = static_cast<int>(bytes.size()) + extra;
    return Bytes({size >> 16, (size >> 8) & 0xff, size & 0xff}) + bytes;
}

// An item of a length under 256, in the short form where it fits.
inline std::string Der(int tag, const std::string& value)
{
    int size = static_cast<int>(value.size());
    return (size < 128 ? Bytes({tag, size}) : Bytes({tag, 0x81, size})) + value;
}

// Public keys' information: an algorithm and a BIT STRING.
const std::string Ed25519Key = Ber(0x30, Ber(0x30, Ber(6, Bytes({0x2b, 0x65, 0x70}))) + Ber(3, Bytes({0, 1, 1, 1, 1})));
// ... RSA's, of a modulus of 8 bits after a zero byte
const std::string RsaKey = Ber(0x30,
                               Ber(0x30, Ber(6, Bytes({0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 1, 1, 1})) + Ber(5, "")) +
                                   Ber(3, Bytes({0}) + Ber(0x30, Ber(2, Bytes({0, 0xc1})) + Ber(2, Bytes({3})))));
// ... and of an algorithm without a name here, 1.2.3
const std::string OtherKey = Ber(0x30, Ber(0x30, Ber(6, Bytes({0x2a, 3}))) + Ber(3, Bytes({0})));

// An X.509 certificate of the subject given (its SETs' bytes), issued by
// CN=i, valid through 2026, of the key given.
inline std::string DerCertificate(const std::string& subject, const std::string& key = Ed25519Key)
{
    std::string ed25519 = Ber(0x30, Ber(6, Bytes({0x2b, 0x65, 0x70})));
    std::string issuer = Ber(0x30, Ber(0x31, Ber(0x30, Ber(6, Bytes({0x55, 4, 3})) + Ber(0x0c, "i"))));
    std::string validity = Ber(0x30, Ber(0x17, "260101000000Z") + Ber(0x17, "270101000000Z"));
    std::string tbs = Der(0x30, Ber(0xa0, Ber(2, Bytes({2}))) + Ber(2, Bytes({1})) + ed25519 + issuer + validity +
                                    Ber(0x30, subject) + key);
    return Der(0x30, tbs + ed25519 + Ber(3, Bytes({0}) + std::string(2, '\x02')));
}

// A Name's attribute of the type (the OID's bytes) and value, in a SET of its own.
inline std::string NameAttribute(const std::string& type, const std::string& value)
{
    return Ber(0x31, Ber(0x30, Ber(6, type) + Ber(0x0c, value)));
}

const std::string SubjectCn = NameAttribute(Bytes({0x55, 4, 3}), "s"); // CN=s
// ... and one whose value runs past its pair
const std::string SubjectCnPastItsPair = Ber(0x31, Ber(0x30, Ber(6, Bytes({0x55, 4, 3})) + Bytes({0x0c, 9, 's'})));

// A KRB-ERROR of the code, at the server time given, for realm R, with
// the e-data given.
inline std::string KrbError(int code, const std::string& time, const std::string& data = "")
{
    std::string name = Ber(0x30,
                           Ber(0xa0, Ber(2, Bytes({2}))) + Ber(0xa1, Ber(0x30, Ber(0x1b, "krbtgt") + Ber(0x1b, "R"))));
    std::string body = Ber(0xa0, Ber(2, Bytes({5}))) + Ber(0xa1, Ber(2, Bytes({30}))) + Ber(0xa4, Ber(0x18, time)) +
                       Ber(0xa5, Ber(2, Bytes({0}))) + Ber(0xa6, Ber(2, Bytes({code}))) + Ber(0xa9, Ber(0x1b, "R")) +
                       Ber(0xaa, name) + (data.empty() ? "" : Ber(0xac, Ber(4, data)));
    return Ber(0x7e, Ber(0x30, body));
}

inline std::string SnmpResponse(const std::string& binding_value)
{
    std::string binding = Ber(0x30, Ber(0x06, Bytes({0x2b, 6, 1, 2, 1, 1, 1, 0})) + binding_value);
    std::string pdu = Ber(0xa2, Ber(2, Bytes({1})) + Ber(2, Bytes({0})) + Ber(2, Bytes({0})) + Ber(0x30, binding));
    return Ber(0x30, Ber(2, Bytes({1})) + Ber(4, "public") + pdu);
}

// An SNMPv3 Report to a discovery: the engine ID given, boots 1, time 5,
// usmStatsUnknownEngineIDs.0 = 3, with the message's flags given.
inline std::string Snmpv3Report(const std::string& engine_id, int flags = 0)
{
    std::string usm = Ber(0x30, Ber(4, engine_id) + Ber(2, Bytes({1})) + Ber(2, Bytes({5})) + Ber(4, "") + Ber(4, "") +
                                    Ber(4, ""));
    std::string binding = Ber(0x30, Ber(0x06, Bytes({0x2b, 6, 1, 6, 3, 15, 1, 1, 4, 0})) + Ber(0x41, Bytes({3})));
    std::string pdu = Ber(0xa8, Ber(2, Bytes({1})) + Ber(2, Bytes({0})) + Ber(2, Bytes({0})) + Ber(0x30, binding));
    std::string header = Ber(0x30, Ber(2, Bytes({1})) + Ber(2, Bytes({0x05, 0xdc})) + Ber(4, Bytes({flags})) +
                                       Ber(2, Bytes({3})));
    return Ber(0x30, Ber(2, Bytes({3})) + header + Ber(4, usm) + Ber(0x30, Ber(4, "") + Ber(4, "") + pdu));
}

// The engine ID's line of a Report, its bytes in hex and what follows.
inline std::string EngineLine(const std::string& engine_id, const std::string& after)
{
    std::string line = "Engine ID";
    char pair[4];
    for (unsigned char byte : engine_id) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        line += std::string(" ") + pair;
    }
    return line + after;
}

const std::string TextEngine = Bytes({0x80, 0, 0x7e, 0xd9, 4}) + "x\nKorrapin: fake";
const std::string LongEngine(33, '\x01');
const std::string EmptyEngineLine = EngineLine("", " none");
const std::string LongEngineLine = EngineLine(LongEngine, " (not 5 to 32 bytes)");
const std::string TextEngineLine = EngineLine(TextEngine,
                                              ": enterprise 32473 (documentation), text \"x\\x0aKorrapin: fake\"");
const std::string Ipv4EngineLine = EngineLine(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1}),
                                              ": enterprise 9 (Cisco), IPv4 192.0.2.1");
const std::string MacEngineLine = EngineLine(Bytes({0x80, 0, 0x1f, 0x88, 3, 2, 0, 0x5e, 0x10, 0, 1}),
                                             ": enterprise 8072 (net-snmp), MAC 02:00:5e:10:00:01");
// An SNMPv3 message in the clear of the scoped PDU's bytes given.
inline std::string Snmpv3Scoped(const std::string& scoped)
{
    std::string usm = Ber(0x30,
                          Ber(4, "") + Ber(2, Bytes({1})) + Ber(2, Bytes({5})) + Ber(4, "") + Ber(4, "") + Ber(4, ""));
    std::string header = Ber(0x30, Ber(2, Bytes({1})) + Ber(2, Bytes({0x05, 0xdc})) + Ber(4, Bytes({0})) +
                                       Ber(2, Bytes({3})));
    return Ber(0x30, Ber(2, Bytes({3})) + header + Ber(4, usm) + Ber(0x30, scoped));
}

const std::string OlderEngineLine = EngineLine(Bytes({0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8}),
                                               ": enterprise 9 (Cisco), the older form");

inline std::string NtpReply(int first, int stratum, const std::string& reference)
{
    return Bytes({first, stratum, 6, 0xe9, 0, 0, 0, 0, 0, 0, 0, 0}) + reference + std::string(32, '\x01');
}

// A portmapper's reply to another request, accepted with SUCCESS: a
// verifier of the length and bytes given (padded as given), and the words
// of the list after the status.
inline std::string RpcSuccess(const std::string& verifier, int verifier_length, const std::string& list)
{
    return Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, verifier_length}) + verifier +
           Bytes({0, 0, 0, 0}) + list;
}

// A registration in the portmapper's list, after its word 1.
inline std::string Registration(int program, int version, int protocol, int port)
{
    std::string words = Bytes({0, 0, 0, 1});
    for (int word : {program, version, protocol, port})
        words += Bytes({word >> 24 & 0xff, word >> 16 & 0xff, word >> 8 & 0xff, word & 0xff});
    return words;
}

inline std::string StunReply(const std::string& attributes)
{
    return Bytes({1, 1, 0, static_cast<int>(attributes.size())}) + Bytes({0x21, 0x12, 0xa4, 0x42}) +
           std::string(12, '\x07') + attributes;
}

// An ASF Presence Pong of message tag 1 whose data gives the length given,
// the entities and the interactions given.
inline std::string PresencePong(int data_length, int entities, int interactions)
{
    return Bytes({6,    0,    0xff, 6, 0, 0, 0x11,     0xbe,         0x40, 1, 0, data_length, 0, 0,
                  0x11, 0xbe, 0,    0, 0, 0, entities, interactions, 0,    0, 0, 0,           0, 0});
}

// A Teredo answer: the authentication indicator of nonce 1, an origin
// indication of 192.0.2.2 port 40000 (obfuscated), and an IPv6 packet from a
// link-local router of the ICMPv6 message given, its payload length as given
// or the message's.
inline std::string TeredoReply(const std::string& icmp, int payload = -1)
{
    int size = payload >= 0 ? payload : static_cast<int>(icmp.size());
    std::string link_local = Bytes({0xfe, 0x80}) + std::string(13, '\0') + Bytes({1});
    std::string ipv6 = Bytes({0x60, 0, 0, 0, size >> 8, size & 0xff, 58, 255}) + link_local + link_local;
    return Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x63, 0xbf, 0x3f, 0xff, 0xfd, 0xfd}) + ipv6 + icmp;
}

// A Router Advertisement of the options given.
inline std::string RouterAdvertisement(const std::string& options)
{
    return Bytes({134, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0xd0}) + options;
}

inline const std::vector<Hostile>& HostileReplies()
{
    static const std::vector<Hostile> rows = {
        Hostile{"DnsShortHeader", "dns", Bytes({0x11, 0x11, 0x81, 0x80, 0}),
                "Not a DNS reply: the header needs 12 bytes, 5 came"},
        Hostile{"MdnsShortHeader", "mdns", Bytes({0x11, 0x11, 0x81, 0x80, 0}),
                "Not an mDNS reply: the header needs 12 bytes, 5 came"},
        Hostile{"DnsCountsPastTheEnd", "dns", DnsHeader(0, 3), "Not a DNS reply: a name runs past the end"},
        Hostile{"DnsPointerLoop", "dns", DnsHeader(1, 0) + Bytes({0xc0, 12, 0, 1, 0, 1}),
                "Not a DNS reply: a compression pointer points forward or into its own name"},
        Hostile{"DnsPointerIntoItsOwnName", "dns", DnsHeader(1, 0) + Bytes({1, 'a', 0xc0, 12, 0, 1, 0, 1}),
                "Not a DNS reply: a compression pointer points forward or into its own name"},
        Hostile{"DnsForwardPointer", "dns", DnsHeader(1, 0) + Bytes({0xc0, 18, 0, 1, 0, 1, 1, 'a', 0}),
                "Not a DNS reply: a compression pointer points forward or into its own name"},
        Hostile{"DnsPointerPastTheEnd", "dns", DnsHeader(1, 0) + Bytes({0xc0}),
                "Not a DNS reply: a compression pointer runs past the end"},
        Hostile{"DnsDataPastTheEnd", "dns", DnsHeader(0, 1) + Bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 9, 1, 2}),
                "Not a DNS reply: a record's data runs past the end"},
        Hostile{"DnsQuery", "dns", Bytes({0x11, 0x11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "Not a DNS reply: it is a query (QR is 0), ID 0x1111"},
        Hostile{"DnsControlBytesInAName", "dns",
                DnsHeader(0, 1) + ARecord(Bytes({6, 'a', '\n', 'K', ' ', '.', '\\', 0})),
                "answer a\\010K\\032\\.\\\\. 0 IN A 192.0.2.4"},
        Hostile{"DnsLineEndInAText", "dns",
                DnsHeader(0, 1) + Bytes({0, 0, 16, 0, 1, 0, 0, 0, 0, 0, 19, 18}) + "x\r\nKorrapin: fake\"",
                "answer . 0 IN TXT \"x\\013\\010Korrapin: fake\\\"\""},
        Hostile{"DnsFiftyRecordsListed", "dns", ManyAnswers(60), "10 more records not listed"},
        Hostile{"DnsUnknownTypeGeneric", "dns", DnsHeader(0, 1) + Bytes({0, 0, 99, 0, 1, 0, 0, 0, 5, 0, 2, 0xab, 0x01}),
                "answer . 5 IN TYPE99 \\# 2 AB01"},
        // A pointer inside a record's data counts from the message's start, back to the question's name.
        Hostile{"DnsPointerInDataGoesBack", "dns",
                DnsHeader(1, 1) + Bytes({1, 'a', 0, 0, 1, 0, 1, 0xc0, 12, 0, 5, 0, 1, 0, 0, 0, 9, 0, 2, 0xc0, 12}),
                "answer a. 9 IN CNAME a."},
        Hostile{"DnsDataNamePastItsData", "dns", DnsHeader(0, 1) + Bytes({0, 0, 5, 0, 1, 0, 0, 0, 0, 0, 2, 1, 'a', 0}),
                "Not a DNS reply: a name runs past its record's data"},
        Hostile{"DnsMx", "dns",
                DnsHeader(0, 1) + Bytes({0, 0, 15, 0, 1, 0, 0, 0, 0, 0, 8, 0, 10, 4, 'm', 'a', 'i', 'l', 0}),
                "answer . 0 IN MX 10 mail."},
        Hostile{"DnsSrv", "dns",
                DnsHeader(0, 1) + Bytes({0, 0, 33, 0, 1, 0, 0, 0, 0, 0, 9, 0, 1, 0, 2, 0x13, 0xc4, 1, 'h', 0}),
                "answer . 0 IN SRV 1 2 5060 h."},
        Hostile{"DnsSoa", "dns", DnsHeader(0, 1) + Bytes({0, 0, 6, 0, 1, 0, 0, 0, 60, 0, 22, 0, 0, 0, 0, 0, 1,
                                                          0, 0, 0, 2, 0, 0, 0, 3, 0,  0, 0,  4, 0, 0, 0, 5}),
                "answer . 60 IN SOA . . 1 2 3 4 5"},
        Hostile{"DnsSoaFieldsShort", "dns",
                DnsHeader(0, 1) + Bytes({0, 0, 6, 0, 1, 0, 0, 0, 0, 0, 18, 0, 0}) + std::string(16, '\1'),
                "Not a DNS reply: a record's data does not fit its length"},
        Hostile{"DnsTxtStringPastItsData", "dns",
                DnsHeader(0, 1) + Bytes({0, 0, 16, 0, 1, 0, 0, 0, 0, 0, 3, 5, 'a', 'b', 'c', 'd', 'e'}),
                "Not a DNS reply: a record's data does not fit its length"},
        Hostile{"DnsAddressOfTheWrongSize", "dns",
                DnsHeader(0, 1) + Bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 3, 192, 0, 2}), "answer . 0 IN A \\# 3 C00002"},
        Hostile{"DnsEdnsDo", "dns",
                Bytes({0x11, 0x11, 0x81, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 41, 4, 0xd0, 0, 0, 0x80, 0, 0, 0}),
                "additional EDNS version 0, UDP size 1232, flags do"},
        Hostile{"MdnsCacheFlush", "mdns",
                DnsHeader(0, 1) + Bytes({1, 'a', 0, 0, 1, 0x80, 1, 0, 0, 0, 120, 0, 4, 192, 0, 2, 4}),
                "answer a. 120 IN A 192.0.2.4 (cache flush)"},
        Hostile{"MdnsPointerPastTheEnd", "mdns", DnsHeader(0, 1) + Bytes({1, 'a', 0xc0}),
                "Not an mDNS reply: a compression pointer runs past the end"},
        Hostile{"NtpShortHeader", "ntp", std::string(47, '\x24'),
                "Not an NTP reply: the header needs 48 bytes, 47 came"},
        Hostile{"NtpClientMode", "ntp", NtpReply(0x23, 2, "abcd"), "Not an NTP reply: mode 3 (client) is no server's"},
        Hostile{"NtpKissOfDeath", "ntp", NtpReply(0xe4, 0, "RATE"),
                "NTP reply to another request: leap unsynchronised, version 4, mode 4 (server), stratum 0, kiss code "
                "RATE (a refusal)"},
        Hostile{"NtpReferenceEscaped", "ntp", NtpReply(0x24, 1, "G\nP\\"), "Reference ID G\\x0aP\\\\"},
        Hostile{"NtpExtensionField", "ntp", NtpReply(0x24, 2, "abcd") + Bytes({1, 4, 0, 28}) + std::string(24, '\x09'),
                "Extension field 0x0104 of 28 bytes"},
        Hostile{"NtpMac", "ntp", NtpReply(0x24, 2, "abcd") + Bytes({0, 0, 0, 7}) + std::string(16, '\x55'),
                "MAC of key ID 7, a digest of 16 bytes"},
        Hostile{"NtpCryptoNak", "ntp", NtpReply(0x24, 2, "abcd") + Bytes({0, 0, 0, 0}), "Crypto-NAK, key ID 0"},
        Hostile{"NtpExtensionFieldPastTheEnd", "ntp",
                NtpReply(0x24, 2, "abcd") + Bytes({1, 4, 1, 0}) + std::string(28, '\0'),
                "Not an NTP reply: it is cut short at byte 80"},
        Hostile{"NtpExtensionFieldTooShort", "ntp",
                NtpReply(0x24, 2, "abcd") + Bytes({1, 4, 0, 6}) + std::string(24, '\0'),
                "Not an NTP reply: extension field 0x0104 has a length of 6 bytes, less than 16 or no multiple of 4"},
        Hostile{"NtpExtensionFieldOfNoWholeWords", "ntp",
                NtpReply(0x24, 2, "abcd") + Bytes({1, 4, 0, 30}) + std::string(26, '\0'),
                "Not an NTP reply: extension field 0x0104 has a length of 30 bytes, less than 16 or no multiple of 4"},
        Hostile{"NtpTrailerOfNoKind", "ntp", NtpReply(0x24, 2, "abcd") + std::string(10, '\0'),
                "Not an NTP reply: its last 10 bytes are neither a MAC nor an extension field"},
        Hostile{"NtpFieldThenCutMac", "ntp",
                NtpReply(0x24, 2, "abcd") + Bytes({1, 4, 0, 28}) + std::string(24, '\0') + Bytes({0, 0, 0, 7, 1}),
                "Not an NTP reply: its last 5 bytes are neither a MAC nor an extension field"},
        Hostile{"SnmpLengthPastTheEnd", "snmp", Bytes({0x30, 0x82, 0xff, 0xff, 2, 1, 1}),
                "Not an SNMP reply: an item's length runs past the end"},
        Hostile{"SnmpLengthOfFiveBytes", "snmp", Bytes({0x30, 0x85, 0, 0, 0, 0, 3, 2, 1, 1}),
                "Not an SNMP reply: a length takes more than four bytes"},
        Hostile{"SnmpInnerLengthPastItsSequence", "snmp", Bytes({0x30, 3, 4, 9, 'p', 'u', 'b'}),
                "Not an SNMP reply: an item's length runs past the end"},
        Hostile{"SnmpStringWithALineEnd", "snmp", SnmpResponse(Ber(4, "line\nKorrapin: fake")),
                "1.3.6.1.2.1.1.1.0 = STRING: \"line\\x0aKorrapin: fake\""},
        Hostile{"SnmpHexString", "snmp", SnmpResponse(Ber(4, Bytes({0, 0xff, 0x10}))),
                "1.3.6.1.2.1.1.1.0 = Hex-STRING: 00 FF 10"},
        Hostile{"SnmpTimeticks", "snmp", SnmpResponse(Ber(0x43, Bytes({0x07, 0x5b, 0xcd, 0x15}))),
                "1.3.6.1.2.1.1.1.0 = Timeticks: (123456789) 14 days, 6:56:07.89"},
        Hostile{"SnmpNoSuchObject", "snmp", SnmpResponse(Ber(0x80, "")), "1.3.6.1.2.1.1.1.0 = noSuchObject"},
        Hostile{"Snmpv3Report", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1})),
                "SNMPv3 reply to another request: msgID 1, max size 1500, noAuthNoPriv, USM, Report, request ID 1, "
                "noError, index 0"},
        Hostile{"Snmpv3ReportVariable", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1})),
                "usmStatsUnknownEngineIDs.0 = Counter32: 3"},
        Hostile{"Snmpv3Ipv4Engine", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1})),
                Ipv4EngineLine.c_str()},
        Hostile{"Snmpv3MacEngine", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0x1f, 0x88, 3, 2, 0, 0x5e, 0x10, 0, 1})),
                MacEngineLine.c_str()},
        Hostile{"Snmpv3OlderEngine", "snmpv3", Snmpv3Report(Bytes({0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8})),
                OlderEngineLine.c_str()},
        Hostile{"Snmpv3TextEngineEscaped", "snmpv3", Snmpv3Report(TextEngine), TextEngineLine.c_str()},
        Hostile{"Snmpv3EngineOfNone", "snmpv3", Snmpv3Report(""), EmptyEngineLine.c_str()},
        Hostile{"Snmpv3EngineOf33Bytes", "snmpv3", Snmpv3Report(LongEngine), LongEngineLine.c_str()},
        Hostile{"Snmpv3Boots", "snmpv3", Snmpv3Report(""), "Engine boots 1, time 5 s (0 days, 0:00:05)"},
        Hostile{"Snmpv3Encrypted", "snmpv3", Snmpv3Report(Bytes({0x80, 0, 0, 9, 1, 192, 0, 2, 1}), 7),
                "SNMPv3 reply to another request: msgID 1, max size 1500, authPriv, reportable, USM, the scoped PDU "
                "encrypted"},
        Hostile{"SnmptrapResponse", "snmptrap", SnmpResponse(Ber(0x43, Bytes({0}))),
                "SNMP reply to another request: version 2c, community \"public\", request ID 1, noError, index 0"},
        Hostile{"SnmptrapInformBack", "snmptrap", Ber(0x30, Ber(2, Bytes({1})) + Ber(4, "public") + Ber(0xa6, "")),
                "Not an SNMP reply: its PDU is not a Response"},
        Hostile{"Snmpv3AVersion2cResponse", "snmpv3", SnmpResponse(Ber(0x80, "")),
                "Not an SNMPv3 reply: its version is 2c, not 3"},
        Hostile{"Snmpv3HeaderCut", "snmpv3", Ber(0x30, Ber(2, Bytes({3})) + Ber(0x30, Ber(2, Bytes({1})))),
                "Not an SNMPv3 reply: an item runs past the end"},
        // a scoped PDU in the clear whose context runs past it is malformed, not encrypted
        Hostile{"Snmpv3ContextPastItsScopedPdu", "snmpv3", Snmpv3Scoped(Bytes({4, 9, 'e'})),
                "Not an SNMPv3 reply: an item's length runs past the end"},
        // a binding that runs past the list of variables names its fault, as the message's header does
        Hostile{"SnmpBindingPastItsList", "snmp",
                Ber(0x30, Ber(2, Bytes({1})) + Ber(4, "public") +
                              Ber(0xa2, Ber(2, Bytes({1})) + Ber(2, Bytes({0})) + Ber(2, Bytes({0})) +
                                            Ber(0x30, Bytes({0x30, 20, 6, 1, 0x2b})))),
                "Not an SNMP reply: an item's length runs past the end"},
        // an OID's last arc that its value cuts short: cut where the value ends, before the NULL after it
        Hostile{"SnmpOidArcCutByItsValue", "snmp",
                Ber(0x30, Ber(2, Bytes({1})) + Ber(4, "public") +
                              Ber(0xa2, Ber(2, Bytes({1})) + Ber(2, Bytes({0})) + Ber(2, Bytes({0})) +
                                            Ber(0x30, Ber(0x30, Ber(6, Bytes({0x2b, 0x86})) + Ber(5, ""))))),
                "Not an SNMP reply: it is cut short at byte 32"},
        Hostile{"NatpmpShort", "natpmp", Bytes({0, 128, 0}), "Not a NAT-PMP reply: the header needs 8 bytes"},
        Hostile{"NatpmpRequestBack", "natpmp", Bytes({0, 0, 0, 0, 0, 0, 0, 0}), "Not a NAT-PMP reply: it is a request"},
        Hostile{"NatpmpFromAPcpServer", "natpmp", Bytes({2, 0x80, 0, 1}) + std::string(20, '\0'),
                "Not a NAT-PMP reply: it is PCP's (version 2)"},
        Hostile{"NatpmpSuccess", "natpmp", Bytes({0, 128, 0, 0, 0, 0, 1, 0, 203, 0, 113, 9}),
                "External address 203.0.113.9"},
        Hostile{"NatpmpRefused", "natpmp", Bytes({0, 128, 0, 2, 0, 0, 0, 7, 0, 0, 0, 0}),
                "NAT-PMP reply: version 0, external address, result Not Authorized (2), epoch 7 s"},
        Hostile{"NatpmpAddressCut", "natpmp", Bytes({0, 128, 0, 0, 0, 0, 1, 0, 203, 0}),
                "Not a NAT-PMP reply: it is cut short at byte 10"},
        Hostile{"NatpmpSuccessWithoutItsAddress", "natpmp", Bytes({0, 128, 0, 0, 0, 0, 1, 0}),
                "Not a NAT-PMP reply: it is cut short at byte 8"},
        Hostile{"NatpmpMappingCut", "natpmp", Bytes({0, 129, 0, 0, 0, 0, 1, 0, 0x13, 0x88, 0x13, 0x89}),
                "Not a NAT-PMP reply: it is cut short at byte 12"},
        Hostile{"NatpmpMapping", "natpmp", Bytes({0, 130, 0, 0, 0, 0, 1, 0, 0x13, 0x88, 0x13, 0x89, 0, 0, 0x0e, 0x10}),
                "Internal port 5000, external port 5001, lifetime 3600 s"},
        Hostile{"NatpmpErrorAsItsHeaderAlone", "natpmp", Bytes({0, 128, 0, 1, 0, 0, 0, 7}),
                "NAT-PMP reply: version 0, external address, result Unsupported Version (1), epoch 7 s"},
        Hostile{"PcpHeaderCut", "pcp", Bytes({2, 0x80, 0, 0}) + std::string(19, '\0'),
                "Not a PCP reply: the header needs 24 bytes"},
        Hostile{"PcpFromANatPmpServer", "pcp", Bytes({0, 128, 0, 1, 0, 0, 0, 9}),
                "PCP reply: a NAT-PMP answer, version 0, result Unsupported Version (1), epoch 9 s"},
        Hostile{"PcpOptionPastTheEnd", "pcp", Bytes({2, 0x80, 0, 0}) + std::string(20, '\0') + Bytes({1, 0, 0, 16, 0}),
                "Not a PCP reply: an option runs past the end"},
        Hostile{"PcpMapDataCut", "pcp", Bytes({2, 0x81, 0, 0}) + std::string(30, '\0'),
                "Not a PCP reply: the data of opcode 1 runs past the end"},
        Hostile{"PcpMismatchWithThirdParty", "pcp",
                Bytes({2, 0x80, 0, 12, 0, 0, 0, 0, 0, 0, 0, 5}) + std::string(12, '\0') + Bytes({1, 0, 0, 16}) +
                    std::string(10, '\0') + Bytes({0xff, 0xff, 198, 51, 100, 7}),
                "Option THIRD_PARTY (1), 16 bytes: 198.51.100.7"},
        Hostile{"PcpFromANatPmpServerEpochCut", "pcp", Bytes({0, 128, 0, 1, 0, 0}),
                "Not a PCP reply: it is cut short at byte 6"},
        Hostile{"PcpOptionHeaderCut", "pcp", Bytes({2, 0x80, 0, 0}) + std::string(20, '\0') + Bytes({1, 0}),
                "Not a PCP reply: an option runs past the end"},
        Hostile{"PcpMap", "pcp",
                Bytes({2, 0x81, 0, 0, 0, 0, 0, 60, 0, 0, 0, 5}) + std::string(12, '\0') + std::string(12, '\x09') +
                    Bytes({17, 0, 0, 0, 0x13, 0x88, 0x13, 0x89}) + std::string(10, '\0') +
                    Bytes({0xff, 0xff, 203, 0, 113, 9}),
                "Assigned external address 203.0.113.9 port 5001, internal port 5000, protocol 17"},
        Hostile{"PcpFilterPeer", "pcp",
                Bytes({2, 0x80, 0, 0}) + std::string(20, '\0') + Bytes({3, 0, 0, 20, 0, 24, 0, 0}) +
                    Bytes({0x20, 0x01, 0x0d, 0xb8}) + std::string(11, '\0') + Bytes({7}),
                "Option FILTER (3), 20 bytes: 2001:db8::7"},
        Hostile{"IpmiShort", "ipmi", Bytes({6, 0, 0xff, 7, 0, 0}),
                "Not an IPMI reply: its IPMI message runs past the end or is too short"},
        Hostile{"IpmiLengthPastTheEnd", "ipmi",
                Bytes({6, 0, 0xff, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0x81, 0x1c, 0x63, 0x20, 0, 0x38, 0}),
                "Not an IPMI reply: its IPMI message runs past the end or is too short"},
        Hostile{"IpmiOtherCommand", "ipmi",
                Bytes({6, 0, 0xff, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x81, 0x1c, 0x63, 0x20, 0, 0x01, 0, 0}),
                "Not an IPMI reply: it answers no Get Channel Authentication Capabilities"},
        Hostile{"IpmiRmcpPlus", "ipmi", Bytes({6, 0, 0xff, 7, 6, 0, 0, 0}),
                "Not an IPMI reply: it is an IPMI 2.0 (RMCP+) message"},
        Hostile{"IpmiAsfClass", "ipmi", Bytes({6, 0, 0xff, 6, 0, 0, 0x11, 0xbe, 0x40, 1, 0, 0}),
                "Not an IPMI reply: its RMCP class is not IPMI"},
        Hostile{
            "IpmiRefused", "ipmi",
            Bytes({6, 0, 0xff, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x81, 0x1c, 0x63, 0x20, 0, 0x38, 0xcc, 0}),
            "IPMI reply to another request: Get Channel Authentication Capabilities, sequence 0, completion code 0xcc "
            "(Invalid data field in request)"},
        Hostile{"IpmiAnonymousLogin", "ipmi",
                Bytes({6,    0,    0xff, 7, 0,    0, 0, 0,    0,    0,    0,    0,    0, 16, 0x81,
                       0x1c, 0x63, 0x20, 4, 0x38, 0, 1, 0x97, 0x01, 0x03, 0xf2, 0x1b, 0, 0,  0}),
                "Logins: anonymous login, per-message authentication, user-level authentication"},
        Hostile{"IpmiWithAuthenticationCode", "ipmi",
                Bytes({6, 0, 0xff, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0}) + std::string(16, '\x55') +
                    Bytes({16, 0x81, 0x1c, 0x63, 0x20, 4, 0x38, 0, 1, 0x97, 0x14, 0x03, 0xf2, 0x1b, 0, 0, 0}),
                "Speaks IPMI 1.5, IPMI 2.0; OEM ID 7154"},
        Hostile{"RmcpShort", "rmcp", Bytes({6, 0, 0xff}), "Not an RMCP reply: the RMCP header needs 4 bytes"},
        Hostile{"RmcpAck", "rmcp", Bytes({6, 0, 0xff, 0x86}), "Not an RMCP reply: it is an RMCP acknowledgement"},
        Hostile{"RmcpPingBack", "rmcp", Bytes({6, 0, 0xff, 6, 0, 0, 0x11, 0xbe, 0x80, 1, 0, 0}),
                "Not an RMCP reply: it is a Presence Ping"},
        Hostile{"RmcpPongCut", "rmcp", Bytes({6, 0, 0xff, 6, 0, 0, 0x11, 0xbe, 0x40, 1, 0, 16, 0, 0}),
                "Not an RMCP reply: the Presence Pong's data needs 16 bytes"},
        Hostile{"RmcpPong", "rmcp", Bytes({6,    0,    0xff, 6, 0, 0, 0x11, 0xbe, 0x40, 1, 0, 16, 0, 0,
                                           0x11, 0xbe, 0,    0, 0, 0, 0x81, 0xa0, 0,    0, 0, 0,  0, 0}),
                "Supports IPMI, ASF 1.0, interactions RMCP security extensions, DASH"},
        Hostile{"RmcpPongDataPastTheEnd", "rmcp", PresencePong(200, 0x81, 0xa0),
                "Not an RMCP reply: it is cut short at byte 28"},
        Hostile{"RmcpPongDataLengthShort", "rmcp", PresencePong(8, 0x81, 0xa0),
                "Not an RMCP reply: the Presence Pong's data needs 16 bytes"},
        Hostile{"RmcpPongNoInteractions", "rmcp", PresencePong(16, 0x01, 0), "Supports ASF 1.0, interactions none"},
        Hostile{"RmcpPongUnnamedInteractions", "rmcp", PresencePong(16, 0x81, 0x21),
                "Supports IPMI, ASF 1.0, interactions DASH, bit 0"},
        Hostile{
            "RmcpPongEveryInteraction", "rmcp", PresencePong(16, 0x82, 0xff),
            "Supports IPMI, ASF version 2, interactions RMCP security extensions, DASH, bit 6, bit 4, bit 3, bit 2, "
            "bit 1, bit 0"},
        Hostile{"RmcpPongSecurityExtensionsOnly", "rmcp", PresencePong(16, 0x81, 0x80),
                "Supports IPMI, ASF 1.0, interactions RMCP security extensions"},
        Hostile{
            "LlmnrFlagsNamed", "llmnr:korrapin-probe", Bytes({0x11, 0x11, 0x87, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            "LLMNR reply to another request: ID 0x1111, NOERROR, flags qr conflict truncation tentative, 0 questions, "
            "0 answers, 0 authority, 0 additional"},
        Hostile{"LlmnrQueryBack", "llmnr:korrapin-probe", Bytes({0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "Not an LLMNR reply: it is a query (QR is 0), ID 0x1111"},
        Hostile{"LlmnrNameEscaped", "llmnr:korrapin-probe", DnsHeader(0, 1) + ARecord(Bytes({3, 'a', '\n', 'b', 0})),
                "answer a\\010b. 0 IN A 192.0.2.4"},
        Hostile{"DhcpShort", "dhcp", std::string(239, '\0'),
                "Not a DHCP reply: the header needs 240 bytes with the magic cookie"},
        Hostile{"DhcpRequestBack", "dhcp", DhcpReply("", 1), "Not a DHCP reply: it is a request"},
        Hostile{"DhcpOptionPastTheEnd", "dhcp", DhcpReply(Bytes({53, 1, 5, 6, 8, 192, 0, 2, 53})),
                "Not a DHCP reply: option 6's length runs past the end"},
        Hostile{"DhcpOverloadPastTheFile", "dhcp", DhcpReply(Bytes({53, 1, 5, 52, 1, 1, 255}), 2, Bytes({3, 200, 1})),
                "Not a DHCP reply: option 3's length runs past the end"},
        Hostile{"DhcpOverloadedRouter", "dhcp",
                DhcpReply(Bytes({53, 1, 5, 52, 1, 1, 255}), 2, Bytes({3, 4, 192, 0, 2, 1, 255})),
                "Option 3 router 192.0.2.1"},
        Hostile{"DhcpNak", "dhcp", DhcpReply(Bytes({53, 1, 6, 56, 9}) + "no\nfake\x1b!" + Bytes({255})),
                "Option 56 message \"no\\x0afake\\x1b!\""},
        Hostile{
            "DhcpNakLine", "dhcp", DhcpReply(Bytes({53, 1, 6, 255})),
            "DHCP reply to another request: DHCPNAK, xid 0x11111111, yiaddr 0.0.0.0, siaddr 0.0.0.0, giaddr 0.0.0.0"},
        Hostile{"DhcpUnknownOption", "dhcp", DhcpReply(Bytes({53, 1, 5, 224, 3, 1, 2, 3, 255})),
                "Option 224 of 3 bytes"},
        Hostile{"DhcpLease", "dhcp", DhcpReply(Bytes({53, 1, 2, 51, 4, 0, 1, 0x51, 0x80, 255})),
                "Option 51 lease time 86400 s (1 days, 0:00:00)"},
        Hostile{"DhcpOverloadedServerName", "dhcp",
                DhcpReply(Bytes({53, 1, 5, 52, 1, 2, 255})).replace(44, 7, Bytes({6, 4, 192, 0, 2, 53, 255})),
                "Option 6 DNS servers 192.0.2.53"},
        Hostile{"DhcpServerInTheFile", "dhcp",
                DhcpReply(Bytes({52, 1, 1, 255}), 2, Bytes({53, 1, 2, 54, 4, 192, 0, 2, 9, 255})),
                "DHCP reply to another request: DHCPOFFER, xid 0x11111111, yiaddr 0.0.0.0, siaddr 0.0.0.0, "
                "giaddr 0.0.0.0, server 192.0.2.9"},
        Hostile{"DhcpOptionPastTheServerName", "dhcp",
                DhcpReply(Bytes({53, 1, 5, 52, 1, 3, 255})).replace(44 + 62, 2, Bytes({12, 1})),
                "Not a DHCP reply: option 12's length runs past the end"},
        Hostile{"DhcpOptionCodeAtTheEnd", "dhcp", DhcpReply(Bytes({53, 1, 5, 15})),
                "Not a DHCP reply: option 15's length runs past the end"},
        Hostile{"Dhcp6Short", "dhcp6", Bytes({7, 1, 2}), "Not a DHCPv6 reply: the header needs 4 bytes, 3 came"},
        Hostile{"Dhcp6RequestBack", "dhcp6", Bytes({11, 1, 2, 3}),
                "Not a DHCPv6 reply: its message type 11 is no Reply"},
        Hostile{"Dhcp6OptionPastTheEnd", "dhcp6", Bytes({7, 1, 2, 3, 0, 23, 0, 32}) + std::string(16, '\x20'),
                "Not a DHCPv6 reply: an option runs past the end"},
        Hostile{"Dhcp6DuidOfNone", "dhcp6", Bytes({7, 1, 2, 3, 0, 2, 0, 0}), "Server DUID of no bytes"},
        Hostile{"Dhcp6Status", "dhcp6", Bytes({7, 1, 2, 3, 0, 13, 0, 9, 0, 2}) + "no\naddr",
                "Status NoAddrsAvail (2) \"no\\x0aaddr\""},
        Hostile{"Dhcp6DomainPastTheOption", "dhcp6", Bytes({7, 1, 2, 3, 0, 24, 0, 3, 5, 'a', 'b'}),
                "Not a DHCPv6 reply: its domain list: a name runs past the end"},
        Hostile{"Dhcp6NtpServers", "dhcp6",
                Bytes({7, 1, 2, 3, 0, 56, 0, 34, 0, 1, 0, 16, 0x20, 1, 0x0d, 0xb8}) + std::string(11, '\0') +
                    Bytes({1, 0, 3, 0, 10, 3, 'n', 't', 'p', 4, 't', 'e', 's', 't', 0}),
                "NTP server ntp.test."},
        Hostile{"Dhcp6DomainList", "dhcp6", Bytes({7, 1, 2, 3, 0, 24, 0, 6, 1, 'a', 0, 1, 'b', 0}),
                "Domain list a., b."},
        // Addresses are 16 bytes each and an NTP suboption lies within its option: a part of one is cut.
        Hostile{"Dhcp6AddressesNotWhole", "dhcp6", Bytes({7, 1, 2, 3, 0, 23, 0, 20}) + std::string(20, '\x20'),
                "Not a DHCPv6 reply: it is cut short at byte 28"},
        Hostile{"Dhcp6NtpSuboptionPastTheOption", "dhcp6",
                Bytes({7, 1, 2, 3, 0, 56, 0, 8, 0, 1, 0, 16, 0x20, 1, 0x0d, 0xb8}),
                "Not a DHCPv6 reply: it is cut short at byte 16"},
        Hostile{"Dhcp6NtpSuboptionHeaderCut", "dhcp6",
                Bytes({7, 1, 2, 3, 0, 56, 0, 22, 0, 1, 0, 16}) + std::string(16, '\x20') + Bytes({0, 3}),
                "Not a DHCPv6 reply: it is cut short at byte 30"},
        Hostile{"Dhcp6NtpServerNameMalformed", "dhcp6", Bytes({7, 1, 2, 3, 0, 56, 0, 7, 0, 3, 0, 3, 5, 'a', 'b'}),
                "NTP server name malformed"},
        Hostile{"WsdUnclosedElement", "wsd",
                WsdReply("").substr(0, WsdReply("").size() - std::string("</soap:Envelope>").size()),
                "Not a WS-Discovery reply: an element is left open at the end"},
        Hostile{"WsdNestedDeep", "wsd",
                WsdReply(Repeated("<a>", 1000)), // the rest left open: the datagram stays within a reply's room
                "Not a WS-Discovery reply: its elements nest more than 64 deep"},
        Hostile{"WsdEntityNotExpanded", "wsd",
                "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY big \"Korrapin: fake\">]>" +
                    WsdReply("<wsd:ProbeMatch><wsd:Types>&big;</wsd:Types></wsd:ProbeMatch>"),
                "Types &big;"},
        Hostile{"WsdEndTagOfAnother", "wsd", WsdReply("<wsd:ProbeMatch><wsd:Types>t</wsd:Scopes></wsd:ProbeMatch>"),
                "Not a WS-Discovery reply: an end tag closes another element"},
        Hostile{"WsdTagPastTheEnd", "wsd", WsdReply("").substr(0, 30),
                "Not a WS-Discovery reply: a tag runs past the end"},
        Hostile{"WsdProbeBack", "wsd", WsdReply("", "Probe"), "Not a WS-Discovery reply: it is a Probe"},
        Hostile{"WsdHello", "wsd", WsdReply("", "Hello"), "Not a WS-Discovery reply: it is a Hello"},
        Hostile{"WsdTextEscaped", "wsd",
                WsdReply("<wsd:ProbeMatch><wsd:XAddrs>http://a/\x1b[2J\rKorrapin: fake</wsd:XAddrs></wsd:ProbeMatch>"),
                "XAddrs http://a/\\x1b[2J\\x0dKorrapin: fake"},
        Hostile{"WsdOtherRequest", "wsd",
                WsdReply("<wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:1</wsa:Address>"
                         "</wsa:EndpointReference></wsd:ProbeMatch>"),
                "WS-Discovery reply to another request: ProbeMatches, MessageID "
                "urn:uuid:00000000-0000-4000-8000-000000000001, 1 match"},
        Hostile{"SsdpStatusCut", "ssdp", "HTTP/1.1 20", "Not an SSDP reply: its status line is malformed"},
        Hostile{"CoapMarkerWithoutPayload", "coap", Bytes({0x60, 0x45, 0, 1, 0xff}),
                "Not a CoAP reply: its payload marker has no payload after it"},
        Hostile{"SipStatusNotThreeDigits", "sip", "SIP/2.0 2x0 OK\r\n\r\n",
                "Not a SIP reply: its status line is malformed"},
        Hostile{"TurnUnauthorized", "turn",
                StunReply(Bytes({0, 9, 0, 16, 0, 0, 4, 1}) + "Unauthorized" + Bytes({0, 0x14, 0, 4}) + "test")
                    .replace(0, 2, Bytes({1, 0x13})),
                "REALM \"test\""},
        Hostile{"TurnAttributeOfNoBytes", "turn", StunReply(Bytes({0, 0x15, 0, 0})).replace(0, 2, Bytes({1, 0x13})),
                "NONCE \"\""},
        Hostile{"TurnAttributePastTheEnd", "turn",
                StunReply(Bytes({0, 0x14, 0, 9, 'a', 'b', 'c', 'd'})).replace(0, 2, Bytes({1, 0x13})),
                "Not a TURN reply: attribute 0x0014's length of 9 bytes runs past the end"},
        Hostile{
            "TurnRelayed", "turn",
            StunReply(Bytes({0, 0x16, 0, 8, 0, 1, 0x21, 0x13, 0xe1, 0x12, 0xa6, 0x43})).replace(0, 2, Bytes({1, 3})),
            "XOR-RELAYED-ADDRESS 192.0.2.1 port 1"},
        Hostile{"QuicIdOf255Bytes", "quic", Bytes({0x80, 0, 0, 0, 0, 255}) + std::string(40, '\x01'),
                "Not a QUIC reply: a connection ID runs past the end"},
        Hostile{"QuicLongIdWhole", "quic",
                Bytes({0x80, 0, 0, 0, 0, 0}) + Bytes({255}) + std::string(255, '\x01') + Bytes({0, 0, 0, 1}),
                "Versions 0x00000001 (QUIC v1)"},
        Hostile{"QuicNoSourceIdLength", "quic", Bytes({0x80, 0, 0, 0, 0, 2, 1, 2}),
                "Not a QUIC reply: a connection ID runs past the end"},
        Hostile{"QuicListsNoVersion", "quic", Bytes({0x80, 0, 0, 0, 0, 1, 7, 1, 8}),
                "Not a QUIC reply: it lists no version"},
        Hostile{"QuicShortHeader", "quic", Bytes({0x40, 1, 2, 3, 4, 5}),
                "Not a QUIC reply: it is a short-header packet"},
        Hostile{"QuicOtherVersion", "quic", Bytes({0xc0, 0, 0, 0, 1, 0, 0}),
                "Not a QUIC reply: it is no Version Negotiation (version 0x00000001)"},
        Hostile{"QuicVersionsCut", "quic", Bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                "Not a QUIC reply: its versions are not 4 bytes each"},
        Hostile{"QuicVersionsNamed", "quic", Bytes({0x80, 0, 0,    0,    0,    0,    0,    0x6b, 0x33, 0x43, 0xcf, 0xff,
                                                    0,    0, 0x22, 0x1a, 0x2a, 0x3a, 0x4a, 'Q',  '0',  '5',  '0'}),
                "QUIC reply to another request: Version Negotiation, destination ID 0x, source ID 0x"},
        Hostile{"OpenvpnShort", "openvpn", Bytes({0x40, 1, 2, 3}), "Not an OpenVPN reply: the header needs 10 bytes"},
        Hostile{"OpenvpnAcksPastTheEnd", "openvpn", Bytes({0x40, 1, 2, 3, 4, 5, 6, 7, 8, 200, 0, 0, 0, 0}),
                "Not an OpenVPN reply: its acks run past the end"},
        Hostile{"OpenvpnData", "openvpn", Bytes({0x48, 1, 2, 3, 4, 5, 6, 7, 8, 0}),
                "Not an OpenVPN reply: it is a data packet"},
        Hostile{"OpenvpnUnknownOpcode", "openvpn", Bytes({0xf8, 1, 2, 3, 4, 5, 6, 7, 8, 0}),
                "Not an OpenVPN reply: its opcode is none of OpenVPN's"},
        Hostile{"OpenvpnOtherSession", "openvpn",
                Bytes({0x40, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0}),
                "Acks packet 0 of session 0x0909090909090909"},
        Hostile{"L2tpShort", "l2tp", Bytes({0xc8, 2, 0, 12}), "Not an L2TP reply: the header needs 12 bytes"},
        Hostile{"L2tpAvpOfNoLength", "l2tp", Bytes({0xc8, 2, 0, 18, 0, 1, 0, 0, 0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0}),
                "Not an L2TP reply: an AVP's length is less than 6"},
        Hostile{"L2tpAvpPastTheEnd", "l2tp",
                Bytes({0xc8, 2, 0, 20, 0, 1, 0, 0, 0, 0, 0, 1, 0x80, 30, 0, 0, 0, 7, 'a', 'b'}),
                "Not an L2TP reply: an AVP runs past the end"},
        Hostile{"L2tpLengthPastTheEnd", "l2tp", Bytes({0xc8, 2, 0, 40, 0, 1, 0, 0, 0, 0, 0, 1}),
                "Not an L2TP reply: its length of 40 bytes runs past the end"},
        // an offset whose padding runs past the message, or whose size is not there at all
        Hostile{"L2tpOffsetPastTheEnd", "l2tp",
                Bytes({0xca, 2, 0, 14, 0, 1, 0, 0, 0, 0, 0, 1, 0, 9, 0x80, 8, 0, 0, 0, 0, 0, 2}),
                "Not an L2TP reply: it is cut short at byte 14"},
        Hostile{"L2tpOffsetSizeMissing", "l2tp", Bytes({0xca, 2, 0, 12, 0, 1, 0, 0, 0, 0, 0, 1}),
                "Not an L2TP reply: it is cut short at byte 12"},
        Hostile{"L2tpOffsetSkipped", "l2tp",
                Bytes({0xca, 2, 0, 24, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 9, 9, 0x80, 8, 0, 0, 0, 0, 0, 2}),
                "L2TP reply to another request: SCCRP, tunnel ID 1, session ID 0, Ns 0, Nr 1"},
        Hostile{"L2tpData", "l2tp", Bytes({0x40, 2, 0, 12, 0, 1, 0, 0, 0, 0, 0, 1}),
                "Not an L2TP reply: it is a data message"},
        Hostile{"L2tpZlb", "l2tp", Bytes({0xc8, 2, 0, 12, 0, 1, 0, 0, 0, 0, 0, 1}),
                "L2TP reply to another request: ZLB (an empty acknowledgement), tunnel ID 1, session ID 0, Ns 0, Nr 1"},
        Hostile{"L2tpChallengeNotShown", "l2tp",
                Bytes({0xc8, 2, 0, 38, 0, 1, 0, 0, 0, 0, 0, 1, 0x80, 8, 0, 0, 0, 0, 0, 2, 0x80, 18, 0, 0, 0, 11}) +
                    "secret-chal!",
                "AVP Challenge, 12 bytes, not shown"},
        Hostile{"L2tpStop", "l2tp",
                Bytes({0xc8, 2, 0, 36, 0, 1,    0,  0, 0, 0, 0, 1, 0x80, 8, 0,
                       0,    0, 0, 0,  4, 0x80, 16, 0, 0, 0, 1, 0, 2,    0, 6}) +
                    "no\nway",
                "AVP Result Code 2, error 6 \"no\\x0away\""},
        Hostile{"RadiusShort", "radius:s", Bytes({2, 1, 0, 20}), "Not a RADIUS reply: the header needs 20 bytes"},
        Hostile{"RadiusLengthPastTheEnd", "radius:s", Bytes({2, 1, 0, 40}) + std::string(16, '\0'),
                "Not a RADIUS reply: its length runs past the end"},
        Hostile{"RadiusAttributeOfNoLength", "radius:s", Bytes({2, 1, 0, 22}) + std::string(16, '\0') + Bytes({18, 0}),
                "Not a RADIUS reply: an attribute's length is less than 2"},
        Hostile{"RadiusAttributePastTheEnd", "radius:s",
                Bytes({2, 1, 0, 24}) + std::string(16, '\0') + Bytes({18, 9, 'a', 'b'}),
                "Not a RADIUS reply: an attribute runs past the end"},
        Hostile{"RadiusUnknownCode", "radius:s", Bytes({99, 1, 0, 20}) + std::string(16, '\0'),
                "Not a RADIUS reply: its code is none of RADIUS's"},
        // signed with another secret, or not at all: the proof fails, and the reply is shown as it is
        Hostile{"RadiusNotProven", "radius:s",
                Bytes({2, 1, 0, 32}) + std::string(16, '\x55') + Bytes({18, 12}) + "no\nsecret!",
                "Response Authenticator: does not prove the same secret (another secret, or another request's answer)"},
        Hostile{"RadiusTextEscaped", "radius:s",
                Bytes({2, 1, 0, 32}) + std::string(16, '\x55') + Bytes({18, 12}) + "no\nsecret!",
                "Reply-Message \"no\\x0asecret!\""},
        Hostile{"KerberosWrongRealm", "kerberos", KrbError(68, "20261218060000Z"),
                "Kerberos reply: KRB-ERROR KDC_ERR_WRONG_REALM (68), realm R, server krbtgt/R"},
        Hostile{"KerberosClockSkew", "kerberos", KrbError(37, "20000101000000Z"),
                "More than five minutes from the local clock: Kerberos refuses it"},
        Hostile{"KerberosNestedPastItsParent", "kerberos", Bytes({0x7e, 6, 0x30, 4, 0xa6, 9, 2, 1}),
                "Not a Kerberos reply: an item's length runs past the end"},
        Hostile{"KerberosAbsurdLength", "kerberos", Bytes({0x7e, 0x84, 0x7f, 0xff, 0xff, 0xff, 0x30, 0}),
                "Not a Kerberos reply: an item's length runs past the end"},
        Hostile{"KerberosRequest", "kerberos", Bytes({0x6a, 2, 0x30, 0}), "Not a Kerberos reply: it is an AS-REQ"},
        Hostile{"KerberosBodyNoSequence", "kerberos", Bytes({0x7e, 2, 0x31, 0}),
                "Not a Kerberos reply: its body is no SEQUENCE"},
        Hostile{"KerberosEmptyMessage", "kerberos", Bytes({0x7e, 0}),
                "Not a Kerberos reply: an item runs past the end"},
        // nested lengths that run past their parents, deeper than the body's fields: never a shorter list as whole
        Hostile{"KerberosMethodPastItsList", "kerberos",
                KrbError(25, "20261218060000Z", Ber(0x30, Bytes({0x30, 9, 0xa1, 3, 2, 1, 19}))),
                "Not a Kerberos reply: it is cut short at byte 85"},
        Hostile{
            "KerberosNameComponentPastItsName", "kerberos",
            Ber(0x7e,
                Ber(0x30, Ber(0xa6, Ber(2, Bytes({6}))) +
                              Ber(0xaa, Ber(0x30, Ber(0xa1, Ber(0x30, Ber(0x1b, "krbtgt") + Bytes({0x1b, 5, 'R'}))))))),
            "Not a Kerberos reply: it is cut short at byte 28"},
        Hostile{"KerberosErrorCodePastItsField", "kerberos", Ber(0x7e, Ber(0x30, Bytes({0xa6, 3, 2, 5, 6}))),
                "Not a Kerberos reply: it is cut short at byte 9"},
        Hostile{"KerberosSaltEscaped", "kerberos",
                KrbError(25, "20261218060000Z",
                         Ber(0x30,
                             Ber(0x30, Ber(0xa1, Ber(2, Bytes({19}))) +
                                           Ber(0xa2, Ber(4, Ber(0x30, Ber(0x30, Ber(0xa0, Ber(2, Bytes({18}))) +
                                                                                    Ber(0xa1, Ber(0x1b, "a\nb"))))))))),
                "Enctype aes256-cts-hmac-sha1-96 (18), salt \"a\\x0ab\""},
        Hostile{"IkeShort", "ike", std::string(27, '\x01'), "Not an IKE reply: the header needs 28 bytes, 27 came"},
        Hostile{"IkeLengthPastTheEnd", "ike", IkeReply(0, "", 200), "Not an IKE reply: its length runs past the end"},
        Hostile{"IkePayloadPastTheEnd", "ike", IkeReply(41, Bytes({0, 0, 0, 40, 0, 0, 0, 14})),
                "Not an IKE reply: a payload runs past the end"},
        Hostile{"IkePayloadOfNoLength", "ike", IkeReply(41, Bytes({0, 0, 0, 0, 0, 0, 0, 14})),
                "Not an IKE reply: a payload runs past the end"},
        Hostile{"IkeWantsAnotherGroup", "ike", IkeReply(41, Bytes({0, 0, 0, 10, 0, 0, 0, 17, 0, 20})),
                "Notify INVALID_KE_PAYLOAD (17): the group wanted is 20 (ECP-384)"},
        Hostile{"IkeCookie", "ike", IkeReply(41, Bytes({0, 0, 0, 12, 0, 0, 0x40, 0x06, 1, 2, 3, 4})),
                "Notify COOKIE (16390), 4 bytes of data"},
        Hostile{"IkeSignatureHashes", "ike", IkeReply(41, Bytes({0, 0, 0, 14, 0, 0, 0x40, 0x2f, 0, 2, 0, 3, 0, 5})),
                "Notify SIGNATURE_HASH_ALGORITHMS (16431): SHA2-256, SHA2-384, Identity"},
        Hostile{"IkeTransformPastItsProposal", "ike",
                IkeReply(33, Bytes({0, 0, 0, 20, 0, 0, 0, 16, 1, 1, 0, 1, 0, 0, 0, 30, 1, 0, 0, 20})),
                "Not an IKE reply: a proposal or transform runs past its payload"},
        Hostile{"IkeVendorNamed", "ike",
                IkeReply(43, Bytes({0,    0,    0,    20,   0x88, 0x2f, 0xe5, 0x6d, 0x6f, 0xd2,
                                    0x0d, 0xbc, 0x22, 0x51, 0x61, 0x3b, 0x2e, 0xbe, 0x5b, 0xeb})),
                "Vendor ID 882fe56d6fd20dbc2251613b2ebe5beb (strongSwan)"},
        Hostile{"IkeAfterTheMarker", "ike", std::string(4, '\0') + IkeReply(41, Bytes({0, 0, 0, 8, 0, 0, 0, 14})),
                "Notify NO_PROPOSAL_CHOSEN (14)"},
        // a part of a payload that runs past it: the reply is cut where the payload ends
        Hostile{"IkeNotifySpiPastItsPayload", "ike",
                IkeReply(41, Bytes({40, 0, 0, 8, 0, 5, 0, 14}) + Bytes({0, 0, 0, 8, 1, 2, 3, 4})),
                "Not an IKE reply: it is cut short at byte 36"},
        Hostile{"IkeNotifyShorterThanItsFields", "ike", IkeReply(41, Bytes({0, 0, 0, 6, 0, 0})),
                "Not an IKE reply: it is cut short at byte 34"},
        Hostile{"IkeKeShorterThanItsGroup", "ike", IkeReply(34, Bytes({0, 0, 0, 5, 0})),
                "Not an IKE reply: it is cut short at byte 33"},
        Hostile{"IkeHashesOfAnOddLength", "ike", IkeReply(41, Bytes({0, 0, 0, 11, 0, 0, 0x40, 0x2f, 0, 2, 0})),
                "Not an IKE reply: it is cut short at byte 39"},
        Hostile{"IkeProposalSpiPastItsProposal", "ike", IkeReply(33, Bytes({0, 0, 0, 12, 0, 0, 0, 8, 1, 1, 4, 0})),
                "Not an IKE reply: a proposal or transform runs past its payload"},
        Hostile{"IkeV1TransformPastItsProposal", "ike", IkeV1Sa(8, Bytes({0x80, 1, 0, 7})),
                "Not an IKE reply: a proposal or transform runs past its payload"},
        Hostile{"IkeV1Transform", "ike", IkeV1Sa(20, Bytes({0x80, 1, 0, 7})), "SA, transform encryption 7"},
        Hostile{"IkeV1AttributePastItsTransform", "ike", IkeV1Sa(20, Bytes({0, 1, 0, 7})),
                "Not an IKE reply: a proposal or transform runs past its payload"},
        Hostile{"DtlsShort", "dtls", Bytes({22, 0xfe, 0xfd, 0}), "Not a DTLS reply: the record header needs 13 bytes"},
        Hostile{"DtlsRecordPastTheEnd", "dtls", DtlsRecord(22, "").substr(0, 11) + Bytes({0, 50}),
                "Not a DTLS reply: a record runs past the end"},
        Hostile{"DtlsHandshakePastItsRecord", "dtls",
                DtlsRecord(22, DtlsHandshake(2, std::string(10, '\0')).substr(0, 15)),
                "Not a DTLS reply: a handshake message runs past its record"},
        Hostile{"DtlsFatalAlert", "dtls", DtlsRecord(21, Bytes({2, 40})), "Alert, fatal handshake_failure (40)"},
        Hostile{"DtlsHelloVerify", "dtls", DtlsRecord(22, DtlsHandshake(3, Bytes({0xfe, 0xff, 4, 1, 2, 3, 4}))),
                "HelloVerifyRequest, message 1, DTLS 1.0, cookie of 4 bytes"},
        Hostile{"DtlsHelloVerifyCookiePastItsMessage", "dtls",
                DtlsRecord(22, DtlsHandshake(3, Bytes({0xfe, 0xff, 9, 1, 2}))),
                "Not a DTLS reply: it is cut short at byte 30"},
        // a certificate's DER whose length runs past the entry that holds it, or a nested one past its parent
        Hostile{"DtlsCertificateOfAbsurdLength", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Bytes({0, 0, 10, 0, 0, 7, 0x30, 0x84, 0x7f, 0xff, 0xff, 0xff, 0}))),
                "Not a DTLS reply: it is cut short at byte 38"},
        Hostile{"DtlsCertificateNestedPastItsParent", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Bytes({0, 0, 9, 0, 0, 6, 0x30, 4, 0x30, 9, 2, 1}))),
                "Not a DTLS reply: it is cut short at byte 37"},
        // a form that the reader does not take makes it malformed where the item begins
        Hostile{"DtlsCertificateOfIndefiniteLength", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Bytes({0, 0, 7, 0, 0, 4, 0x30, 0x80, 0, 0}))),
                "Not a DTLS reply: it is cut short at byte 31"},
        // certificates that come whole: the names (an attribute without a short name by its OID), validity, key
        Hostile{"DtlsCertificateWhole", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Length24(Length24(DerCertificate(
                                                     SubjectCn + NameAttribute(Bytes({0x55, 4, 5}), "x\n")))))),
                "Certificate 1: subject CN=s, 2.5.4.5=x\\x0a, issuer CN=i, valid from 2026-01-01 00:00:00 UTC "
                "to 2027-01-01 00:00:00 UTC, key Ed25519"},
        Hostile{"DtlsCertificateOfAnRsaKey", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Length24(Length24(DerCertificate(SubjectCn, RsaKey))))),
                "Certificate 1: subject CN=s, issuer CN=i, valid from 2026-01-01 00:00:00 UTC "
                "to 2027-01-01 00:00:00 UTC, key RSA 8 bits"},
        Hostile{"DtlsCertificateOfAnotherKey", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Length24(Length24(DerCertificate(SubjectCn, OtherKey))))),
                "Certificate 1: subject CN=s, issuer CN=i, valid from 2026-01-01 00:00:00 UTC "
                "to 2027-01-01 00:00:00 UTC, key 1.2.3"},
        Hostile{"DtlsCertificateTwoInAList", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Length24(Length24(DerCertificate(SubjectCn)) +
                                                          Length24(DerCertificate(SubjectCn, OtherKey))))),
                "Certificate 2: subject CN=s, issuer CN=i, valid from 2026-01-01 00:00:00 UTC "
                "to 2027-01-01 00:00:00 UTC, key 1.2.3"},
        Hostile{"DtlsCertificateNameValuePastItsPair", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Length24(Length24(DerCertificate(SubjectCnPastItsPair))))),
                "Not a DTLS reply: it is cut short at byte 110"},
        Hostile{"DtlsCertificateListPastItsMessage", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Length24(Length24(DerCertificate(SubjectCn)), 40))) +
                    DtlsRecord(21, Bytes({1, 0})),
                "Not a DTLS reply: it is cut short at byte 138"},
        Hostile{"DtlsCertificatePastItsList", "dtls",
                DtlsRecord(22, DtlsHandshake(11, Length24(Length24(DerCertificate(SubjectCn), 40)))),
                "Not a DTLS reply: it is cut short at byte 138"},
        Hostile{"DtlsServerHelloExtensionsPastItsMessage", "dtls",
                DtlsRecord(22, DtlsHandshake(2, Bytes({0xfe, 0xfd}) + std::string(32, '\0') +
                                                    Bytes({0, 0xc0, 0x2b, 0, 0, 16, 0, 23, 0, 0}))),
                "Not a DTLS reply: it is cut short at byte 69"},
        Hostile{"DtlsServerHelloShorterThanItsFields", "dtls",
                DtlsRecord(22, DtlsHandshake(2, Bytes({0xfe, 0xfd}) + std::string(30, '\0'))),
                "Not a DTLS reply: it is cut short at byte 57"},
        Hostile{"DtlsFragment", "dtls", DtlsRecord(22, Bytes({11, 0, 1, 0, 0, 2, 0, 0, 0x10, 0, 0, 4, 1, 2, 3, 4})),
                "Certificate, message 2, fragment at 16 of 4 bytes (of 256)"},
        Hostile{"DtlsEncrypted", "dtls", Bytes({23, 0xfe, 0xfd, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 9, 9}),
                "Application data record, encrypted, 2 bytes"},
        Hostile{"DtlsNotDtls", "dtls", Bytes({22, 3, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}),
                "Not a DTLS reply: its record is of no DTLS version"},
        Hostile{"StunShortHeader", "stun", std::string(19, '\x01'),
                "Not a STUN reply: the header needs 20 bytes, 19 came"},
        Hostile{"StunAttributePastTheEnd", "stun", StunReply(Bytes({0x80, 0x22, 0, 100, 'a', 'b', 'c', 'd'})),
                "Not a STUN reply: attribute 0x8022's length of 100 bytes runs past the end"},
        Hostile{"StunLengthPastTheEnd", "stun", StunReply("").substr(0, 2) + Bytes({0, 8}) + StunReply("").substr(4),
                "Not a STUN reply: its length of 8 bytes runs past the end"},
        Hostile{"StunAddressOfTheWrongLength", "stun", StunReply(Bytes({0, 0x20, 0, 4, 0, 1, 0x21, 0x12})),
                "Not a STUN reply: attribute 0x0020 is malformed"},
        Hostile{"StunErrorCodeShort", "stun", StunReply(Bytes({0, 9, 0, 2, 0, 0, 0, 0})),
                "Not a STUN reply: attribute 0x0009 is malformed"},
        Hostile{"StunXorMappedIpv6", "stun",
                StunReply(Bytes({0, 0x20, 0, 20, 0, 2, 0x32, 0x9a, 0x01, 0x13, 0xa9, 0xfa}) + std::string(11, '\x07') +
                          Bytes({0x06})),
                "XOR-MAPPED-ADDRESS 2001:db8::1 port 5000"},
        Hostile{"StunMappedIpv4", "stun", StunReply(Bytes({0, 1, 0, 8, 0, 1, 0x13, 0x88, 192, 0, 2, 9})),
                "MAPPED-ADDRESS 192.0.2.9 port 5000"},
        Hostile{"StunLifetimeAndFingerprint", "stun",
                StunReply(Bytes({0, 0x0d, 0, 4, 0, 0, 0x02, 0x58, 0x80, 0x28, 0, 4, 0xde, 0xad, 0xbe, 0xef})),
                "FINGERPRINT 0xdeadbeef"},
        Hostile{"StunSoftwareEscaped", "stun", StunReply(Bytes({0x80, 0x22, 0, 8}) + "a\x1b[2J\nb\\"),
                "SOFTWARE \"a\\x1b[2J\\x0ab\\\\\""},
        Hostile{"TftpShortHeader", "tftp", Bytes({0, 3, 0}), "Not a TFTP reply: the header needs 4 bytes, 3 came"},
        Hostile{"TftpErrorWithLineEnds", "tftp", Bytes({0, 5, 0, 1}) + "no\r\nKorrapin: fake" + Bytes({0}),
                "TFTP reply: ERROR 1 (File not found): \"no\\x0d\\x0aKorrapin: fake\""},
        Hostile{"TftpErrorWithoutItsZero", "tftp", Bytes({0, 5, 0, 1}) + "no such",
                "Not a TFTP reply: it is cut short at byte 11"},
        Hostile{"TftpOptions", "tftp",
                Bytes({0, 6}) + "blksize" + Bytes({0}) + "1428" + Bytes({0}) + "tsize" + Bytes({0, 0}),
                "option tsize = "},
        Hostile{"TftpOptionWithoutItsValue", "tftp", Bytes({0, 6}) + "blksize" + Bytes({0}) + "1428",
                "Not a TFTP reply: it is cut short at byte 14"},
        Hostile{"TftpUnknownOpcode", "tftp", Bytes({0, 9, 0, 1}),
                "Not a TFTP reply: opcode 9 is none of DATA, ERROR or OACK"},
        Hostile{"MemcachedShortHeader", "memcached", Bytes({0, 1, 0, 0, 0, 1, 0}),
                "Not a memcached reply: the frame header needs 8 bytes, 7 came"},
        Hostile{"MemcachedLinesEscaped", "memcached",
                Bytes({0, 1, 0, 0, 0, 1, 0, 0}) + "A\x07\rB\r\nKorrapin\x1b: fake\r\n", "Korrapin\\x1b: fake"},
        // text carries no length of its own: a line cut short is a shorter whole one
        Hostile{"MemcachedLineCut", "memcached", Bytes({0, 1, 0, 0, 0, 1, 0, 0}) + "VERSION 1.6", "VERSION 1.6"},
        Hostile{"TimeTooLong", "time", "12345", "Not a Time reply: it needs 4 bytes, 5 came"},
        Hostile{"SsdpNotify", "ssdp", "NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n",
                "Not an SSDP reply: it is a NOTIFY"},
        Hostile{"SsdpSearch", "ssdp", "M-SEARCH * HTTP/1.1\r\n\r\n", "Not an SSDP reply: it is an M-SEARCH"},
        Hostile{"SsdpHeaderEscaped", "ssdp", "HTTP/1.1 200 OK\r\nLOCATION: http://a/\x1b[2J\rKorrapin: fake\r\n\r\n",
                "LOCATION: http://a/\\x1b[2J\\x0dKorrapin: fake"},
        Hostile{"SsdpHeaderCut", "ssdp", "HTTP/1.1 200 OK\r\nST: upnp:rootdev", "ST: upnp:rootdev"},
        Hostile{"NetbiosShortHeader", "netbios", Bytes({0x11, 0x11, 0x84}),
                "Not a NetBIOS reply: the header needs 12 bytes, 3 came"},
        Hostile{"NetbiosNamesPastTheEnd", "netbios",
                Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x21, 0, 1, 0, 0, 0, 0, 0, 19, 9}) +
                    std::string(18, 'A'),
                "Not a NetBIOS reply: its names run past the end"},
        Hostile{"NetbiosNameEscaped", "netbios",
                Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x21, 0, 1, 0, 0, 0, 0, 0, 19, 1}) +
                    "A\nB\\" + std::string(11, ' ') + Bytes({0x20, 0x80, 0}),
                "A\\x0aB\\\\<20> GROUP"},
        // The unit ID begins the statistics after the names, within the answer's data.
        Hostile{"NetbiosUnitId", "netbios",
                Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x21, 0, 1, 0, 0, 0, 0, 0, 25, 1}) + "WS" +
                    std::string(13, ' ') + Bytes({0, 0x04, 0, 2, 0, 0x5e, 0x10, 0, 1}),
                "Unit ID 02:00:5e:10:00:01"},
        Hostile{"NetbiosNoAnswer", "netbios", Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "Not a NetBIOS reply: it has no answer"},
        Hostile{"NetbiosAnswerCut", "netbios", Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x21, 0, 1}),
                "Not a NetBIOS reply: the answer runs past the end"},
        Hostile{"NetbiosNotNodeStatus", "netbios",
                Bytes({0x11, 0x11, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x20, 0, 1, 0, 0, 0, 0, 0, 1, 0}),
                "Not a NetBIOS reply: its answer is no node status"},
        Hostile{"RpcCall", "rpc", Bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 2}), "Not an RPC reply: it is a call"},
        Hostile{"RpcVerifierPastTheEnd", "rpc", Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}),
                "Not an RPC reply: its verifier runs past the end"},
        Hostile{"RpcDenied", "rpc", Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}),
                "RPC reply to another request: XID 0x01020304, denied, AUTH_ERROR"},
        Hostile{"RpcRegistrationsCut", "rpc",
                Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}),
                "Not an RPC reply: it is cut short at byte 30"},
        Hostile{"RpcRegistrationsWithoutTheirEnd", "rpc", RpcSuccess("", 0, Registration(100000, 2, 17, 111)),
                "Not an RPC reply: it is cut short at byte 44"},
        Hostile{"RpcEmptyListWithoutItsEnd", "rpc", RpcSuccess("", 0, ""),
                "Not an RPC reply: it is cut short at byte 24"},
        Hostile{"RpcPaddedVerifier", "rpc",
                RpcSuccess("abcde" + Bytes({0, 0, 0}), 5, Registration(100003, 3, 6, 2049) + Bytes({0, 0, 0, 0})),
                "program 100003 version 3 tcp port 2049 (nfs)"},
        Hostile{"RpcVerifierPaddingPastTheEnd", "rpc", RpcSuccess("abcde" + Bytes({0, 0}), 5, ""),
                "Not an RPC reply: its verifier runs past the end"},
        Hostile{"RpcDeniedWithoutItsReason", "rpc", Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 1}),
                "RPC reply to another request: XID 0x01020304, denied, (its reason cut short)"},
        Hostile{"RipRequest", "rip", Bytes({1, 2, 0, 0}), "Not a RIP reply: it is a request"},
        Hostile{"RipEntriesCut", "rip", Bytes({2, 2, 0, 0, 0, 2}),
                "Not a RIP reply: its entries are not 20 bytes each"},
        Hostile{"RipAuthenticationNotShown", "rip",
                Bytes({2, 2, 0, 0, 0xff, 0xff, 0, 2}) + "secret-password!" +
                    Bytes({0, 2, 0, 0, 203, 0, 113, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 2}),
                "an authentication entry (not shown)"},
        Hostile{"RipVersionOne", "rip",
                Bytes({2, 1, 0, 0, 0, 2, 0, 0, 203, 0, 113, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}),
                "203.0.113.0 metric 3"},
        Hostile{"RipMaskOfNoPrefix", "rip",
                Bytes({2, 2, 0, 0, 0, 2, 0, 7, 203, 0, 113, 0, 255, 0, 255, 0, 192, 0, 2, 1, 0, 0, 0, 4}),
                "203.0.113.0 mask 255.0.255.0 via 192.0.2.1 metric 4 tag 7"},
        Hostile{"CoapShortHeader", "coap", Bytes({0x60, 0x45}), "Not a CoAP reply: the header needs 4 bytes"},
        Hostile{"CoapTokenPastTheEnd", "coap", Bytes({0x68, 0x45, 0, 1, 1}),
                "Not a CoAP reply: its token runs past the end"},
        Hostile{"CoapOptionPastTheEnd", "coap", Bytes({0x60, 0x45, 0, 1, 0xbd, 200, 'a'}),
                "Not a CoAP reply: an option runs past the end or is malformed"},
        Hostile{"CoapExtendedDeltaCut", "coap", Bytes({0x60, 0x45, 0, 1, 0xd0}),
                "Not a CoAP reply: an option runs past the end or is malformed"},
        Hostile{"CoapExtendedLengthCut", "coap", Bytes({0x60, 0x45, 0, 1, 0xbe, 1}),
                "Not a CoAP reply: an option runs past the end or is malformed"},
        Hostile{"CoapDeltaOf15", "coap", Bytes({0x60, 0x45, 0, 1, 0xf1, 0}),
                "Not a CoAP reply: an option runs past the end or is malformed"},
        Hostile{"CoapTwoByteDelta", "coap", Bytes({0x60, 0x45, 0, 1, 0xe1, 0, 16, 7}), "option 285, 1 bytes"},
        Hostile{"CoapOneByteDelta", "coap", Bytes({0x64, 0x45, 0, 1, 1, 2, 3, 4, 0xd2, 1, 0x0e, 0x10}),
                "Max-Age: 3600"},
        Hostile{"CoapLinkEscaped", "coap", Bytes({0x60, 0x45, 0, 1, 0xc1, 40, 0xff}) + "</a\n>;rt=\"x\",</b>",
                "link </a\\x0a>;rt=\"x\""},
        Hostile{"SipRequest", "sip", "OPTIONS sip:x SIP/2.0\r\n\r\n",
                "Not a SIP reply: it does not begin with a status line"},
        Hostile{"SipHeaderEscaped", "sip",
                "SIP/2.0 200 OK\r\nServer: a\x07"
                "b\rKorrapin: fake\r\n\r\n",
                "Server: a\\x07b\\x0dKorrapin: fake"},
        Hostile{"SipHeaderCut", "sip", "SIP/2.0 200 OK\r\nServer: a\r", "Server: a\\x0d"},
        Hostile{"StampShort", "stamp", std::string(43, '\0'),
                "Not a STAMP reply: 43 bytes, less than the 44 of a reflector's packet"},
        Hostile{"StampTlvPastTheEnd", "stamp", std::string(44, '\0') + Bytes({0, 5, 1, 0, 1, 2}),
                "TLV type 5 of 256 bytes: past the datagram's end"},
        Hostile{"StampUnknownTlv", "stamp", std::string(44, '\0') + Bytes({0x80, 99, 0, 0}),
                "TLV type 99 of 0 bytes: not recognised by the reflector"},
        Hostile{"StampIpv6InAnIpv4Reflection", "stamp",
                std::string(44, '\0') + Bytes({0, 2, 0, 24, 0, 0, 0, 0, 0, 9, 0, 16}) + "0123456789abcdef",
                "Location as received: from 3031:3233:3435:3637:3839:6162:6364:6566 - Port 0 to Port 0"},
        Hostile{"StampSubTlvOfTheWrongLength", "stamp",
                std::string(44, '\0') + Bytes({0, 2, 0, 12, 0, 0, 0, 0, 0, 8, 0, 4, 1, 2, 3, 4}),
                "Location sub-TLV type 8 of 4 bytes does not fit"},
        Hostile{"StampTlvHeaderCut", "stamp", std::string(44, '\0') + Bytes({0, 5}),
                "Not a STAMP reply: it is cut short at byte 46"},
        Hostile{"StampSubTlvHeaderCut", "stamp", std::string(44, '\0') + Bytes({0, 2, 0, 6, 0, 1, 0, 2, 0, 8}),
                "Not a STAMP reply: it is cut short at byte 54"},
        // GTP: a message's length, an IE's, past their ends; a header short of its fields; another request's echo
        Hostile{"GtpLengthPastTheDatagram", "gtp", Bytes({0x40, 2, 0, 0x20, 0, 0, 1, 0}),
                "Not a GTP reply: it is cut short at byte 8"},
        Hostile{"GtpIePastTheMessage", "gtp", Bytes({0x40, 2, 0, 9, 0, 0, 1, 0, 3, 0, 5, 0, 42}),
                "Not a GTP reply: it is cut short at byte 13"},
        Hostile{"GtpIeHeaderPastTheMessage", "gtp", Bytes({0x40, 2, 0, 6, 0, 0, 1, 0, 3, 0, 1, 0, 42}),
                "Not a GTP reply: it is cut short at byte 10"},
        Hostile{"GtpHeaderShort", "gtp", Bytes({0x40, 2, 0, 4, 0, 0, 1}),
                "Not a GTP reply: a GTPv2 header needs 8 bytes, 7 came"},
        Hostile{"GtpV1HeaderShort", "gtp:u", Bytes({0x32, 2, 0, 4, 0, 0, 0, 0, 0, 1, 0}),
                "Not a GTP reply: a GTPv1 header needs 12 bytes, 11 came"},
        Hostile{"GtpEchoRequest", "gtp", Bytes({0x40, 1, 0, 9, 0, 0, 1, 0, 3, 0, 1, 0, 0}),
                "Not a GTP reply: it is an Echo Request"},
        Hostile{"GtpVersion3", "gtp", Bytes({0x60, 2, 0, 4, 0, 0, 1, 0}),
                "Not a GTP reply: its version is 3, not 1 or 2"},
        Hostile{"GtpAnotherRequest", "gtp", Bytes({0x40, 2, 0, 9, 0, 0, 1, 0, 3, 0, 1, 0, 7}),
                "GTP reply to another request: GTPv2-C Echo Response, sequence 1"},
        Hostile{"GtpRestartCounter", "gtp", Bytes({0x40, 2, 0, 9, 0, 0, 1, 0, 3, 0, 1, 0, 7}),
                "Recovery: restart counter 7"},
        Hostile{"GtpUnknownIe", "gtp", Bytes({0x40, 2, 0, 10, 0, 0, 1, 0, 200, 0, 2, 1, 0xff, 0xff}),
                "IE type 200, 2 bytes, instance 1"},
        Hostile{"GtpV1VersionNotSupported", "gtp", Bytes({0x32, 3, 0, 4, 0, 0, 0, 0, 0, 1, 0, 0}),
                "GTP reply to another request: GTPv1 Version Not Supported, sequence 1"},
        Hostile{"GtpV1EchoOfAnotherRequest", "gtp:u", Bytes({0x32, 2, 0, 6, 0, 0, 0, 0, 0, 1, 0, 0, 14, 0}),
                "GTP reply to another request: GTPv1 Echo Response, sequence 1"},
        Hostile{"GtpV1RecoveryCut", "gtp:u", Bytes({0x32, 2, 0, 5, 0, 0, 0, 0, 0, 1, 0, 0, 14, 0}),
                "Not a GTP reply: it is cut short at byte 13"},
        Hostile{"GtpV1ExtensionOfNoLength", "gtp:u", Bytes({0x36, 2, 0, 8, 0, 0, 0, 0, 0, 1, 0, 0x85, 0, 0, 0, 0}),
                "Not a GTP reply: an extension header has a length of 0"},
        Hostile{"GtpV1OtherFixedIe", "gtp:u", Bytes({0x32, 2, 0, 6, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}),
                "IE type 1 of a fixed length that an echo never carries: the rest not read"},
        Hostile{"GtpPrime", "gtp", Bytes({0x22, 2, 0, 4, 0, 0, 0, 0, 0, 1, 0, 0}),
                "GTP reply to another request: GTPv1' (GTP prime) Echo Response, sequence 1"},
        // Teredo: an indicator's lengths, the IPv6 payload's, past their ends; an option of no length; another nonce
        Hostile{"TeredoClientIdPastTheDatagram", "teredo", Bytes({0, 1, 32, 0, 1, 2, 3, 4}),
                "Not a Teredo reply: it is cut short at byte 8"},
        Hostile{"TeredoPayloadPastTheDatagram", "teredo", TeredoReply(RouterAdvertisement(""), 256),
                "Not a Teredo reply: it is cut short at byte 77"},
        Hostile{"TeredoOptionPastThePayload", "teredo",
                TeredoReply(RouterAdvertisement(Bytes({5, 2, 0, 0, 0, 0, 5, 0}))),
                "Not a Teredo reply: it is cut short at byte 85"},
        Hostile{"TeredoOptionOfNoLength", "teredo", TeredoReply(RouterAdvertisement(Bytes({5, 0, 0, 0, 0, 0, 5, 0}))),
                "Not a Teredo reply: an option of the Router Advertisement has a length of 0"},
        Hostile{"TeredoSolicitation", "teredo", TeredoReply(Bytes({133, 0, 0, 0, 0, 0, 0, 0})),
                "Not a Teredo reply: it is a Router Solicitation"},
        Hostile{"TeredoNotIpv6", "teredo",
                Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}) + Bytes({0x45}) + std::string(39, '\0'),
                "Not a Teredo reply: what follows its indicators is not IPv6"},
        Hostile{
            "TeredoAnotherNonce", "teredo", TeredoReply(RouterAdvertisement(Bytes({5, 1, 0, 0, 0, 0, 5, 0}))),
            "Teredo reply to another request: Router Advertisement from fe80::1 to fe80::1, nonce 0x0000000000000001, "
            "confirmation 0"},
        Hostile{"TeredoOrigin", "teredo", TeredoReply(RouterAdvertisement("")),
                "Origin (our address as the server saw it) 192.0.2.2 - Port 40000"},
        Hostile{"TeredoMtuAndUnknownOption", "teredo",
                TeredoReply(RouterAdvertisement(Bytes({5, 1, 0, 0, 0, 0, 5, 0, 99, 1, 0, 0, 0, 0, 0, 0}))),
                "Option type 99, 8 bytes"},
        // The LAN's small services and the game servers' queries.
        Hostile{"DaytimeEscaped", "daytime", "04 JAN\x1b[2J 2027\rKorrapin: fake\r\n",
                "Daytime reply: \"04 JAN\\x1b[2J 2027\\x0dKorrapin: fake\""},
        Hostile{"DaytimeImpossibleDate", "daytime", "31 FEB 2027 25:61:00 UTC",
                "Daytime reply: \"31 FEB 2027 25:61:00 UTC\""},
        Hostile{"ChargenNotThePattern", "chargen", "abcx",
                "Chargen reply: 4 bytes, 1 line, not the rotating pattern from byte 3"},
        Hostile{"ChargenLineTooLong", "chargen",
                "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijk",
                "Chargen reply: 75 bytes, 1 line, not the rotating pattern from byte 72"},
        Hostile{"QotdEscaped", "qotd",
                "a\x07"
                "b\r\n\x1b[31mred",
                "\\x1b[31mred"},
        Hostile{"MumbleShort", "mumble", std::string(23, '\0'),
                "Not a Mumble reply: it is 23 bytes, not the 24 of a ping's answer"},
        Hostile{"MumbleToAnotherPing", "mumble",
                Bytes({0, 1, 3, 4}) + std::string(8, '\x01') + Bytes({0, 0, 0, 0, 0, 0, 0, 10, 0, 1, 0x19, 0x40}),
                "Mumble reply to another request: version 1.3.4, ident 0x0101010101010101, 0 users of 10, bandwidth "
                "72000 bit/s"},
        Hostile{"RaknetIdPastTheEnd", "raknet",
                Bytes({0x1c}) + std::string(16, '\0') +
                    Bytes({0x00, 0xff, 0xff, 0x00, 0xfe, 0xfe, 0xfe, 0xfe, 0xfd, 0xfd, 0xfd, 0xfd, 0x12, 0x34, 0x56,
                           0x78, 0, 100}) +
                    "MCP",
                "Not a RakNet reply: it is cut short at byte 38"},
        Hostile{"RaknetWithoutTheMagic", "raknet", Bytes({0x1c}) + std::string(36, '\0'),
                "Not a RakNet reply: it lacks the offline message's magic"},
        Hostile{"RaknetPing", "raknet", Bytes({0x01}) + std::string(40, '\0'),
                "Not a RakNet reply: it is an Unconnected Ping"},
        Hostile{"RaknetToAnotherPing", "raknet",
                Bytes({0x1c}) + std::string(15, '\0') +
                    Bytes({1, 0x00, 0xff, 0xff, 0x00, 0xfe, 0xfe, 0xfe, 0xfe, 0xfd, 0xfd, 0xfd, 0xfd, 0x12, 0x34, 0x56,
                           0x78, 0, 7}) +
                    "MCPE;a\x1b",
                "RakNet reply to another request: Unconnected Pong, time 0 ms, server GUID 0x0000000000000001"},
        Hostile{"RaknetFieldEscaped", "raknet",
                Bytes({0x1c}) + std::string(16, '\0') +
                    Bytes({0x00, 0xff, 0xff, 0x00, 0xfe, 0xfe, 0xfe, 0xfe, 0xfd, 0xfd, 0xfd, 0xfd, 0x12, 0x34, 0x56,
                           0x78, 0, 7}) +
                    "MCPE;a\x1b",
                "Edition MCPE, MOTD \"a\\x1b\""},
        Hostile{"Quake3WithoutItsLineEnd", "quake3", "\xff\xff\xff\xffstatusResponse",
                "Not a Quake III reply: its first line has no line end"},
        Hostile{"Quake3NameWithoutItsQuote", "quake3", "\xff\xff\xff\xffstatusResponse\n\\a\\b\n0 10 \"Name\n",
                "Not a Quake III reply: player 1's line is not a score, a ping and a name in quotes"},
        Hostile{"Quake3ToAnotherChallenge", "quake3", "\xff\xff\xff\xffstatusResponse\n\\challenge\\00000000\n",
                "Quake III reply to another request: statusResponse, 0 players"},
        Hostile{"Quake3VariableEscaped", "quake3",
                "\xff\xff\xff\xffinfoResponse\n\\sv_hostname\\a\x1b[2J\rKorrapin: fake",
                "sv_hostname=a\\x1b[2J\\x0dKorrapin: fake"},
        Hostile{"A2sNameWithoutItsZero", "a2s", Bytes({0xff, 0xff, 0xff, 0xff, 0x49, 17}) + "abc",
                "Not an A2S reply: its name has no terminating zero"},
        Hostile{"A2sFieldsCut", "a2s", Bytes({0xff, 0xff, 0xff, 0xff, 0x49, 17, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 0xf0}),
                "Not an A2S reply: it is cut short at byte 15"},
        Hostile{"A2sKeywordsWithoutTheirZero", "a2s",
                Bytes({0xff, 0xff, 0xff, 0xff, 0x49, 17, 'a', 0,   'b', 0, 'c', 0, 'd',
                       0,    0xf0, 0,    1,    2,    0,  'd', 'l', 0,   1, '1', 0, 0x20}) +
                    "kw",
                "Not an A2S reply: its keywords have no terminating zero"},
        Hostile{"A2sShortChallenge", "a2s", Bytes({0xff, 0xff, 0xff, 0xff, 0x41, 1, 2}),
                "Not an A2S reply: its challenge is 2 bytes, not 4"},
        Hostile{"A2sSplit", "a2s", Bytes({0xfe, 0xff, 0xff, 0xff, 1, 2, 3, 4, 2, 0}),
                "Not an A2S reply: it is one part of a reply split into several"},
        Hostile{"A2sNameEscaped", "a2s", Bytes({0xff, 0xff, 0xff, 0xff, 0x49, 17, 'a', 0x1b, '\r', 0, 'b', 0,   'c', 0,
                                                'd',  0,    0xf0, 0,    1,    2,  0,   'x',  'z',  1, 0,   '1', 0}),
                "A2S reply: A2S_INFO, protocol 17, name \"a\\x1b\\x0d\""},
        Hostile{"UbiquitiLengthPastTheEnd", "ubiquiti", Bytes({1, 0, 0, 16, 11, 0, 1, 'a'}),
                "Not a Ubiquiti reply: it is cut short at byte 8"},
        Hostile{"UbiquitiTlvPastTheOthers", "ubiquiti", Bytes({1, 0, 0, 5, 11, 0, 9, 'a', 'b'}),
                "Not a Ubiquiti reply: it is cut short at byte 9"},
        Hostile{"UbiquitiLengthShort", "ubiquiti", Bytes({1, 0, 0, 2, 11, 0, 1, 'a'}),
                "Not a Ubiquiti reply: its length says 2 bytes, 4 follow"},
        Hostile{"UbiquitiRequest", "ubiquiti", Bytes({1, 0, 0, 0}), "Not a Ubiquiti reply: it is a discovery request"},
        Hostile{"UbiquitiHostNameEscaped", "ubiquiti", Bytes({1, 0, 0, 7, 11, 0, 4, 'a', 0x1b, '\n', 'b'}),
                "Host name \"a\\x1b\\x0ab\""},
        Hostile{"UbiquitiMacOfTheWrongLength", "ubiquiti", Bytes({1, 0, 0, 5, 1, 0, 2, 0xab, 0xcd}),
                "TLV 1, 2 bytes: AB CD"},
        // KNXnet/IP: a total length past the datagram, a DIB past the message or of no length, a request
        Hostile{"KnxLengthPastTheDatagram", "knx", KnxMessage(0x0204, KnxDevice("a"), 100),
                "Not a KNXnet/IP reply: it is cut short at byte 60"},
        Hostile{"KnxDibPastTheMessage", "knx", KnxMessage(0x0204, KnxDevice("a").substr(0, 40)),
                "Not a KNXnet/IP reply: it is cut short at byte 46"},
        Hostile{"KnxDibOfNoLength", "knx", KnxMessage(0x0204, Bytes({0, 1})),
                "Not a KNXnet/IP reply: a DIB has a length of less than 2"},
        Hostile{"KnxDeviceDibShort", "knx", KnxMessage(0x0204, Bytes({4, 1, 0x20, 0})),
                "Not a KNXnet/IP reply: its device DIB is not 54 bytes"},
        Hostile{"KnxFamiliesOfOddLength", "knx", KnxMessage(0x0204, Bytes({5, 2, 2, 1, 3})),
                "Not a KNXnet/IP reply: its service families' DIB is of an odd length"},
        Hostile{"KnxControlEndpointShort", "knx", KnxMessage(0x0202, Bytes({6, 1, 198, 51, 100, 2, 0x0e, 0x57})),
                "Not a KNXnet/IP reply: its control endpoint is 6 bytes, not 8"},
        Hostile{"KnxHeaderShorterThanItself", "knx", KnxMessage(0x0204, "", 4),
                "Not a KNXnet/IP reply: its total length 4 is shorter than its header"},
        Hostile{"KnxSearchRequest", "knx", KnxMessage(0x0201, Bytes({8, 1, 0, 0, 0, 0, 0, 0})),
                "Not a KNXnet/IP reply: it is a SEARCH_REQUEST"},
        Hostile{"KnxVersion2", "knx", Bytes({6, 0x20, 2, 4, 0, 6}),
                "Not a KNXnet/IP reply: its protocol version is not 1.0"},
        Hostile{
            "KnxNameOfAllThirtyBytes", "knx", KnxMessage(0x0204, KnxDevice("abcdefghijklmnopqrstuvwxyz0123")),
            "Device \"abcdefghijklmnopqrstuvwxyz0123\", medium KNX IP, individual address 1.1.5, in programming mode"},
        Hostile{"KnxNameEscaped", "knx", KnxMessage(0x0204, KnxDevice("knx\x1b[2J\\")),
                "Device \"knx\\x1b[2J\\\\\", medium KNX IP, individual address 1.1.5, in programming mode"},
        Hostile{"KnxUnknownDibAndFamily", "knx", KnxMessage(0x0204, Bytes({4, 0x77, 0, 0, 4, 2, 0x42, 3})),
                "DIB type 0x77, 4 bytes"},
        Hostile{"KnxUnknownFamily", "knx", KnxMessage(0x0204, Bytes({4, 2, 0x42, 3})),
                "Service family 0x42, version 3"},
        // BACnet: a BVLC length past the datagram, a tag's value past the message, an I-Am out of the range asked
        Hostile{"BacnetLengthPastTheDatagram", "bacnet", BacnetIAm(7, 40),
                "Not a BACnet reply: it is cut short at byte 20"},
        Hostile{"BacnetVendorPastTheMessage", "bacnet", BacnetIAm(7, 19),
                "Not a BACnet reply: it is cut short at byte 19"},
        Hostile{"BacnetExtendedLengthPastTheMessage", "bacnet",
                Bytes({0x81, 0x0A, 0, 15, 1, 0, 0x10, 0, 0xC4, 0x02, 0, 0, 7, 0x25, 200}),
                "Not a BACnet reply: its I-Am's maximum APDU length is not an unsigned"},
        Hostile{"BacnetSourceAddressPastTheMessage", "bacnet", Bytes({0x81, 0x0A, 0, 10, 1, 0x08, 0, 5, 6, 1}),
                "Not a BACnet reply: it is cut short at byte 10"},
        Hostile{"BacnetShorterThanItsHeader", "bacnet", Bytes({0x81, 0x0A, 0, 3}),
                "Not a BACnet reply: its BVLC length 3 is shorter than its header"},
        Hostile{"BacnetNotBip", "bacnet", Bytes({0x82, 0x0A, 0, 4}),
                "Not a BACnet reply: its BVLC type is not 0x81 (BACnet/IP)"},
        Hostile{"BacnetWhoIs", "bacnet", Bytes({0x81, 0x0B, 0, 8, 1, 0, 0x10, 8}),
                "Not a BACnet reply: it is a Who-Is"},
        Hostile{"BacnetNotADevice", "bacnet", BacnetIAm(7).replace(9, 1, Bytes({0x01})),
                "Not a BACnet reply: its I-Am names an object of type 4, not a device"},
        Hostile{"BacnetBytesAfterTheIAm", "bacnet", BacnetIAm(7, 21, Bytes({0})),
                "Not a BACnet reply: 1 bytes follow its I-Am"},
        Hostile{"BacnetNpduVersion2", "bacnet", Bytes({0x81, 0x0A, 0, 8, 2, 0, 0x10, 0}),
                "Not a BACnet reply: its NPDU's version is 2, not 1"},
        Hostile{"BacnetOutOfTheRange", "bacnet:1-5", BacnetIAm(7),
                "BACnet reply to another request: Original-Unicast-NPDU, I-Am"},
        Hostile{"BacnetInTheRange", "bacnet:1-7", BacnetIAm(7),
                "Device 7, maximum APDU 1476, segmentation no-segmentation, vendor 8 (Delta Controls)"},
        Hostile{"BacnetRouted", "bacnet",
                Bytes({0x81, 0x04, 0,    31,   192, 0, 2, 9,    0xBA, 0xC0, 1,    0x08, 0,    5,    1,   0x0a,
                       0x10, 0,    0xC4, 0x02, 0,   0, 7, 0x22, 0x01, 0xE0, 0x91, 0,    0x22, 0x01, 0x04}),
                "BACnet reply: Forwarded-NPDU from 192.0.2.9:47808, from network 5, address 0a, I-Am"},
        Hostile{"BacnetReject", "bacnet", Bytes({0x81, 0x0A, 0, 9, 1, 0, 0x60, 1, 9}),
                "BACnet reply: Original-Unicast-NPDU, Reject"},
        Hostile{"BacnetNak", "bacnet", Bytes({0x81, 0x00, 0, 6, 0, 0x30}), "BACnet reply: BVLC-Result, result 0x0030"},
        // EtherNet/IP: a length past the datagram, a count its items do not fill, a name past its item, another context
        Hostile{"EnipLengthPastTheDatagram", "enip", EnipReply(Bytes({1, 0}) + EnipIdentity("plc"), 200),
                "Not an EtherNet/IP reply: it is cut short at byte 67"},
        Hostile{"EnipCountNotFilled", "enip", EnipReply(Bytes({2, 0}) + EnipIdentity("plc")),
                "Not an EtherNet/IP reply: its item count is 2, but 1 items come"},
        Hostile{"EnipItemPastTheData", "enip", EnipReply(Bytes({1, 0}) + EnipIdentity("plc", 60)),
                "Not an EtherNet/IP reply: it is cut short at byte 67"},
        Hostile{"EnipNamePastItsItem", "enip", EnipReply(Bytes({1, 0}) + EnipIdentity("plc", 36) + Bytes({0})),
                "Not an EtherNet/IP reply: its identity item is 36 bytes, its fields and product name 37"},
        Hostile{"EnipBytesAfterTheItems", "enip", EnipReply(Bytes({1, 0}) + EnipIdentity("plc") + Bytes({0})),
                "Not an EtherNet/IP reply: 1 bytes follow its 1 items"},
        Hostile{"EnipBytesAfterTheLength", "enip", EnipReply(Bytes({0, 0, 9}), 2),
                "Not an EtherNet/IP reply: its length is 2, but 3 bytes follow its header"},
        Hostile{"EnipHeaderShort", "enip", std::string(23, '\0'),
                "Not an EtherNet/IP reply: the encapsulation header needs 24 bytes, 23 came"},
        Hostile{"EnipOtherCommand", "enip", Bytes({0x65}) + EnipReply("").substr(1),
                "Not an EtherNet/IP reply: its command is 0x0065, not ListIdentity (0x0063)"},
        Hostile{"EnipRequestBack", "enip", EnipReply(""), "Not an EtherNet/IP reply: it is a ListIdentity request"},
        Hostile{"EnipAnotherContext", "enip", EnipReply(Bytes({1, 0}) + EnipIdentity("plc")),
                "EtherNet/IP reply to another request: ListIdentity, Success (0), sender context 0x0102030405060708"},
        Hostile{"EnipIdentity", "enip", EnipReply(Bytes({1, 0}) + EnipIdentity("plc\r\nKorrapin: fake")),
                "Identity \"plc\\x0d\\x0aKorrapin: fake\", vendor 1, device type Programmable Logic Controller (14), "
                "product code 55, revision 20.11"},
        Hostile{
            "EnipUnsupportedCommand", "enip", EnipReply("", 0, 1),
            "EtherNet/IP reply to another request: ListIdentity, Invalid or unsupported command (1), sender context "
            "0x0102030405060708"},
        Hostile{"EnipOtherItem", "enip", EnipReply(Bytes({1, 0, 0x86, 0, 2, 0, 1, 0})), "Item type 0x0086, 2 bytes"},
        // SQL Server Browser: a size past the datagram, a text without its ";;", pairs cut, another instance
        Hostile{"MssqlSizePastTheDatagram", "mssql", SqlResponse("InstanceName;A;;", 40),
                "Not an SQL Server Browser reply: it is cut short at byte 19"},
        Hostile{"MssqlWithoutItsEnd", "mssql", SqlResponse("InstanceName;A;tcp;1433"),
                "Not an SQL Server Browser reply: its data does not end with \";;\""},
        Hostile{"MssqlNameWithoutValue", "mssql", SqlResponse("InstanceName;A;tcp;;"),
                "Not an SQL Server Browser reply: an instance of its data is not of name;value pairs"},
        Hostile{"MssqlEmptyInstance", "mssql", SqlResponse("InstanceName;A;;;;"),
                "Not an SQL Server Browser reply: an instance of its data is not of name;value pairs"},
        Hostile{"MssqlBytesAfterTheData", "mssql", SqlResponse("InstanceName;A;;") + "x",
                "Not an SQL Server Browser reply: its data size is 16, but 17 bytes follow it"},
        Hostile{"MssqlRequestBack", "mssql", Bytes({3}),
                "Not an SQL Server Browser reply: it is a CLNT_UCAST_EX request"},
        Hostile{"MssqlAnotherInstance", "mssql:SALES", SqlResponse("ServerName;DB;InstanceName;REPORTS;;"),
                "SQL Server Browser reply to another request: SVR_RESP, 1 instance"},
        Hostile{"MssqlTheInstanceAsked", "mssql:reports", SqlResponse("ServerName;DB;InstanceName;REPORTS;;"),
                "SQL Server Browser reply: SVR_RESP, 1 instance"},
        Hostile{"MssqlEscaped", "mssql", SqlResponse("InstanceName;A\x1b]0;;Version;1\r\nKorrapin: fake;;"),
                "Instance \"A\\x1b]0\""},
        Hostile{"MssqlOtherProtocol", "mssql", SqlResponse("InstanceName;A;rpc;KORRAPIN-DB;via;DB,1433:1433;;"),
                "Protocol via, address \"DB,1433:1433\""},
        // XDMCP: a length past the datagram, an ARRAY8 past the length or short of it, another opcode
        Hostile{"XdmcpLengthPastTheDatagram", "xdmcp", XdmcpMessage(5, {"", "host", "ok"}, 40),
                "Not an XDMCP reply: it is cut short at byte 18"},
        Hostile{"XdmcpArrayPastTheLength", "xdmcp", XdmcpMessage(5, {"", "host", "ok"}, 9).substr(0, 15),
                "Not an XDMCP reply: it is cut short at byte 15"},
        Hostile{"XdmcpBytesAfterTheLength", "xdmcp", XdmcpMessage(5, {"", "host", "ok"}, 9),
                "Not an XDMCP reply: its length is 9, but 12 bytes follow its header"},
        Hostile{"XdmcpArrayPastTheMessage", "xdmcp", Bytes({0, 1, 0, 6, 0, 8, 0, 9, 'h', 'o', 's', 't', 0, 0}),
                "Not an XDMCP reply: it is cut short at byte 14"},
        Hostile{"XdmcpFieldsShortOfTheLength", "xdmcp", XdmcpMessage(6, {"host", "no", "x"}),
                "Not an XDMCP reply: its length is 13, its fields fill 10"},
        Hostile{"XdmcpHeaderShort", "xdmcp", Bytes({0, 1, 0, 5, 0}),
                "Not an XDMCP reply: the header needs 6 bytes, 5 came"},
        Hostile{"XdmcpVersion2", "xdmcp", Bytes({0, 2, 0, 5, 0, 0}), "Not an XDMCP reply: its version is 2, not 1"},
        Hostile{"XdmcpQueryBack", "xdmcp", Bytes({0, 1, 0, 2, 0, 1, 0}), "Not an XDMCP reply: it is a Query"},
        Hostile{"XdmcpAccept", "xdmcp", Bytes({0, 1, 0, 8, 0, 0}), "Not an XDMCP reply: it is an Accept"},
        Hostile{"XdmcpUnwilling", "xdmcp", XdmcpMessage(6, {"dm\x07", "Go \\away\r\nKorrapin: fake"}),
                "XDMCP reply: Unwilling, host name \"dm\\x07\", status \"Go \\\\away\\x0d\\x0aKorrapin: fake\""},
        // rpc:PROGRAM: a PROG_MISMATCH without its versions, another request's NULL answer, a mismatch's versions
        Hostile{"RpcMismatchWithoutItsVersions", "rpc:portmapper",
                Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}),
                "Not an RPC reply: it is cut short at byte 27"},
        Hostile{"RpcNullAnswerToAnother", "rpc:portmapper",
                Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "RPC reply to another request: XID 0x01020304, accepted, SUCCESS"},
        Hostile{"RpcNullMismatch", "rpc:nfs/5",
                Bytes({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4}),
                "Program/version mismatch; low version = 2, high version = 4"},
        // ntp:control: a count past the datagram, a quoted value without its end, a request, an error, short, a fragment
        Hostile{"NtpControlCountPastTheDatagram", "ntp:control",
                Bytes({0x16, 0x82, 0x12, 0x34, 0x06, 0x15, 0, 0, 0, 0, 0, 100}) + "leap",
                "Not an NTP reply: it is cut short at byte 16"},
        Hostile{"NtpControlQuoteWithoutItsEnd", "ntp:control",
                Bytes({0x16, 0x82, 0x12, 0x34, 0x06, 0x15, 0, 0, 0, 0, 0, 15}) + "leap=0, v=\"ntpd",
                "Not an NTP reply: a quoted value has no closing quote"},
        Hostile{"NtpControlRequest", "ntp:control", Bytes({0x16, 0x02, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0}),
                "Not an NTP reply: it is a control request (its response bit is 0)"},
        Hostile{"NtpControlShortHeader", "ntp:control", Bytes({0x16, 0x82, 0x12, 0x34, 0, 0}),
                "Not an NTP reply: a control message's header needs 12 bytes, 6 came"},
        Hostile{"NtpControlError", "ntp:control", Bytes({0x16, 0xC2, 0x12, 0x34, 0x05, 0, 0, 0, 0, 0, 0, 0}),
                "NTP reply to another request: version 2, control opcode 2 (READVAR), sequence 4660, association 0, "
                "error: unknown variable name (5)"},
        Hostile{"NtpControlAnothersFragment", "ntp:control",
                Bytes({0x16, 0xA2, 0x12, 0x34, 0x06, 0x15, 0, 0, 0x01, 0xD4, 0, 4}) + "tai=",
                "A fragment at byte 468, 4 bytes"},
        Hostile{"NtpControlVariablesEscaped", "ntp:control",
                Bytes({0x16, 0x82, 0x12, 0x34, 0x06, 0x15, 0, 0, 0, 0, 0, 9}) + "s=\"\x1b[2J\\\"", "s=\\x1b[2J\\\\"},
        // cldap: a nested length past its parent, a name without its end, a name pointing forward, another ID
        Hostile{"CldapNestedPastItsParent", "cldap",
                Bytes({0x30, 0x09, 0x02, 0x01, 0x01, 0x65, 0x04, 0x0a, 0x05, 0, 0, 0}),
                "Not a CLDAP reply: it is cut short at byte 11"},
        Hostile{"CldapNetlogonNameWithoutItsEnd", "cldap:korrapin.test", CldapNetlogon(Bytes({8}) + "korrapin"),
                "Not a CLDAP reply: it is cut short at byte 60"},
        Hostile{"CldapNetlogonNamePointingForward", "cldap:korrapin.test", CldapNetlogon(Bytes({0xc0, 0x40})),
                "Not a CLDAP reply: a name of its Netlogon value points forward or runs past 255 bytes"},
        Hostile{"CldapNetlogonOfAnotherOpcode", "cldap:korrapin.test", CldapNetlogon(std::string(8, '\0'), 19),
                "Not a CLDAP reply: its Netlogon value is no NETLOGON_SAM_LOGON_RESPONSE_EX (its opcode is another)"},
        Hostile{"CldapAnotherRequest", "cldap", CldapDone(0, ""), "CLDAP reply to another request: message ID 1"},
        Hostile{"CldapNoSuchObject", "cldap", CldapDone(32, "no such"),
                "searchResDone, result noSuchObject (32), \"no such\""},
        Hostile{"CldapSearchRequest", "cldap", Bytes({0x30, 0x05, 0x02, 0x01, 0x01, 0x63, 0x00}),
                "Not a CLDAP reply: it is a searchRequest"},
        Hostile{"CldapNoSequence", "cldap", Bytes({0x04, 0x00}),
                "Not a CLDAP reply: a message is not an LDAPMessage (a SEQUENCE)"},
        Hostile{"CldapEmpty", "cldap", "", "Not a CLDAP reply: it is empty"},
        Hostile{"CldapEntryWithoutItsResult", "cldap:korrapin.test", CldapEntry(std::string(8, '\0')),
                "Not a CLDAP reply: it ends before its searchResDone"},
        Hostile{"CldapUserUnknown", "cldap:korrapin.test", CldapNetlogon(std::string(8, '\0'), 25),
                "Netlogon: LOGON_SAM_USER_UNKNOWN_EX (25)"},
        // slp: a length past the datagram, a count its entries do not fill, a string past the message, another XID
        Hostile{"SlpLengthPastTheDatagram", "slp", SlpReply(10, Bytes({0, 0, 0, 0}), 100),
                "Not an SLP reply: it is cut short at byte 20"},
        Hostile{"SlpUrlCountNotFilled", "slp:service:printer:lpr",
                SlpReply(2, Bytes({0, 0, 0, 2, 0, 0, 10, 0, 3}) + "a:b" + Bytes({0})),
                "Not an SLP reply: it is cut short at byte 29"},
        Hostile{"SlpTypesPastTheMessage", "slp", SlpReply(10, Bytes({0, 0, 0, 40}) + "service:a"),
                "Not an SLP reply: it is cut short at byte 29"},
        Hostile{"SlpLengthShorterThanItsHeader", "slp", SlpReply(10, Bytes({0, 0, 0, 0}), 10),
                "Not an SLP reply: its length of 10 bytes is shorter than its header"},
        Hostile{"SlpVersion1", "slp", Bytes({1, 10, 0, 16, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 2}) + "en",
                "Not an SLP reply: its version is 1, not 2"},
        Hostile{"SlpRequest", "slp", SlpReply(1, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
                "Not an SLP reply: it is a SrvRqst"},
        Hostile{"SlpAnotherRequest", "slp", SlpReply(10, Bytes({0, 0, 0, 9}) + "service:a"),
                "SLP reply to another request: SrvTypeRply, XID 4660, language en, no error (0)"},
        Hostile{"SlpBusy", "slp:service:printer:lpr", SlpReply(2, Bytes({0, 11, 0, 0})),
                "SLP reply to another request: SrvRply, XID 4660, language en, DA_BUSY_NOW (11)"},
        Hostile{"SlpAuthenticationBlockShort", "slp:service:printer:lpr",
                SlpReply(2, Bytes({0, 0, 0, 1, 0, 0, 10, 0, 3}) + "a:b" + Bytes({1, 0, 2, 0, 4})),
                "Not an SLP reply: an authentication block is shorter than its header"},
        Hostile{"SlpTypeEscaped", "slp", SlpReply(10, Bytes({0, 0, 0, 11}) + "service:\x1b[m"),
                "Service type service:\\x1b[m"}};
    return rows;
}
