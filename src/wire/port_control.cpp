#include "port_control.h"

const char* NatPmpResultName(unsigned result)
{
    static const char* const Results[] = {"Success",         "Unsupported Version", "Not Authorized",
                                          "Network Failure", "Out of resources",    "Unsupported opcode"};
    return result < 6 ? Results[result] : "unknown";
}
