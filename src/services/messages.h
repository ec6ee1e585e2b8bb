// Messages of the catalogue of services, in the order a probe prints them.
#pragma once


// A reply that its describer read past.
#define MsgCutShort "it is cut short at byte %d"

// Refusals of --probe values: the reason, after "The --probe value ".
#define MsgBadOid "has an OID that is not two or more arcs of 0 to 4294967295, the first 0, 1 or 2"
#define MsgBadNetbiosName "has a NetBIOS name that is not 1 to 15 characters, with <XX> after it for a suffix"
#define MsgBadCoapPath "has a CoAP path with a segment longer than 255 bytes"
