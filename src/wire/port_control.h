// What NAT-PMP and PCP share: NAT-PMP's result codes, which a PCP server
// that speaks only NAT-PMP answers with.
#pragma once

// The result code's name ("Success"), or "unknown".
const char* NatPmpResultName(unsigned result);
