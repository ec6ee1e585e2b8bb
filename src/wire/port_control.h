// What NAT-PMP and PCP share: NAT-PMP's result codes, which a PCP server
// that speaks only NAT-PMP answers with.
#pragma once

#include "../services/services.h"

// ", result Success (0)" with its item and the reply's verdict: anything
// but Success is the service's failure.
void PutNatPmpResult(unsigned result, Description& out);
