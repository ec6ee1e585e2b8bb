#include "port_control.h"

#include "../items/lines.h"

void PutNatPmpResult(unsigned result, Description& out)
{
    static const char* const Results[] = {"Success", "Unsupported Version", "Not Authorized", "Network Failure",
                                          "Out of resources", "Unsupported opcode"};
    const char* name = result < 6 ? Results[result] : "unknown";
    ItemText(out, "result", name, ", result %s");
    Item(out, "result_code", result, " (%lld)");
    Verdict(out, name, result != 0);
}
