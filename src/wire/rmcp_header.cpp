#include "rmcp_header.h"

int WriteRmcpHeader(unsigned char* at, unsigned message_class)
{
    at[0] = 0x06; // RMCP version 1.0
    at[1] = 0;
    at[2] = 0xFF; // no RMCP acknowledgement
    at[3] = static_cast<unsigned char>(message_class);
    return RmcpHeaderSize;
}

const char* ReadRmcpHeader(Reader& datagram, unsigned message_class)
{
    if (!datagram.Holds(RmcpHeaderSize))
        return "the RMCP header needs 4 bytes";
    unsigned version = datagram.U8();
    datagram.Skip(2); // reserved, and the sequence number
    unsigned found = datagram.U8();
    if (version != 0x06)
        return "its RMCP version is not 1.0";
    if ((found & 0x80) != 0)
        return "it is an RMCP acknowledgement";
    if ((found & 0x0F) != message_class)
        return message_class == RmcpAsf ? "its RMCP class is not ASF" : "its RMCP class is not IPMI";
    return nullptr;
}
